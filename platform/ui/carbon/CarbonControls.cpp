/*
 * Provides Carbon-style control calls on top of the ui views, where a ControlRef is simply a view
 * pointer. Control events pass through SendControlEvent, which asks the control's own target first
 * and the window second. A handler may destroy the control or its window, so code that goes on
 * after sending an event checks a guard first. Carbon rectangles measure down from the top while
 * views measure up from the bottom, so bounds are flipped against the parent's height on the way
 * in and out.
 */
#include "platform/ui/carbon/CarbonControls.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layout.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "platform/ui/carbon/CarbonWindow.h"

using ui::Application;

CarbonEditField::CarbonEditField(ui::Rect frame) : ui::TextField(frame) {
  setEditable(true);
  setBezeled(true);
}

void CarbonEditField::textDidEndEditing(int movement) {
  // Taken before the base class runs, because ending the edit can run code that frees this field.
  const ui::ObjectGuard self = guard();
  ui::TextField::textDidEndEditing(movement);
  if (!self || isEditing()) return;  // Return keeps editing: the focus stays
  SendControlEvent(this, kEventControlSetFocusPart, kControlFocusNoPart);
}

// Returns eventNotHandledErr when the control has no live Carbon window, and then leaves `outPart`
// unwritten. Otherwise `outPart` receives the event's part as the handlers left it, even if none
// handled the event.
OSStatus SendControlEvent(ControlRef control, EventKind kind, ControlPartCode part, CGContextRef ctx,
                          ControlPartCode* outPart) {
  CarbonWindow* w = CarbonWindowOf(control);
  if (!w || w->isDisposed()) return eventNotHandledErr;
  CarbonEvent ev;
  ev.eventClass = kEventClassControl;
  ev.eventKind = kind;
  ev.control = control;
  ev.window = w;
  ev.part = part;
  ev.context = ctx;
  OSStatus r = SendEventToEventTarget(&ev, w->controlTarget(control));
  // The window gets the event only if the control's target declined it, and is checked again
  // because that first handler may have disposed of it.
  if (r == eventNotHandledErr && !w->isDisposed()) r = w->dispatch(ev) ? noErr : eventNotHandledErr;
  if (outPart) *outPart = ev.part;
  return r;
}

void CarbonUserPane::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  // Handlers draw in the port's coordinates, not the pane's.
  const ui::Point origin = convertPointToView(ui::Point{0, 0}, nullptr);
  // For a pane at (20, 30) the shift is (-20, -30), so a handler drawing at (20, 30) in window
  // coordinates lands on the pane's corner. Saving the state keeps the shift from reaching later
  // drawing.
  ctx.saveGraphicsState();
  ctx.translate(-origin.x, -origin.y);
  SendControlEvent(this, kEventControlDraw, 0, &ctx);
  ctx.restoreGraphicsState();
}

// Runs its own event loop from press to release, so it returns only once the button is up, the
// events run out, or the pane or window is gone.
void CarbonUserPane::mouseDown(const ui::Event& e) {
  const ui::ObjectGuard self = guard();
  ControlPartCode part = kControlNoPart;
  // An unhandled hit test makes the whole pane clickable; a handler that answers with no part
  // refuses the click.
  if (SendControlEvent(this, kEventControlHitTest, 0, nullptr, &part) == eventNotHandledErr) part = kControlContentPart;
  if (!self || part == kControlNoPart || !window()) return;
  ui::Window* w = window();
  // The window needs its own guard, since waiting for events can run code that destroys either
  // object.
  const ui::ObjectGuard win = w->guard();
  bool inside = true;
  for (;;) {
    std::optional<ui::Event> next =
        w->nextEventMatchingMask(ui::MaskFor(ui::EventType::LeftMouseUp, ui::EventType::LeftMouseDragged));
    if (!self || !win || !next) return;
    // Updated on drags too, but only the value at the release decides: dragging out and back in
    // still counts as a hit.
    inside = ui::PointInRect(convertPointFromView(next->locationInWindow, nullptr), bounds());
    if (next->type == ui::EventType::LeftMouseUp) break;
  }
  if (!inside) return;
  if (CarbonWindow* cw = CarbonWindowOf(this)) cw->controlHit(this);  // last: it may free the pane
}

void CarbonUserPane::mouseEntered(const ui::Event&) { SendControlEvent(this, kEventControlTrackingAreaEntered); }
void CarbonUserPane::mouseExited(const ui::Event&) { SendControlEvent(this, kEventControlTrackingAreaExited); }

