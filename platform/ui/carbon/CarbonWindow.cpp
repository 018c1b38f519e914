/*
 * Builds windows from layout text, offers their input to Carbon handlers before the layer's own
 * behaviour, and frees them once no dispatch of theirs is running. A nib reference holds the
 * file's text; creating a window cuts out its block, loads it as a layout, points buttons without
 * an action at the window and files the layout in a live table. DisposeWindow moves that layout to
 * a dead list, which is swept after dispatches, disposals and modal loops. Functions such as
 * ShowWindow look the pointer up in the live table before following it, so a stale one is refused.
 */
#include "platform/ui/carbon/CarbonWindow.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/mac/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layout.h"
#include "platform/ui/TextField.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonKeys.h"

using ui::Application;

// The file's text is kept here, so several windows can be cut from it without reading the file
// again. The bundle is only borrowed: deleting the reference leaves it alone.
struct OpaqueIBNibRef {
  std::string text;
  std::string source;
  CFBundleRef bundle;
};

namespace {

const char kHitAction[] = "carbonControlHit:";

// Windows made from nibs, each owned by the layout it came from; disposed
// ones wait in gDead until no event of theirs is being dispatched.
std::map<CarbonWindow*, std::unique_ptr<ui::Layout>>& Live() {
  // Allocated once and never deleted, so the table and the windows in it are not torn down with
  // other statics at exit.
  static auto* m = new std::map<CarbonWindow*, std::unique_ptr<ui::Layout>>;
  return *m;
}
std::vector<std::pair<CarbonWindow*, std::unique_ptr<ui::Layout>>>& Dead() {
  static auto* v = new std::vector<std::pair<CarbonWindow*, std::unique_ptr<ui::Layout>>>;
  return *v;
}

void FreeDead() {
  auto& dead = Dead();
  for (size_t i = 0; i < dead.size();) {
    // A depth above zero means sendEvent or controlHit of that window is still on the stack and
    // will touch its members on the way out; the entry waits for a later sweep.
    if (dead[i].first->dispatchDepth() == 0) {
      std::unique_ptr<ui::Layout> gone = std::move(dead[i].second);
      dead.erase(dead.begin() + static_cast<std::ptrdiff_t>(i));
      gone.reset();  // may run destructors of views; the list is consistent already
      // Starts again from the front, because those destructors may have disposed of other windows
      // and shifted the indices.
      i = 0;
    } else {
      ++i;
    }
  }
}

// The lines of one window of a nib: its margin line (with nibName="<name>")
// and the indented lines under it.
bool ExtractWindow(const std::string& text, const std::string& name, std::string* out) {
  std::istringstream in(text);
  std::string line;
  const std::string want = "nibName=\"" + name + "\"";
  bool inside = false;
  while (std::getline(in, line)) {
    // Blank lines, lines starting with a space and # lines stay inside the current block; any
    // other line is at the margin and ends it. A leading tab counts as margin.
    const bool margin = !line.empty() && line[0] != ' ' && line[0] != '#';
    if (margin) {
      if (inside) break;
      // The closing quote is part of the search, so asking for "Save" does not match nibName="Save
      // Parameters".
      inside = line.find(want) != std::string::npos;
    }
    if (inside) *out += line + "\n";
  }
  return !out->empty();
}

}  // namespace

CarbonWindow::CarbonWindow(ui::Rect contentRect, unsigned style) : ui::Window(contentRect, style) {
  setAcceptsMouseMovedEvents(true);
  // A sender that is not a view becomes null in the cast, and controlHit ignores null.
  RegisterAction(kHitAction, [this](ui::Object* sender) { controlHit(dynamic_cast<ui::View*>(sender)); });
}

CarbonWindow::~CarbonWindow() = default;

bool CarbonWindow::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key == "nibName") {
    nibName_ = value;
    return true;
  }
  if (key == "signature") {
    if (value.size() != 4) {
      *error = "signature wants four characters";
      return false;
    }
    signature_ = 0;
    // Packs the first character into the highest byte, as FourCC does: "McWD" becomes 0x4D635744,
    // so the two forms compare equal.
    for (char c : value) signature_ = (signature_ << 8) | static_cast<uint8_t>(c);
    return true;
  }
  return ui::Window::setLayoutAttribute(key, value, error);
}

