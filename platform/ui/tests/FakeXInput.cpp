/*
 * Plays a user at an X server through the XTest extension and reads back what windows there show:
 * properties, focus, geometry and lock state. The methods share the one connection opened by the
 * constructor; without it they do nothing and return false, zero or empty results. Single moves,
 * buttons and keys are only queued, while click, tap and type also sync with the server. A spare
 * key has to be mapped before it can be tapped, and a ping sent before its answer is looked for.
 * The destructor puts the locks and the spare key back.
 */
#include "platform/ui/tests/FakeXInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

unsigned ModifierState(Display* dpy) {
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // The pointer query is used for its mask, which carries the modifier and lock bits; the
  // positions are ignored.
  XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return mask;
}

// The modifier bit Num Lock sits on (Mod2 on most keyboards).
unsigned NumLockMask(Display* dpy) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  const KeyCode numLock = XKeysymToKeycode(dpy, XK_Num_Lock);
  // The map has eight rows of max_keypermod key codes, one row per modifier. Num Lock in row 4,
  // which is Mod2, gives 1 << 4 = 16; a keyboard without the key gives 0.
  for (int m = 0; map && numLock && m < 8; ++m)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[m * map->max_keypermod + k] == numLock) mask = 1u << m;
  if (map) XFreeModifiermap(map);
  return mask;
}

std::string TextProperty(Display* dpy, ::Window w, Atom property) {
  XTextProperty tp{};
  if (!XGetTextProperty(dpy, w, &tp, property) || !tp.value) return "";
  // The raw bytes of the property, with no conversion of their encoding.
  std::string s(reinterpret_cast<const char*>(tp.value), tp.nitems);
  XFree(tp.value);
  return s;
}

}  // namespace

FakeXInput::FakeXInput() : dpy_(XOpenDisplay(nullptr)) {
  // A server that resets when its last client leaves refuses for a moment.
  for (int tries = 0; !dpy_ && tries < 20; ++tries) {
    // Twenty tries 50 ms apart: about a second before giving up with no connection.
    usleep(50000);
    dpy_ = XOpenDisplay(nullptr);
  }
  if (!dpy_) return;
  XSelectInput(D(dpy_), DefaultRootWindow(D(dpy_)), SubstructureNotifyMask);  // pings' answers
  // Lock states belong to the server, not to this connection, so they are noted here and toggled
  // back in the destructor if they differ.
  capsAtStart_ = capsLockOn();
  numAtStart_ = numLockOn();
}

FakeXInput::~FakeXInput() {
  if (!dpy_) return;
  if (capsLockOn() != capsAtStart_) tap(XK_Caps_Lock);
  if (numLockOn() != numAtStart_) tap(XK_Num_Lock);
  // A changed key mapping outlives the client that made it, so the borrowed key code is emptied
  // again.
  if (spareCode_) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(D(dpy_), spareCode_, 2, none, 1);
  }
  XSync(D(dpy_), False);
  XCloseDisplay(D(dpy_));
}

bool FakeXInput::usable() const {
  int ev = 0, err = 0, major = 0, minor = 0;
  return dpy_ && XTestQueryExtension(D(dpy_), &ev, &err, &major, &minor);
}

void FakeXInput::move(int x, int y) {
  // Screen -1 means the screen the pointer is on.
  if (dpy_) XTestFakeMotionEvent(D(dpy_), -1, x, y, CurrentTime);
}

void FakeXInput::button(bool down, int which) {
  if (dpy_) XTestFakeButtonEvent(D(dpy_), static_cast<unsigned>(which), down ? True : False, CurrentTime);
}

void FakeXInput::click(int x, int y, int which) {
  move(x, y);
  button(true, which);
  button(false, which);
  flush();
  waitUntilPointerFree();
}

