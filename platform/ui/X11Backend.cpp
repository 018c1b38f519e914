#include "platform/ui/X11Backend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "platform/mac/LibraryEntries.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Keys.h"

// After our headers: X11 defines macros (None, Bool, KeyPress...) that would
// clash with names in them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

namespace ui {

namespace {

// Without a window manager nothing frames a window: the server draws this
// border so that a window still stands out from the root and its neighbours.
// X places the border's outer corner; the content keeps the asked position.
constexpr unsigned kUnframedBorder = 1;
constexpr int kBorder = static_cast<int>(kUnframedBorder);

class X11Backend;
X11Backend* gX11 = nullptr;

// Every window of the program carries the same class, so that a window
// manager or task bar names and groups them: the program's name (or
// RESOURCE_NAME) and the same with a capital.
void ProgramClass(std::string* name, std::string* cls) {
  const char* env = std::getenv("RESOURCE_NAME");
  *name = env && *env ? env : program_invocation_short_name;
  if (name->empty()) *name = "tesserlace";
  *cls = *name;
  if ((*cls)[0] >= 'a' && (*cls)[0] <= 'z') (*cls)[0] = static_cast<char>((*cls)[0] - 'a' + 'A');
}

class X11Window : public NativeWindow {
 public:
  X11Window(Display* dpy, XIM im, ui::Window& owner)
      : dpy_(dpy), owner_(owner), screenHeight_(DisplayHeight(dpy, DefaultScreen(dpy))) {
    Rect f = owner.frame();
    int w = std::max(1, static_cast<int>(f.width())), h = std::max(1, static_cast<int>(f.height()));
    int screen = DefaultScreen(dpy);
    // Screen y runs up from the bottom of the display.
    xid_ = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), static_cast<int>(f.minX()) - kBorder,
                               screenHeight_ - static_cast<int>(f.maxY()) - kBorder, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), kUnframedBorder, BlackPixel(dpy, screen),
                               WhitePixel(dpy, screen));
    XSelectInput(dpy, xid_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | StructureNotifyMask | LeaveWindowMask | EnterWindowMask);
    // The close box, and the window manager's check that the program still
    // answers (it may offer to end one that does not).
    Atom protocols[] = {XInternAtom(dpy, "WM_DELETE_WINDOW", False), XInternAtom(dpy, "_NET_WM_PING", False)};
    XSetWMProtocols(dpy, xid_, protocols, 2);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, xid_, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(dpy, xid_, &wm);
    std::string name, cls;
    ProgramClass(&name, &cls);
    XClassHint classHint{name.data(), cls.data()};
    XSetClassHint(dpy, xid_, &classHint);
    setTitle(owner.title());
    if (im)
      ic_ = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid_, XNFocusWindow,
                      xid_, nullptr);
    surface_ = cairo_xlib_surface_create(dpy, xid_, DefaultVisual(dpy, screen), w, h);
    width_ = w;
    height_ = h;
    limitsChanged();
  }
  // WM_NORMAL_HINTS from the window's style and sizes: a window that is not
  // resizable keeps its size; a window manager watches the property, so a
  // change after mapping holds too.
  void limitsChanged() override {
    const bool resizable = owner_.styleMask() & kResizableWindowMask;
    auto side = [](double v) { return std::clamp(static_cast<int>(v), 1, kMaxImageSide); };
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize | PWinGravity;
    hints.x = static_cast<int>(owner_.frame().minX()) - kBorder;
    hints.y = screenHeight_ - static_cast<int>(owner_.frame().maxY()) - kBorder;
    hints.min_width = resizable ? side(owner_.minSize().width) : width_;
    hints.min_height = resizable ? side(owner_.minSize().height) : height_;
    hints.max_width = resizable ? std::max(hints.min_width, side(owner_.maxSize().width)) : width_;
    hints.max_height = resizable ? std::max(hints.min_height, side(owner_.maxSize().height)) : height_;
    // The position asked for is the content's, the frame goes around it.
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(dpy_, xid_, &hints);
    // What the frame offers (Motif's hints, which window managers read): a
    // close box only on a closable window, no frame at all when borderless.
    enum : long { kMwmFunctions = 1, kMwmDecorations = 2 };
    enum : long { kMwmResize = 2, kMwmMove = 4, kMwmMinimize = 8, kMwmMaximize = 16, kMwmClose = 32 };
    enum : long { kMwmBorder = 2, kMwmResizeHandle = 4, kMwmTitle = 8, kMwmMenu = 16, kMwmMinimizeButton = 32 };
    enum : long { kMwmMaximizeButton = 64 };
    const unsigned style = owner_.styleMask();
    long motif[5] = {kMwmFunctions | kMwmDecorations, kMwmMove, 0, 0, 0};
    if (resizable) motif[1] |= kMwmResize | kMwmMaximize;
    if (style & kMiniaturizableWindowMask) motif[1] |= kMwmMinimize;
    if (style & kClosableWindowMask) motif[1] |= kMwmClose;
    if (style & kTitledWindowMask) {
      motif[2] = kMwmBorder | kMwmTitle | kMwmMenu;
      if (resizable) motif[2] |= kMwmResizeHandle | kMwmMaximizeButton;
      if (style & kMiniaturizableWindowMask) motif[2] |= kMwmMinimizeButton;
    }
    const Atom motifHints = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy_, xid_, motifHints, motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    // The menu bar is a dock to a window manager: above the rest, unframed.
    const Atom type = XInternAtom(dpy_, owner_.level() == WindowLevel::MainMenu ? "_NET_WM_WINDOW_TYPE_DOCK"
                                                                               : "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XChangeProperty(dpy_, xid_, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    XFlush(dpy_);
  }
  ~X11Window() override {
    if (ic_) XDestroyIC(ic_);
    cairo_surface_destroy(surface_);
    XDestroyWindow(dpy_, xid_);
    XFlush(dpy_);
  }
  void show() override {
    writeState();  // read by the window manager as it takes the window on
    shown_ = true;
    XMapRaised(dpy_, xid_);
    XFlush(dpy_);
  }
  // A modal window over its owner says so beside WM_TRANSIENT_FOR, so that a
  // window manager keeps it above the owner and sends the owner's focus to it.
  void setModal(bool modal) override {
    if (modal_ == modal) return;
    modal_ = modal;
    writeState();
  }
  void writeState() {
    const bool on = modal_ && transient_;
    const Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False), modal = XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False);
    if (shown_) {  // the window manager keeps the property of a window it manages: it is asked
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = xid_;
      e.xclient.message_type = state;
      e.xclient.format = 32;
      e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
      e.xclient.data.l[1] = static_cast<long>(modal);
      e.xclient.data.l[3] = 1;  // from an application
      XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    }
    if (on) XChangeProperty(dpy_, xid_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&modal), 1);
    else if (!shown_) XDeleteProperty(dpy_, xid_, state);
    XFlush(dpy_);
  }
  void hide() override {
    wantsFocus_ = false;
    mapped_ = false;
    shown_ = false;
    XUnmapWindow(dpy_, xid_);
    XFlush(dpy_);
  }
  // WM_NAME and WM_ICON_NAME in the locale's encoding, _NET_WM_NAME in UTF-8.
  void setTitle(const std::string& t) override {
    std::string text = t;
    Xutf8SetWMProperties(dpy_, xid_, text.c_str(), text.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    for (const char* prop : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
      XChangeProperty(dpy_, xid_, XInternAtom(dpy_, prop, False), utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XFlush(dpy_);
  }
  void setTransientFor(const ui::Window* owner) override;
  // Focus can only go to a window on screen: until its MapNotify the wish waits.
  void makeKey() override {
    if (mapped_) {
      XRaiseWindow(dpy_, xid_);
      XSetInputFocus(dpy_, xid_, RevertToParent, CurrentTime);
    } else {
      wantsFocus_ = true;
    }
    XFlush(dpy_);
  }
  void mapped() {
    mapped_ = true;
    if (wantsFocus_) XSetInputFocus(dpy_, xid_, RevertToParent, CurrentTime);
    wantsFocus_ = false;
  }
  void unmapped() { mapped_ = false; }
  XIC inputContext() const { return ic_; }
  void resize(Size s) override {
    int w = std::max(1, static_cast<int>(s.width)), h = std::max(1, static_cast<int>(s.height));
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    if (!(owner_.styleMask() & kResizableWindowMask)) limitsChanged();  // its one size moved
    XResizeWindow(dpy_, xid_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    cairo_xlib_surface_set_size(surface_, w, h);
  }
  void moveTo(Point p) override {
    XMoveWindow(dpy_, xid_, static_cast<int>(p.x) - kBorder, screenHeight_ - static_cast<int>(p.y) - height_ - kBorder);
  }
  void present(cairo_surface_t* image) override {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    XFlush(dpy_);
  }
  void setCursor(CursorKind kind) override {
    unsigned shape = XC_left_ptr;
    switch (kind) {
      case CursorKind::PointingHand: shape = XC_hand2; break;
      case CursorKind::OpenHand: shape = XC_hand1; break;
      case CursorKind::ClosedHand: shape = XC_fleur; break;
      case CursorKind::IBeam: shape = XC_xterm; break;
      case CursorKind::Crosshair: shape = XC_crosshair; break;
      case CursorKind::Arrow: break;
    }
    ::Cursor c = XCreateFontCursor(dpy_, shape);
    XDefineCursor(dpy_, xid_, c);
    XFreeCursor(dpy_, c);
    XFlush(dpy_);
  }

  ::Window xid() const { return xid_; }
  ui::Window& owner() const { return owner_; }
  int height() const { return height_; }
  void setKnownSize(int w, int h) {
    width_ = w;
    height_ = h;
    cairo_xlib_surface_set_size(surface_, w, h);
  }

 private:
  Display* dpy_;
  ui::Window& owner_;
  int screenHeight_;
  ::Window xid_;
  XIC ic_ = nullptr;
  cairo_surface_t* surface_;
  int width_, height_;
  bool mapped_ = false;
  bool shown_ = false;  // asked to be on screen
  bool wantsFocus_ = false;
  bool modal_ = false;
  bool transient_ = false;
};

uint32_t Modifiers(unsigned state) {
  uint32_t m = 0;
  if (state & ShiftMask) m |= kShiftKeyMask;
  if (state & (ControlMask | Mod4Mask)) m |= kCommandKeyMask;  // Control stands for Command here
  if (state & Mod1Mask) m |= kAlternateKeyMask;
  if (state & LockMask) m |= kAlphaShiftKeyMask;
  return m;
}

// A focus request can race the window going off screen again (BadMatch):
// that one is harmless, every other error goes to Xlib's own handler.
XErrorHandler gPreviousErrorHandler = nullptr;
int IgnoreFocusRaces(Display* dpy, XErrorEvent* e) {
  if (e->request_code == X_SetInputFocus && e->error_code == BadMatch) return 0;
  return gPreviousErrorHandler ? gPreviousErrorHandler(dpy, e) : 0;
}

// The input method turns key presses into text by the keyboard's own map
// (layouts, dead keys and compose included); the one XMODIFIERS names, or
// Xlib's own when that is not running.
XIM OpenInputMethod(Display* dpy) {
  XSetLocaleModifiers("");
  XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  if (!im) {
    XSetLocaleModifiers("@im=none");
    im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }
  return im;
}

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* dpy) : dpy_(dpy), start_(std::chrono::steady_clock::now()) {
    gX11 = this;
    im_ = OpenInputMethod(dpy);
    // Never mapped: it owns what the program offers on the pasteboards.
    selectionOwner_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    for (const char* name : {"CLIPBOARD", "UTF8_STRING", "TARGETS", "TEXT", "TESSERLACE_PASTE", "INCR", "WM_PROTOCOLS",
                             "WM_DELETE_WINDOW", "_NET_WM_PING"})
      atoms_[name] = XInternAtom(dpy, name, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreFocusRaces);
    if (previous != IgnoreFocusRaces) gPreviousErrorHandler = previous;
  }
  ~X11Backend() override {
    if (gX11 == this) gX11 = nullptr;
    if (im_) XCloseIM(im_);
    XDestroyWindow(dpy_, selectionOwner_);
    XCloseDisplay(dpy_);
  }
  const char* name() const override { return "x11"; }
  Size screenSize() override {
    const int screen = DefaultScreen(dpy_);
    return Size{static_cast<double>(DisplayWidth(dpy_, screen)), static_cast<double>(DisplayHeight(dpy_, screen))};
  }
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  void beep() override {
    XBell(dpy_, 0);
    XFlush(dpy_);
  }
  std::unique_ptr<NativeWindow> createWindow(ui::Window& w) override {
    auto native = std::make_unique<X11Window>(dpy_, im_, w);
    windows_[native->xid()] = native.get();
    return std::unique_ptr<NativeWindow>(new Tracked(std::move(native), this));
  }

  Wait waitForEvent(double deadline, Event* out) override {
    for (;;) {
      if (!queued_.empty()) {
        *out = queued_.front();
        queued_.pop_front();
        return Wait::Event;
      }
      while (XPending(dpy_) > 0) {
        XEvent xe;
        XNextEvent(dpy_, &xe);
        if (XFilterEvent(&xe, 0)) continue;  // the input method's (a dead key, a compose sequence)
        translate(xe);
        if (!queued_.empty()) break;
      }
      if (!queued_.empty()) continue;
      double left = deadline - now();
      if (left <= 0) return Wait::Timeout;
      XFlush(dpy_);
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      int ms = std::isfinite(left) ? static_cast<int>(std::min(left * 1000 + 1, 60000.0)) : 60000;
      if (poll(&p, 1, ms) == 0 && now() >= deadline) return Wait::Timeout;
    }
  }

  // The pasteboards are X's selections: CLIPBOARD and PRIMARY, which other
  // programs (xclip -selection clipboard, a terminal) read and fill too.
  void setPasteboardString(Pasteboard which, const std::string& text) override {
    const Atom selection = which == Pasteboard::Clipboard ? atoms_["CLIPBOARD"] : XA_PRIMARY;
    owned_[selection] = text;
    XSetSelectionOwner(dpy_, selection, selectionOwner_, lastInputTime_);
    if (XGetSelectionOwner(dpy_, selection) != selectionOwner_) owned_.erase(selection);
    XFlush(dpy_);
  }
  std::optional<std::string> pasteboardString(Pasteboard which) override {
    const Atom selection = which == Pasteboard::Clipboard ? atoms_["CLIPBOARD"] : XA_PRIMARY;
    if (XGetSelectionOwner(dpy_, selection) == selectionOwner_) {
      auto it = owned_.find(selection);
      if (it != owned_.end()) return it->second;
    }
    if (XGetSelectionOwner(dpy_, selection) == 0) return std::nullopt;
    std::optional<std::string> text = convertSelection(selection, atoms_["UTF8_STRING"]);
    if (!text) text = convertSelection(selection, XA_STRING);
    return text;
  }

  Display* display() const { return dpy_; }
  X11Window* find(const ui::Window& w) const {
    for (auto& [xid, native] : windows_)
      if (&native->owner() == &w) return native;
    return nullptr;
  }

 private:
  // Keeps the map of X windows in step with the natives' lives.
  class Tracked : public NativeWindow {
   public:
    Tracked(std::unique_ptr<X11Window> w, X11Backend* b) : w_(std::move(w)), b_(b) {}
    ~Tracked() override {
      if (gX11 == b_) b_->windows_.erase(w_->xid());
    }
    void show() override { w_->show(); }
    void hide() override { w_->hide(); }
    void setTitle(const std::string& t) override { w_->setTitle(t); }
    void resize(Size s) override { w_->resize(s); }
    void moveTo(Point p) override { w_->moveTo(p); }
    void present(cairo_surface_t* image) override { w_->present(image); }
    void setCursor(CursorKind k) override { w_->setCursor(k); }
    void makeKey() override { w_->makeKey(); }
    void setTransientFor(const ui::Window* owner) override { w_->setTransientFor(owner); }
    void limitsChanged() override { w_->limitsChanged(); }
    void setModal(bool modal) override { w_->setModal(modal); }

   private:
    std::unique_ptr<X11Window> w_;
    X11Backend* b_;
  };

  void translate(XEvent& xe) {
    if (xe.type == MappingNotify) {  // the keyboard's map changed: our copy follows
      XRefreshKeyboardMapping(&xe.xmapping);
      return;
    }
    if (xe.xany.window == selectionOwner_) {
      if (xe.type == SelectionRequest) answerSelectionRequest(xe.xselectionrequest);
      else if (xe.type == SelectionClear) owned_.erase(xe.xselectionclear.selection);
      return;
    }
    if (xe.type == KeyPress || xe.type == ButtonPress || xe.type == ButtonRelease) lastInputTime_ = xe.xkey.time;
    auto it = windows_.find(xe.xany.window);
    if (it == windows_.end()) return;
    X11Window* native = it->second;
    ui::Window* w = &native->owner();
    Event e;
    e.window = w;
    e.timestamp = now();
    auto at = [&](int x, int y) { return Point{static_cast<double>(x), static_cast<double>(native->height() - y)}; };
    switch (xe.type) {
      case Expose:
        if (xe.xexpose.count == 0 && w->backing()) native->present(w->backing());
        return;
      case MapNotify:
        native->mapped();
        return;
      case UnmapNotify:
        native->unmapped();
        return;
      case ConfigureNotify: {
        // A window manager's frame holds the window, and the event's place is
        // in the frame (or, sent by the manager, on the root with the border
        // it took away): the server says where the content is on the root.
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(dpy_, native->xid(), DefaultRootWindow(dpy_), 0, 0, &rootX, &rootY, &child);
        const Point origin{static_cast<double>(rootX),
                           screenSize().height - static_cast<double>(rootY) - static_cast<double>(xe.xconfigure.height)};
        if (!(origin == w->frame().origin)) {
          Event moved = e;
          moved.type = EventType::WindowMoved;
          moved.locationInWindow = origin;
          queued_.push_back(moved);
        }
        if (xe.xconfigure.width != static_cast<int>(w->contentSize().width) ||
            xe.xconfigure.height != static_cast<int>(w->contentSize().height)) {
          native->setKnownSize(xe.xconfigure.width, xe.xconfigure.height);
          e.type = EventType::LiveResizeStart;
          queued_.push_back(e);
          e.type = EventType::WindowResize;
          e.size = Size{static_cast<double>(xe.xconfigure.width), static_cast<double>(xe.xconfigure.height)};
          queued_.push_back(e);
          e.type = EventType::LiveResizeEnd;
          queued_.push_back(e);
        }
        return;
      }
      case ClientMessage: {
        // Only the window manager's close is a close; a ping is answered;
        // every other message is none of ours.
        const XClientMessageEvent& m = xe.xclient;
        if (m.message_type != atoms_["WM_PROTOCOLS"] || m.format != 32) return;
        const Atom what = static_cast<Atom>(m.data.l[0]);
        if (what == atoms_["WM_DELETE_WINDOW"]) {
          e.type = EventType::WindowClose;
          queued_.push_back(e);
        } else if (what == atoms_["_NET_WM_PING"]) {
          XEvent reply = xe;
          reply.xclient.window = DefaultRootWindow(dpy_);
          XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
          XFlush(dpy_);
        }
        return;
      }
      case ButtonPress:
      case ButtonRelease: {
        const bool down = xe.type == ButtonPress;
        e.locationInWindow = at(xe.xbutton.x, xe.xbutton.y);
        e.modifierFlags = Modifiers(xe.xbutton.state);
        unsigned b = xe.xbutton.button;
        if (b == Button4 || b == Button5) {
          if (!down) return;
          e.type = EventType::ScrollWheel;
          e.deltaY = b == Button4 ? 1 : -1;
          queued_.push_back(e);
          return;
        }
        if (b == Button2) {
          e.clickCount = 1;
          e.type = down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
          queued_.push_back(e);
          return;
        }
        if (b != Button1 && b != Button3) return;
        if (down) {
          double t = now();
          bool again = b == lastButton_ && t - lastPress_ < 0.5 && std::fabs(e.locationInWindow.x - lastAt_.x) < 4 &&
                       std::fabs(e.locationInWindow.y - lastAt_.y) < 4;
          clicks_ = again ? clicks_ + 1 : 1;
          lastButton_ = b;
          lastPress_ = t;
          lastAt_ = e.locationInWindow;
        }
        e.clickCount = clicks_;
        e.type = b == Button1 ? (down ? EventType::LeftMouseDown : EventType::LeftMouseUp)
                              : (down ? EventType::RightMouseDown : EventType::RightMouseUp);
        queued_.push_back(e);
        return;
      }
      case MotionNotify:
        e.locationInWindow = at(xe.xmotion.x, xe.xmotion.y);
        e.modifierFlags = Modifiers(xe.xmotion.state);
        e.type = (xe.xmotion.state & Button1Mask) ? EventType::LeftMouseDragged : EventType::MouseMoved;
        queued_.push_back(e);
        return;
      case LeaveNotify:
        if (xe.xcrossing.state & Button1Mask) return;
        e.locationInWindow = Point{-100000, -100000};
        e.type = EventType::MouseMoved;
        queued_.push_back(e);
        return;
      case KeyPress:
      case KeyRelease:
        translateKey(xe.xkey, native, &e);
        return;
      default:
        return;
    }
  }

  // A key: its Mac key code from the key's unshifted keysym, its text from
  // the keyboard's map. A modifier key only changes the flags; a key with
  // no text types nothing; with Control (Command here) down the text is the
  // key's own, not a control character, as shortcuts compare it.
  void translateKey(XKeyEvent& xk, X11Window* native, Event* e) {
    const bool press = xk.type == KeyPress;
    KeySym sym = NoSymbol;
    std::string text;
    char small[64];
    if (press && native->inputContext()) {
      Status status = 0;
      std::vector<char> big;
      char* buf = small;
      int n = Xutf8LookupString(native->inputContext(), &xk, buf, sizeof small, &sym, &status);
      if (status == XBufferOverflow) {
        big.resize(static_cast<size_t>(n) + 1);
        buf = big.data();
        n = Xutf8LookupString(native->inputContext(), &xk, buf, n, &sym, &status);
      }
      if ((status == XLookupChars || status == XLookupBoth) && n > 0) text.assign(buf, static_cast<size_t>(n));
    } else {
      XLookupString(&xk, small, sizeof small, &sym, nullptr);
      text = Utf8ForKeysym(sym);
    }
    const KeySym base = XLookupKeysym(&xk, 0);
    const uint32_t flags = Modifiers(xk.state);
    if (IsModifierKeysym(base) || IsModifierKeysym(sym)) {
      e->type = EventType::FlagsChanged;
      e->keyCode = MacKeyCodeForKeysym(base);
      e->modifierFlags = ModifierFlagsAfter(base, press, flags);
      queued_.push_back(*e);
      return;
    }
    uint16_t code = MacKeyCodeForKeysym(base);
    if (code == kKeyNone && sym != NoSymbol) code = MacKeyCodeForKeysym(sym);
    e->keyCode = code;
    e->modifierFlags = flags;
    if ((xk.state & ControlMask) && sym != NoSymbol) text = Utf8ForKeysym(sym);
    // What the layer's keys stand for, whatever the map says.
    if (code == kKeyReturn || code == kKeypadEnter) text = "\r";
    else if (code == kKeyEscape) text = "\x1b";
    else if (code == kKeyTab) text = "\t";
    else if (code == kKeyDelete) text = "\x7f";
    e->characters = text;
    e->type = press ? EventType::KeyDown : EventType::KeyUp;
    queued_.push_back(*e);
  }

  // Asks the selection's owner for its text as `target` and waits (a second
  // at most) for the answer; other events stay queued meanwhile.
  std::optional<std::string> convertSelection(Atom selection, Atom target) {
    const Atom property = atoms_["TESSERLACE_PASTE"];
    XDeleteProperty(dpy_, selectionOwner_, property);
    XConvertSelection(dpy_, selection, target, property, selectionOwner_, lastInputTime_);
    XFlush(dpy_);
    const double end = now() + 1;
    XEvent xe;
    while (!XCheckTypedWindowEvent(dpy_, selectionOwner_, SelectionNotify, &xe)) {
      const double left = end - now();
      if (left <= 0) return std::nullopt;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left * 1000) + 1);
      XPending(dpy_);  // reads what came into Xlib's queue
    }
    if (xe.xselection.property == 0) return std::nullopt;  // refused
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A field's text: up to 256 KB, and no incremental transfer.
    if (XGetWindowProperty(dpy_, selectionOwner_, property, 0, 65536, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
      return std::nullopt;
    std::optional<std::string> text;
    if (data && format == 8 && type != atoms_["INCR"]) {
      const std::string bytes(reinterpret_cast<const char*>(data), count);
      if (type == XA_STRING) {  // Latin-1
        text.emplace();
        for (unsigned char c : bytes) {
          if (c < 0x80) text->push_back(static_cast<char>(c));
          else text->append({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
        }
      } else {
        text = bytes;
      }
    }
    if (data) XFree(data);
    return text;
  }

  // Another program asks for what we offer: as UTF-8 (or Latin-1 text for
  // STRING), or the list of targets; anything else is refused.
  void answerSelectionRequest(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = 0;
    const Atom property = r.property ? r.property : r.target;  // an old client names no property
    auto it = owned_.find(r.selection);
    if (it != owned_.end()) {
      if (r.target == atoms_["TARGETS"]) {
        const Atom targets[] = {atoms_["TARGETS"], atoms_["UTF8_STRING"], atoms_["TEXT"], XA_STRING};
        XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 4);
        reply.property = property;
      } else if (r.target == atoms_["UTF8_STRING"] || r.target == atoms_["TEXT"] || r.target == XA_STRING) {
        std::string bytes = it->second;
        Atom type = atoms_["UTF8_STRING"];
        if (r.target == XA_STRING) {
          bytes = Latin1(it->second);
          type = XA_STRING;
        }
        XChangeProperty(dpy_, r.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        reply.property = property;
      }
    }
    XSendEvent(dpy_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
  }
  // UTF-8 as Latin-1; what Latin-1 has no place for becomes "?".
  static std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++i;
      } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() && c <= 0xC3) {
        out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
        i += 2;
      } else {
        out.push_back('?');
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
      }
    }
    return out;
  }

  Display* dpy_;
  XIM im_ = nullptr;
  ::Window selectionOwner_ = 0;
  std::map<std::string, Atom> atoms_;
  std::map<Atom, std::string> owned_;
  Time lastInputTime_ = CurrentTime;
  std::chrono::steady_clock::time_point start_;
  std::map<::Window, X11Window*> windows_;
  std::deque<Event> queued_;
  unsigned lastButton_ = 0;
  double lastPress_ = -1;
  Point lastAt_;
  int clicks_ = 0;
};