EventTarget* CarbonWindow::controlTarget(const ui::View* control) {
  if (!control || control->window() != this) return nullptr;
  // Made on the first request and then kept, so handlers installed on a control are found again at
  // each later hit.
  auto& slot = controlTargets_[control];
  if (!slot) slot = std::make_unique<EventTarget>();
  return slot.get();
}

void CarbonWindow::setControlID(ui::View* control, ControlID id) { ids_[control] = id; }

bool CarbonWindow::controlID(const ui::View* control, ControlID* out) const {
  if (!control || control->window() != this) return false;
  auto it = ids_.find(control);
  // An ID set with setControlID wins; without one the ID is made up from the window's signature
  // and the control's tag.
  if (it != ids_.end()) {
    *out = it->second;
    return true;
  }
  *out = ControlID{signature_, control->tag()};
  return true;
}

namespace {
ui::View* FindTagged(ui::View* v, int tag) {
  // Depth first: a child's whole subtree is searched before its next sibling, so with duplicate
  // tags the first in that order is returned.
  for (auto& child : v->subviews()) {
    if (child->tag() == tag) return child.get();
    if (ui::View* found = FindTagged(child.get(), tag)) return found;
  }
  return nullptr;
}
}  // namespace

ui::View* CarbonWindow::controlByID(ControlID id) const {
  // Explicit IDs are tried before tags. The map is ordered by pointer, so two controls given the
  // same ID are not found in layout order.
  for (auto& [view, cid] : ids_)
    if (cid.signature == id.signature && cid.id == id.id && view->window() == this) return const_cast<ui::View*>(view);
  if (id.signature != signature_ || !contentView()) return nullptr;
  ui::View* v = FindTagged(contentView(), id.id);
  // A control given an explicit ID answers only to it.
  return v && ids_.count(v) == 0 ? v : nullptr;
}

void CarbonWindow::wireControls(ui::View* v) {
  for (auto& child : v->subviews()) {
    // Buttons whose action is already set keep it and do not send a Carbon hit through this route.
    if (auto* b = dynamic_cast<ui::Button*>(child.get()); b && b->action().empty()) {
      b->setTarget(this);
      b->setAction(kHitAction);
    }
    wireControls(child.get());
  }
}

namespace {
// A QuickDraw coordinate: the pointer far outside (a "left the window" event
// is at -100000) stays at the edge of the range instead of wrapping.
int16_t QDCoordinate(double v) {
  if (!(v > -32768)) return -32768;  // NaN too
  return v < 32767 ? static_cast<int16_t>(v) : int16_t(32767);
}
}  // namespace

Point16 CarbonWindow::globalOrigin() const {
  // The layer's y runs up and QuickDraw's down, so the top edge is subtracted from the screen
  // height: on a screen 1080 high, a frame whose top is at 900 gives v = 180.
  const double screenH = Application::shared().screenSize().height;
  return Point16{QDCoordinate(screenH - frame().maxY()), QDCoordinate(frame().minX())};
}

Point16 CarbonWindow::toQD(ui::Point p) const {
  // With content 200 high, the point (10, 150) becomes h = 10, v = 50. Fractions are cut off and
  // far values clamped, so fromQD does not always give back the same point.
  return Point16{QDCoordinate(contentSize().height - p.y), QDCoordinate(p.x)};
}

ui::Point CarbonWindow::fromQD(Point16 p) const { return ui::Point{double(p.h), contentSize().height - p.v}; }

bool CarbonWindow::dispatch(CarbonEvent& event) {
  event.window = this;
  // Any result but eventNotHandledErr counts as handled, an error code from a handler included.
  return SendEventToEventTarget(&event, &target_) != eventNotHandledErr;
}