// A window manager holds the pointer while it looks at a press (to focus the
// window under it) and then passes the press on; keys typed meanwhile would
// reach the window before the click.
void FakeXInput::waitUntilPointerFree() {
  if (!dpy_) return;
  Display* dpy = D(dpy_);
  // At most 400 tries 5 ms apart, about two seconds; after that it returns without reporting that
  // the pointer is still held.
  for (int tries = 0; tries < 400; ++tries) {
    // The grab is only a probe: it fails while another client holds the pointer, and is released
    // as soon as it succeeds.
    if (XGrabPointer(dpy, DefaultRootWindow(dpy), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
        GrabSuccess) {
      XUngrabPointer(dpy, CurrentTime);
      XSync(dpy, False);
      return;
    }
    usleep(5000);
  }
}

bool FakeXInput::key(unsigned long keysym, bool down) {
  if (!dpy_) return false;
  // Shift is not pressed for the caller: a keysym from a key's shifted level still sends the bare
  // key.
  const KeyCode code = XKeysymToKeycode(D(dpy_), keysym);
  if (!code) return false;
  XTestFakeKeyEvent(D(dpy_), code, down ? True : False, CurrentTime);
  return true;
}

bool FakeXInput::tap(unsigned long keysym) {
  // When no key has this keysym the press fails and no release is sent.
  const bool ok = key(keysym, true) && key(keysym, false);
  flush();
  return ok;
}

bool FakeXInput::type(const std::string& text) {
  if (!dpy_) return false;
  for (char ch : text) {
    // Printable Latin-1 characters have keysyms equal to their codes, so the byte serves directly.
    // Text is taken byte by byte; a byte no key produces returns false with the characters before
    // it already queued.
    const KeySym sym = static_cast<unsigned char>(ch);
    const KeyCode code = XKeysymToKeycode(D(dpy_), sym);
    if (!code) return false;
    // Level 0 is what the key gives without Shift: for 'A' it is 'a', which differs, so Shift is
    // held; for 'a' it matches.
    const bool shifted = XkbKeycodeToKeysym(D(dpy_), code, 0, 0) != sym;
    if (shifted) key(XK_Shift_L, true);
    XTestFakeKeyEvent(D(dpy_), code, True, CurrentTime);
    XTestFakeKeyEvent(D(dpy_), code, False, CurrentTime);
    if (shifted) key(XK_Shift_L, false);
  }
  flush();
  return true;
}

bool FakeXInput::mapSpareKey(unsigned long plain, unsigned long shifted) {
  if (!dpy_) return false;
  Display* dpy = D(dpy_);
  // The key code is chosen once; later calls give the same key new symbols.
  if (!spareCode_) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(dpy, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min), max - min + 1, &per);
    // Searches from the highest code down for a key with no symbols at all. Each code has a row of
    // per entries: with min 8 and per 4, code 10 starts at index (10 - 8) * 4 = 8.
    for (int code = max; map && code >= min && !spareCode_; --code) {
      bool used = false;
      for (int i = 0; i < per; ++i) used = used || map[(code - min) * per + i] != NoSymbol;
      if (!used) spareCode_ = code;
    }
    if (map) XFree(map);
    if (!spareCode_) return false;
  }
  KeySym syms[2] = {plain, shifted};
  XChangeKeyboardMapping(dpy, spareCode_, 2, syms, 1);
  // The server must have the new mapping before the key is tapped.
  XSync(dpy, False);
  return true;
}

bool FakeXInput::tapSpare(bool shifted) {
  if (!dpy_ || !spareCode_) return false;
  if (shifted) key(XK_Shift_L, true);
  XTestFakeKeyEvent(D(dpy_), static_cast<unsigned>(spareCode_), True, CurrentTime);
  XTestFakeKeyEvent(D(dpy_), static_cast<unsigned>(spareCode_), False, CurrentTime);
  if (shifted) key(XK_Shift_L, false);
  flush();
  return true;
}

bool FakeXInput::capsLockOn() const { return dpy_ && (ModifierState(D(dpy_)) & LockMask); }

bool FakeXInput::numLockOn() const {
  if (!dpy_) return false;
  const unsigned mask = NumLockMask(D(dpy_));
  // With no Num Lock modifier the mask is 0 and the answer is false.
  return mask && (ModifierState(D(dpy_)) & mask);
}

void FakeXInput::flush() {
  if (dpy_) XSync(D(dpy_), False);
}