// Clears the pane's existing tracking areas before adding one, so repeated calls don't stack up
// areas that would report the same crossing twice.
void CarbonUserPane::setTracked(bool on) {
  tracked_ = on;
  while (!trackingAreas().empty()) removeTrackingArea(trackingAreas().front().get());
  if (on)
    addTrackingArea(bounds(), ui::kTrackingMouseEnteredAndExited | ui::kTrackingActiveAlways | ui::kTrackingInVisibleRect,
                    this);
}

// Goes through setTracked to rebuild the area from the current bounds.
void CarbonUserPane::updateTrackingAreas() {
  if (tracked_) setTracked(true);
}

void RegisterCarbonControlClasses() {
  ui::RegisterViewClass<CarbonEditField>("EditUnicodeText");
  ui::RegisterViewClass<CarbonUserPane>("UserPane");
}

std::string GetControlText(ControlRef control) {
  if (auto* f = dynamic_cast<ui::TextField*>(control)) {
    // During editing the latest text is in the window's shared field editor, and the field's own
    // value may lag behind it.
    if (f->isEditing()) return f->window()->fieldEditor()->string();
    return f->stringValue();
  }
  auto* c = dynamic_cast<ui::Control*>(control);
  return c ? c->stringValue() : std::string();
}

void SetControlText(ControlRef control, const std::string& text) {
  if (auto* f = dynamic_cast<ui::TextField*>(control)) {
    f->setStringValue(text);
    // The editor is changed along with the field; otherwise it would go on holding the old text.
    if (f->isEditing()) f->window()->fieldEditor()->setString(text);
    f->setNeedsDisplay();
  } else if (auto* c = dynamic_cast<ui::Control*>(control)) {
    c->setStringValue(text);
  }
}

void SetControlTitle(ControlRef control, const std::string& title) {
  if (auto* b = dynamic_cast<ui::Button*>(control)) b->setTitle(title);
  else SetControlText(control, title);
}

std::string GetControlTitle(ControlRef control) {
  auto* c = dynamic_cast<ui::Control*>(control);
  return c ? c->title() : std::string();
}

int32_t GetControl32BitValue(ControlRef control) {
  auto* c = dynamic_cast<ui::Control*>(control);
  return c ? c->intValue() : 0;
}

void SetControl32BitValue(ControlRef control, int32_t value) {
  if (auto* c = dynamic_cast<ui::Control*>(control)) c->setIntValue(value);
}

void ShowControl(ControlRef control) {
  if (control) control->setHidden(false);
}
void HideControl(ControlRef control) {
  if (control) control->setHidden(true);
}
// A control that isn't hidden itself still counts as invisible inside a hidden parent.
bool IsControlVisible(ControlRef control) { return control && !control->isHiddenOrHasHiddenAncestor(); }
void EnableControl(ControlRef control) {
  if (auto* c = dynamic_cast<ui::Control*>(control)) c->setEnabled(true);
}
void DisableControl(ControlRef control) {
  if (auto* c = dynamic_cast<ui::Control*>(control)) c->setEnabled(false);
}
bool IsControlEnabled(ControlRef control) {
  auto* c = dynamic_cast<ui::Control*>(control);
  // A view that isn't a ui::Control has no enabled state and counts as enabled; null doesn't.
  return c ? c->isEnabled() : control != nullptr;
}
void Draw1Control(ControlRef control) {
  if (control) control->setNeedsDisplay();
}

namespace {
// The height that vertical coordinates are flipped against. A view with neither parent nor window
// uses its own top edge, so its Carbon top comes out as 0.
double ParentHeight(const ui::View* v) {
  if (v->superview()) return v->superview()->bounds().height();
  return v->window() ? v->window()->contentSize().height : v->frame().maxY();
}
// Clamping comes first because casting an out-of-range double to an integer is undefined; 40000
// becomes 32767.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }
}  // namespace

Rect* GetControlBounds(ControlRef control, Rect* out) {
  if (!out) return out;
  *out = Rect{0, 0, 0, 0};
  if (!control) return out;
  // With a parent 200 high, a frame at y 150 and 20 high gives top 200 - 170 = 30 and bottom 200 -
  // 150 = 50.
  const ui::Rect f = control->frame();
  const double h = ParentHeight(control);
  *out = Rect{Clamp16(h - f.maxY()), Clamp16(f.minX()), Clamp16(h - f.minY()), Clamp16(f.maxX())};
  return out;
}