void CarbonWindow::sendEvent(const ui::Event& e) {
  if (disposed_) return;
  // Keeps this object alive while handlers run: a DisposeWindow from inside one only queues the
  // window, and FreeDead passes it over until the depth is back at zero.
  ++depth_;
  switch (e.type) {
    case ui::EventType::KeyDown: {
      CarbonEvent ev;
      ev.eventClass = kEventClassKeyboard;
      ev.eventKind = kEventRawKeyDown;
      ev.charCode = CarbonCharCode(e);
      ev.keyCode = e.keyCode;
      ev.modifiers = CarbonModifiers(e.modifierFlags);
      // A handler may dispose of the window and still pass the event, hence the second test: the
      // standard behaviour must not run on a disposed window.
      if (dispatch(ev) || disposed_) break;
      // The standard handler: Return, Enter and Escape press the window's
      // buttons even from inside an edit field; other keys go to the focus.
      if ((ev.charCode == kReturnCharCode || ev.charCode == kEnterCharCode || ev.charCode == kEscapeCharCode) &&
          performKeyEquivalent(e))
        break;
      ui::Window::sendEvent(e);
      break;
    }
    case ui::EventType::MouseMoved: {
      CarbonEvent ev;
      ev.eventClass = kEventClassMouse;
      ev.eventKind = kEventMouseMoved;
      const ui::Point p = e.locationInWindow;
      const Point16 origin = globalOrigin();
      // Added up as doubles and clamped once, so the sum cannot wrap in 16 bits. With content 200
      // high, p.y = 150 and origin.v = 180, v is 50 + 180 = 230.
      ev.mouseLocation = Point16{QDCoordinate(contentSize().height - p.y + origin.v), QDCoordinate(p.x + origin.h)};
      ev.modifiers = CarbonModifiers(e.modifierFlags);
      if (dispatch(ev) || disposed_) break;
      ui::Window::sendEvent(e);
      break;
    }
    case ui::EventType::WindowClose: {
      CarbonEvent ev;
      ev.eventClass = kEventClassWindow;
      ev.eventKind = kEventWindowClose;
      if (dispatch(ev) || disposed_) break;
      // The depth is still above zero here, so this hides and queues the window; the memory goes
      // in the sweep at the end.
      DisposeWindow(this);  // the standard close handler
      break;
    }
    default:
      ui::Window::sendEvent(e);
      break;
  }
  --depth_;
  FreeDead();  // last: it may free this window
}

void CarbonWindow::controlHit(ui::View* control) {
  if (!control || disposed_) return;
  ++depth_;
  CarbonEvent ev;
  ev.eventClass = kEventClassControl;
  ev.eventKind = kEventControlHit;
  ev.control = control;
  ev.window = this;
  ev.part = kControlButtonPart;
  // The same event goes on to the window's handlers, but not if one of the control's handlers has
  // disposed of the window.
  if (SendEventToEventTarget(&ev, controlTarget(control)) == eventNotHandledErr && !disposed_) dispatch(ev);
  --depth_;
  FreeDead();
}

CarbonWindow* CarbonWindowOf(const ui::View* control) {
  return control ? dynamic_cast<CarbonWindow*>(control->window()) : nullptr;
}

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, const char* nibName, IBNibRef* outNib) {
  if (!outNib) return paramErr;
  *outNib = nullptr;
  if (!bundle || !nibName) return kNibNotFoundErr;
  const std::string path = BundleResourcePath(bundle, (std::string(nibName) + ".layout").c_str());
  std::ifstream f(path);
  if (!f) return kNibNotFoundErr;
  std::stringstream text;
  text << f.rdbuf();
  // Has to happen before a window is loaded, since the loader finds the window and control classes
  // by their registered names.
  RegisterCarbonClasses();
  *outNib = new OpaqueIBNibRef{text.str(), path, bundle};
  return noErr;
}

void DisposeNibReference(IBNibRef nib) { delete nib; }

OSStatus CreateWindowFromNib(IBNibRef nib, const char* windowName, WindowRef* outWindow) {
  if (!outWindow) return paramErr;
  *outWindow = nullptr;
  std::string block;
  if (!nib || !windowName || !ExtractWindow(nib->text, windowName, &block)) return kNibNotFoundErr;
  std::string error;
  std::unique_ptr<ui::Layout> layout = ui::Layout::loadFromString(block, nib->source, nullptr, nib->bundle, &error);
  // The block must yield exactly one window. On this and the next failure the local layout is
  // destroyed, and the window with it.
  if (!layout || layout->windows().size() != 1) return kNibNotFoundErr;
  auto* w = dynamic_cast<CarbonWindow*>(layout->windows().front().get());
  if (!w) return kNibNotFoundErr;
  w->wireControls(w->contentView());
  Live()[w] = std::move(layout);
  *outWindow = w;
  return noErr;
}