void X11Window::setTransientFor(const ui::Window* owner) {
  X11Window* over = owner && gX11 ? gX11->find(*owner) : nullptr;
  if (over) XSetTransientForHint(dpy_, xid_, over->xid());
  else XDeleteProperty(dpy_, xid_, XA_WM_TRANSIENT_FOR);
  transient_ = over != nullptr;
}

}  // namespace

std::unique_ptr<Backend> CreateX11Backend(std::string* error, const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) {
    if (error) *error = "cannot open the X display";
    return nullptr;
  }
  return std::make_unique<X11Backend>(dpy);
}

bool X11WindowGeometry(const ui::Window& window, unsigned long* xid, int* rootX, int* rootY) {
  if (!gX11) return false;
  X11Window* native = gX11->find(window);
  if (!native) return false;
  ::Window child = 0;
  Display* dpy = gX11->display();
  XTranslateCoordinates(dpy, native->xid(), DefaultRootWindow(dpy), 0, 0, rootX, rootY, &child);
  *xid = native->xid();
  return true;
}

bool X11WindowPixels(const ui::Window& window, std::vector<uint32_t>* pixels, int* width, int* height) {
  if (!gX11) return false;
  X11Window* native = gX11->find(window);
  if (!native) return false;
  Display* dpy = gX11->display();
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, native->xid(), &attrs) || attrs.map_state != IsViewable) return false;
  // Only the part on the screen can be read (the rest is left black).
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(dpy, native->xid(), DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child);
  const int screen = DefaultScreen(dpy);
  const int x0 = std::max(0, -rootX), y0 = std::max(0, -rootY);
  const int x1 = std::min(attrs.width, DisplayWidth(dpy, screen) - rootX);
  const int y1 = std::min(attrs.height, DisplayHeight(dpy, screen) - rootY);
  pixels->assign(static_cast<size_t>(attrs.width) * static_cast<size_t>(attrs.height), 0);
  if (x1 > x0 && y1 > y0) {
    XImage* img = XGetImage(dpy, native->xid(), x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)  // TrueColor 24-bit: 0x00RRGGBB
        (*pixels)[static_cast<size_t>(y) * attrs.width + x] =
            static_cast<uint32_t>(XGetPixel(img, x - x0, y - y0) & 0xFFFFFF);
    XDestroyImage(img);
  }
  *width = attrs.width;
  *height = attrs.height;
  return true;
}