void SetControlBounds(ControlRef control, const Rect* b) {
  if (!control || !b) return;
  const double h = ParentHeight(control);
  // The reverse flip: bottom 50 in a parent 200 high puts the frame at y 150. An inverted
  // rectangle gets zero size, not a negative one.
  control->setFrame(ui::MakeRect(b->left, h - b->bottom, std::max(0, b->right - b->left), std::max(0, b->bottom - b->top)));
  control->setNeedsDisplay();
}

void MoveControl(ControlRef control, int16_t h, int16_t v) {
  if (!control) return;
  Rect r;
  GetControlBounds(control, &r);
  const int16_t w = static_cast<int16_t>(r.right - r.left), ht = static_cast<int16_t>(r.bottom - r.top);
  // Rect is ordered top, left, bottom, right, so `v` comes before `h`.
  const Rect moved{v, h, static_cast<int16_t>(v + ht), static_cast<int16_t>(h + w)};
  SetControlBounds(control, &moved);
}

OSStatus GetSuperControl(ControlRef control, ControlRef* outParent) {
  if (!control || !outParent) return paramErr;
  *outParent = control->superview();
  return *outParent ? noErr : errUnknownControl;
}

OSStatus EmbedControl(ControlRef control, ControlRef parent) {
  // Putting a control inside itself or its own descendant would make a cycle in the view tree.
  if (!control || !parent || control == parent || parent->isDescendantOf(control)) return paramErr;
  if (control->superview() == parent) return noErr;
  // Ownership is held here between the two parents; dropping the result would destroy the control.
  std::unique_ptr<ui::View> owned = control->removeFromSuperview();
  if (!owned) return paramErr;  // only a placed control can move
  parent->addSubview(std::move(owned));
  return noErr;
}

Rect* GetWindowPortBounds(WindowRef window, Rect* out) {
  if (!out) return out;
  *out = Rect{0, 0, 0, 0};
  if (window)
    *out = Rect{0, 0, Clamp16(window->contentSize().height), Clamp16(window->contentSize().width)};
  return out;
}

namespace {
// Shared last step of the Create calls. On bad arguments the view is destroyed with its unique_ptr
// and `out`, if given, is null; on success the content view owns it and `out` only borrows it.
template <class T>
OSStatus Place(WindowRef window, const Rect* b, std::unique_ptr<T> view, ControlRef* out) {
  if (out) *out = nullptr;
  if (!IsValidWindowPtr(window) || !b || !out) return paramErr;
  T* raw = window->contentView()->add(std::move(view));
  // Must follow the add: the flip needs the parent's height, which the view lacks until it is
  // placed.
  SetControlBounds(raw, b);
  *out = raw;
  return noErr;
}
}  // namespace

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, const std::string& text, ControlRef* out) {
  auto f = std::make_unique<ui::TextField>(ui::Rect{});
  f->setStringValue(text);
  return Place(window, bounds, std::move(f), out);
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, const std::string& title, ControlRef* out) {
  auto b = std::make_unique<ui::Button>(ui::Rect{});
  b->setTitle(title);
  // A button reports its click to the window as an action, whereas a user pane calls controlHit
  // itself.
  b->setTarget(window);
  b->setAction("carbonControlHit:");
  return Place(window, bounds, std::move(b), out);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, ControlRef* out) {
  return Place(window, bounds, std::make_unique<CarbonUserPane>(ui::Rect{}), out);
}

OSStatus HIViewNewTrackingArea(ControlRef control) {
  auto* pane = dynamic_cast<CarbonUserPane*>(control);
  if (!pane) return paramErr;
  pane->setTracked(true);
  return noErr;
}

void SysBeep(int16_t) { Application::shared().beep(); }
void InitCursor() { Application::shared().setCursor(ui::CursorKind::Arrow); }

OSStatus SetThemeCursor(ThemeCursor cursor) {
  switch (cursor) {
    case kThemeArrowCursor: Application::shared().setCursor(ui::CursorKind::Arrow); return noErr;
    case kThemeIBeamCursor: Application::shared().setCursor(ui::CursorKind::IBeam); return noErr;
    case kThemePointingHandCursor: Application::shared().setCursor(ui::CursorKind::PointingHand); return noErr;
    // An unlisted cursor is refused and the current one stays.
    default: return paramErr;
  }
}