void DisposeWindow(WindowRef window) {
  auto& live = Live();
  auto it = live.find(window);
  // An unknown pointer, or a window disposed of earlier, ends here without being followed, so a
  // second call does nothing.
  if (it == live.end()) return;
  // Set before the window is hidden, so that events arriving from here on are dropped by
  // sendEvent.
  window->disposed_ = true;
  Application& app = Application::shared();
  // Otherwise the modal loop would go on for a window nobody can see or answer.
  if (app.modalWindow() == window) app.stopModalWithCode(0);
  window->orderOut();
  Dead().emplace_back(window, std::move(it->second));
  live.erase(it);
  // Outside any dispatch this frees the window at once, so the caller's pointer is finished either
  // way.
  FreeDead();
}

// The address is looked up, not followed, so a pointer to a freed window can be asked about.
bool IsValidWindowPtr(WindowRef window) { return Live().count(window) != 0; }
size_t CarbonWindowCount() { return Live().size(); }

void ShowWindow(WindowRef window) {
  if (IsValidWindowPtr(window)) window->makeKeyAndOrderFront();
}
void HideWindow(WindowRef window) {
  if (IsValidWindowPtr(window)) window->orderOut();
}
void SetWindowTitle(WindowRef window, const std::string& title) {
  if (IsValidWindowPtr(window)) window->setTitle(title);
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = nullptr;
  if (!IsValidWindowPtr(window) || !id) return errUnknownControl;
  *outControl = window->controlByID(*id);
  return *outControl ? noErr : errUnknownControl;
}

OSStatus SetControlID(ControlRef control, const ControlID* id) {
  CarbonWindow* w = CarbonWindowOf(control);
  if (!w || !id) return paramErr;
  w->setControlID(control, *id);
  return noErr;
}

OSStatus GetControlID(ControlRef control, ControlID* outId) {
  CarbonWindow* w = CarbonWindowOf(control);
  return w && outId && w->controlID(control, outId) ? noErr : paramErr;
}

ControlRef GetRootControl(WindowRef window) { return IsValidWindowPtr(window) ? window->contentView() : nullptr; }
WindowRef GetControlOwner(ControlRef control) { return CarbonWindowOf(control); }

OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = nullptr;
  if (!IsValidWindowPtr(window)) return paramErr;
  ui::Responder* r = window->firstResponder();
  // While a field is being edited the first responder is its text editor, so the field behind it
  // is reported. With no view focused the result is null and still noErr.
  if (auto* editor = dynamic_cast<ui::TextView*>(r)) *outControl = editor->field();
  else if (auto* v = dynamic_cast<ui::View*>(r)) *outControl = v;
  return noErr;
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part) {
  if (!IsValidWindowPtr(window)) return paramErr;
  if (part == kControlFocusNoPart) return ClearKeyboardFocus(window);
  if (!control || control->window() != window) return errUnknownControl;
  return window->makeFirstResponder(control) ? noErr : paramErr;
}

OSStatus ClearKeyboardFocus(WindowRef window) {
  if (!IsValidWindowPtr(window)) return paramErr;
  window->makeFirstResponder(nullptr);
  return noErr;
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
  if (!IsValidWindowPtr(window)) return paramErr;
  ShowWindow(window);
  Application::shared().runModalForWindow(window);
  FreeDead();
  return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window) {
  Application& app = Application::shared();
  // Only the application's current modal window can be ended; for another one the running loop is
  // left alone and paramErr returned.
  if (!window || app.modalWindow() != window) return paramErr;
  app.stopModalWithCode(0);
  return noErr;
}

void RegisterCarbonClasses() {
  ui::RegisterWindowClass("CarbonWindow", [](ui::Rect r, unsigned style) {
    return std::unique_ptr<ui::Window>(new CarbonWindow(r, style));
  });
  RegisterCarbonControlClasses();
}