bool X11ScreenshotPNG(const ui::Window& window, const std::string& path) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!X11WindowPixels(window, &pixels, &w, &h)) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const ptrdiff_t stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::memcpy(data + y * stride, pixels.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool X11RootGeometry(int* width, int* height) {
  if (!gX11) return false;
  Display* dpy = gX11->display();
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool X11ScreenPixel(int rootX, int rootY, unsigned long* rgb) {
  if (!gX11) return false;
  Display* dpy = gX11->display();
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), rootX, rootY, 1, 1, AllPlanes, ZPixmap);
  if (!img) return false;
  *rgb = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return true;
}

namespace {

// Only the tests click through XTEST: its library is opened on the first
// click, so that the plug-in does not load it.
struct XTestApi {
  decltype(&XTestQueryExtension) query;
  decltype(&XTestFakeMotionEvent) motion;
  decltype(&XTestFakeButtonEvent) button;
};

const XTestApi* LoadXTest() {
  static const XTestApi* const api = []() -> const XTestApi* {
    static XTestApi a;
    const bool ok = mac::OpenLibraryEntries("libXtst.so.6", mac::Entry("XTestQueryExtension", a.query),
                                            mac::Entry("XTestFakeMotionEvent", a.motion),
                                            mac::Entry("XTestFakeButtonEvent", a.button)) != nullptr;
    return ok ? &a : nullptr;
  }();
  return api;
}

}  // namespace

bool X11FakeClick(int rootX, int rootY) {
  if (!gX11) return false;
  const XTestApi* xtest = LoadXTest();
  if (!xtest) return false;
  Display* dpy = gX11->display();
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!xtest->query(dpy, &ev, &err, &major, &minor)) return false;
  xtest->motion(dpy, -1, rootX, rootY, CurrentTime);
  xtest->button(dpy, 1, True, CurrentTime);
  xtest->button(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  return true;
}

}  // namespace ui