FakeXInput::WindowProperties FakeXInput::properties(unsigned long xid) const {
  WindowProperties p;
  if (!dpy_) return p;
  Display* dpy = D(dpy_);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, xid, &attrs)) return p;
  p.ok = true;
  p.name = TextProperty(dpy, xid, XA_WM_NAME);
  p.netName = TextProperty(dpy, xid, XInternAtom(dpy, "_NET_WM_NAME", False));
  XClassHint hint{};
  if (XGetClassHint(dpy, xid, &hint)) {
    p.resName = hint.res_name ? hint.res_name : "";
    p.resClass = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  ::Window owner = 0;
  if (XGetTransientForHint(dpy, xid, &owner)) p.transientFor = owner;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  auto atoms = [&](const char* property) {
    std::vector<long> out;
    // Xlib hands over format 32 items as C longs, even where a long has 64 bits, hence the cast.
    // At most 16 items are read.
    if (XGetWindowProperty(dpy, xid, XInternAtom(dpy, property, False), 0, 16, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success && data && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    // The pointer is shared by successive calls of the lambda; clearing it keeps a later failed
    // read from freeing the old block again.
    data = nullptr;
    return out;
  };
  for (long a : atoms("_NET_WM_STATE")) p.modal = p.modal || static_cast<Atom>(a) == XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
  const std::vector<long> types = atoms("_NET_WM_WINDOW_TYPE");
  if (!types.empty()) {
    char* name = XGetAtomName(dpy, static_cast<Atom>(types[0]));
    p.type = name ? name : "";
    if (name) XFree(name);
  }
  const std::vector<long> motif = atoms("_MOTIF_WM_HINTS");
  // The second word counts only if bit 0 of the first is set; otherwise closeBox keeps its
  // default.
  if (motif.size() >= 2 && (motif[0] & 1)) p.closeBox = (motif[1] & 32) != 0;
  return p;
}

namespace {
// A client's window is the root's child, or inside the frame a window
// manager put around it.
void FindNamed(Display* dpy, ::Window w, const std::string& name, int depth, std::vector<unsigned long>* out) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes attrs;
    // A window that is not viewable is skipped together with its children.
    if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    // A match is not searched further. Children of the root are at depth 0 and the descent stops
    // at depth 3, so four levels are looked at.
    if (TextProperty(dpy, children[i], XA_WM_NAME) == name) out->push_back(children[i]);
    else if (depth < 3) FindNamed(dpy, children[i], name, depth + 1, out);
  }
  if (children) XFree(children);
}
}  // namespace

std::vector<unsigned long> FakeXInput::windowsNamed(const std::string& name) const {
  std::vector<unsigned long> out;
  if (dpy_) FindNamed(D(dpy_), DefaultRootWindow(D(dpy_)), name, 0, &out);
  return out;
}

unsigned long FakeXInput::selectionOwner(const char* selection) const {
  return dpy_ ? XGetSelectionOwner(D(dpy_), XInternAtom(D(dpy_), selection, False)) : 0;
}

bool FakeXInput::hasFocus(unsigned long xid) const {
  if (!dpy_) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(D(dpy_), &focus, &revert);
  return focus == xid;
}

bool FakeXInput::geometry(unsigned long xid, int* x, int* y, int* width, int* height) const {
  if (!dpy_) return false;
  Display* dpy = D(dpy_);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, xid, &attrs)) return false;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own corner is translated to root coordinates.
  XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, x, y, &child);
  *width = attrs.width;
  *height = attrs.height;
  return true;
}

void FakeXInput::moveResize(unsigned long xid, int x, int y, int width, int height) {
  if (!dpy_) return;
  XMoveResizeWindow(D(dpy_), xid, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // This waits for the server only; a window manager may carry out or alter the request later.
  flush();
}

void FakeXInput::ping(unsigned long xid, long serial) {
  if (!dpy_) return;
  Display* dpy = D(dpy_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "_NET_WM_PING", False));
  e.xclient.data.l[1] = serial;  // stands for the time
  e.xclient.data.l[2] = static_cast<long>(xid);
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(dpy, xid, False, 0, &e);
  flush();
}

void FakeXInput::sendMessage(unsigned long xid, const char* type) {
  if (!dpy_) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = XInternAtom(D(dpy_), type, False);
  e.xclient.format = 32;
  XSendEvent(D(dpy_), xid, False, 0, &e);
  flush();
}

bool FakeXInput::pingAnswered(unsigned long xid, long serial) {
  if (!dpy_) return false;
  Display* dpy = D(dpy_);
  XEvent e;
  // Doesn't wait, so a caller has to ask again until the answer arrives. The answer comes to the
  // root window, whose events the constructor selected. Messages that don't match are taken off
  // the queue and lost, including answers to other pings.
  while (XCheckTypedWindowEvent(dpy, DefaultRootWindow(dpy), ClientMessage, &e))
    if (e.xclient.message_type == XInternAtom(dpy, "WM_PROTOCOLS", False) && e.xclient.data.l[1] == serial &&
        e.xclient.data.l[2] == static_cast<long>(xid))
      return true;
  return false;
}

bool FakeXInput::screenSize(int* width, int* height) const {
  if (!dpy_) return false;
  *width = DisplayWidth(D(dpy_), DefaultScreen(D(dpy_)));
  *height = DisplayHeight(D(dpy_), DefaultScreen(D(dpy_)));
  return true;
}
