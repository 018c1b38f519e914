/*
 * Keeps one top-level window running: a tree of views is drawn into a cairo image, the native
 * window presents that image, and input events are routed back into the tree. sendEvent is the way
 * in; keys go to the target keyTarget finds, and mouse events go through dispatchMouse, which
 * remembers the pressed view so that drags and the release reach it. setContentSize keeps the
 * frame, content view, image and native window in step. Delegates and handlers may free the
 * window, so code that calls out takes an ObjectGuard first and tests it before using members
 * again. Content and overlay views pass through forgetView before they leave.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace ui {

namespace {
// Only counts up, so a number is not handed out again after its window is gone.
int gNextWindowNumber = 1;

// Turns a length into an image side of 1 to kMaxImageSide pixels. Fractions round up so the last
// partial pixel is covered: 300.2 gives 301, while 0, negative and NaN give 1. The limit is tested
// before the cast because converting an out-of-range double to int is undefined.
int BackingSide(double v) {
  if (!std::isfinite(v) || v < 1) return 1;
  return v > kMaxImageSide ? kMaxImageSide : static_cast<int>(std::ceil(v));
}
}  // namespace

Window::Window(Rect contentRect, unsigned styleMask)
    : style_(styleMask), number_(gNextWindowNumber++), frame_(contentRect) {
  Application& app = Application::shared();
  setContentView(std::make_unique<View>(MakeRect(0, 0, contentRect.width(), contentRect.height())));
  content_->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  app.addWindow(this);
  // The backend is handed a window that already has its content view and its place in the
  // application's list. Until this line native_ is null, which is why the setters test it.
  native_ = app.backend().createWindow(*this);
  resizeBacking();
}

Window::~Window() {
  Application& app = Application::shared();
  app.removeWindow(this);
  toolTips_.reset();  // its box is one of the overlays
  // May point at the field editor or at a view, both destroyed just below, so it is cleared before
  // either goes.
  firstResponder_ = nullptr;
  fieldEditor_.reset();
  overlays_.clear();
  content_.reset();
  native_.reset();
  // A raw cairo pointer, so unlike the members above it has to be released by hand.
  if (backing_) cairo_surface_destroy(backing_);
}

void Window::setTitle(const std::string& title) {
  title_ = title;
  if (native_) native_->setTitle(title);
}

void Window::setStyleMask(unsigned style) {
  style_ = style;
  // The call carries no value, so the member has to be stored before it.
  if (native_) native_->limitsChanged();
}

void Window::setMinSize(Size s) {
  minSize_ = s;
  if (native_) native_->limitsChanged();
}

void Window::setMaxSize(Size s) {
  maxSize_ = s;
  if (native_) native_->limitsChanged();
}

void Window::setLevel(WindowLevel level) {
  level_ = level;
  if (native_) native_->limitsChanged();
}

void Window::setFrameOrigin(Point origin) {
  frame_.origin = origin;
  if (native_) native_->moveTo(origin);
}

// Takes any size, including NaN, and clamps each side to 1..kMaxImageSide; non-finite sides are
// replaced first because std::clamp would let NaN through. Asking for 0 x 480.5 gives a frame of 1
// x 480.5 and an image of 1 x 481. minSize_ and maxSize_ are not applied here, only to a resize
// event in sendEvent.
void Window::setContentSize(Size size) {
  size.width = std::clamp(std::isfinite(size.width) ? size.width : 1.0, 1.0, double(kMaxImageSide));
  size.height = std::clamp(std::isfinite(size.height) ? size.height : 1.0, 1.0, double(kMaxImageSide));
  frame_.size = size;
  if (content_) content_->setFrame(MakeRect(0, 0, size.width, size.height));
  resizeBacking();
  if (native_) native_->resize(size);
  needsDisplay_ = true;
}

// Puts this window's middle on the other's, then pulls it back onto the screen. Over a window at
// 100,100 of 800x600, a 300x200 one lands at 350,300. The inner std::max keeps the upper limit
// from going below 0 when this window is larger than the screen, since std::clamp needs its limits
// in order.
void Window::centerOver(const Window& other) {
  const Size screen = Application::shared().screenSize();
  const Rect o = other.frame();
  const double x = std::floor(o.midX() - frame_.width() / 2), y = std::floor(o.midY() - frame_.height() / 2);
  setFrameOrigin(Point{std::clamp(x, 0.0, std::max(0.0, screen.width - frame_.width())),
                       std::clamp(y, 0.0, std::max(0.0, screen.height - frame_.height()))});
}

void Window::center() {
  const Size screen = Application::shared().screenSize();
  setFrameOrigin(Point{std::floor((screen.width - frame_.width()) / 2), std::floor((screen.height - frame_.height()) / 2)});
}

// Replaces the image only when the rounded pixel size changes: going from 300.2 to 300.9 wide
// keeps the 301 pixel image and its contents. A new image starts out blank, so callers also have
// to leave needsDisplay_ set.
void Window::resizeBacking() {
  int w = BackingSide(frame_.width()), h = BackingSide(frame_.height());
  if (backing_ && cairo_image_surface_get_width(backing_) == w && cairo_image_surface_get_height(backing_) == h)
    return;
  if (backing_) cairo_surface_destroy(backing_);
  backing_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

void Window::setContentView(std::unique_ptr<View> view) {
  // Done while the old view is still whole and in the window, because forgetView finds pointers
  // into it by walking up the superviews.
  if (content_) forgetView(content_.get());
  if (content_) content_->setWindowRecursively(nullptr);
  content_ = std::move(view);
  // A null view is replaced by an empty one, so content_ is set whenever this returns.
  if (!content_) content_ = std::make_unique<View>(MakeRect(0, 0, frame_.width(), frame_.height()));
  content_->setFrame(MakeRect(0, 0, frame_.width(), frame_.height()));
  // Events the content view leaves unhandled climb to the window this way, which is how keys end
  // up in Window::keyDown.
  content_->setNextResponder(this);
  content_->setWindowRecursively(this);
  needsDisplay_ = true;
}

// Moves the focus in two steps, and either can fail. If the current responder refuses to resign,
// it stays and the result is false. If the new one refuses after that, the result is also false
// but the window is left with no first responder. Null simply drops the focus.
bool Window::makeFirstResponder(Responder* responder) {
  if (responder == firstResponder_) return true;
  // The field being edited keeps its edit (its caret and selection).
  if (fieldEditor_ && firstResponder_ == fieldEditor_.get() && responder && responder == fieldEditor_->field())
    return true;
  ObjectGuard self = guard();
  if (firstResponder_ && !firstResponder_->resignFirstResponder()) return false;
  if (!self) return false;  // ending the edit closed the window
  firstResponder_ = nullptr;
  if (!responder) return true;
  if (!responder->becomeFirstResponder()) return false;
  firstResponder_ = responder;
  // An editable field does not hold the focus itself: the window's field editor is attached to it
  // and becomes the first responder in its place. Code that wants to know which field has the
  // focus should therefore ask focus() instead of reading firstResponder_.
  if (auto* field = dynamic_cast<TextField*>(responder); field && field->isEditable()) {
    fieldEditor()->attach(field);
    firstResponder_ = fieldEditor_.get();
  }
  return true;
}

// Reports the field being edited in place of its editor. dispatchMouse compares this before and
// after a click, so clicking into the field already being edited does not count as giving it the
// focus.
const Object* Window::focus() const {
  if (fieldEditor_ && firstResponder_ == fieldEditor_.get()) return fieldEditor_->field();
  return firstResponder_;
}

// Created on first use and then shared by the window's fields, one at a time, through attach and
// detach.
FieldEditor* Window::fieldEditor() {
  if (!fieldEditor_) fieldEditor_ = std::make_unique<FieldEditor>();
  return fieldEditor_.get();
}

void Window::endEditingFor(TextField* field) {
  // Does nothing when the editor is busy with another field, so a late call for an old field
  // cannot end the current edit.
  if (!fieldEditor_ || fieldEditor_->field() != field) return;
  fieldEditor_->detach();
  if (firstResponder_ == fieldEditor_.get()) firstResponder_ = nullptr;
}

namespace {
// Declared ahead because CollectKeyViews needs it; the definition stands before dispatchMouse.
bool TakesInput(const View* v);

void CollectKeyViews(View* v, std::vector<View*>* out) {
  // Returns before the children, so a hidden view takes its whole subtree out of the loop.
  if (v->isHidden()) return;
  if (v->canBecomeKeyView() && TakesInput(v)) out->push_back(v);
  for (auto& child : v->subviews()) CollectKeyViews(child.get(), out);
}
}  // namespace

// The key-view loop: the window's text fields in their order on the screen,
// row by row from the top, each row from the left.
void Window::selectNextKeyView(View* from, bool backwards) {
  std::vector<View*> order;
  CollectKeyViews(content_.get(), &order);
  const bool fromInLoop = std::find(order.begin(), order.end(), from) != order.end();
  if (from && !fromInLoop && from->window() == this) order.push_back(from);  // a view out of the loop: from its place
  // Sort key: the negated top edge, then the left edge. With y up, negating puts higher views
  // first. Rounding lets small misalignments share a row: tops at 300.2 and 299.8 both become 300,
  // so the left edge decides between them.
  auto place = [](View* v) {
    const Rect r = v->convertRectToView(v->bounds(), nullptr);
    return std::make_pair(-std::round(r.maxY()), std::round(r.minX()));
  };
  std::stable_sort(order.begin(), order.end(), [&](View* a, View* b) { return place(a) < place(b); });
  const ptrdiff_t n = static_cast<ptrdiff_t>(order.size());
  // The number of real stops, without a `from` that was added only to mark its place. With none
  // left, the focus is dropped instead.
  const ptrdiff_t loop = n - (from && !fromInLoop && from->window() == this ? 1 : 0);
  if (loop == 0) {
    makeFirstResponder(nullptr);
    return;
  }
  auto it = std::find(order.begin(), order.end(), from);
  // Without a starting view, the index is chosen so that the first step lands on an end of the
  // list: forwards -1 becomes 0, backwards 0 becomes n - 1.
  ptrdiff_t i = it == order.end() ? (backwards ? 0 : -1) : it - order.begin();
  for (ptrdiff_t step = 0; step < n; ++step) {
    i = backwards ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
    View* v = order[static_cast<size_t>(i)];
    // A `from` that is itself a stop may be chosen again, which happens when it is the only one
    // and the step wraps round to it.
    if (v != from || fromInLoop) {
      makeFirstResponder(v);
      return;
    }
  }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::makeKeyAndOrderFront() {
  // Drawn once, as key with its first responder; a window already up (a
  // modal session brings its window up again) is drawn only if it changed.
  show(false);
  makeKeyWindow();
  displayIfNeeded();
}

void Window::makeKeyWindow() {
  if (!visible_) orderFront();
  Application::shared().makeKey(this);
  // Used only while nothing has the focus, so a window that becomes key again keeps the responder
  // it had.
  if (!firstResponder_ && initialFirstResponder_) makeFirstResponder(initialFirstResponder_);
}

void Window::orderFront() { show(true); }

void Window::show(bool draw) {
  bool wasVisible = visible_;
  visible_ = true;
  Application& app = Application::shared();
  // A window that comes up while another is key is shown over that one,
  // in its middle, wherever the window manager has put that one now.
  Window* over = app.keyWindow();
  // makeKeyAndOrderFront calls show before makeKeyWindow, so the key window seen here is still the
  // previous one. Swapping those calls would make `over` this window itself, and it would come up
  // neither centred nor tied to the other.
  if (!over || over == this || !over->isVisible()) over = nullptr;
  app.orderFront(this);
  if (!wasVisible && over && level_ == WindowLevel::Normal) centerOver(*over);  // a menu bar keeps its edge
  if (!wasVisible && native_) {
    native_->setTransientFor(over);
    native_->show();
  }
  if (draw) display();
  else if (!wasVisible) needsDisplay_ = true;
}

void Window::orderOut() {
  if (!visible_) return;
  visible_ = false;
  Application::shared().orderOut(this);
  if (native_) native_->hide();
}

void Window::performClose() {
  const ObjectGuard self = guard();
  // Only this path asks the delegate for permission; close() goes ahead without asking.
  if (delegate_ && !delegate_->windowShouldClose(this)) return;
  if (self) close();
}

// Closing hides the window and does not destroy it. The object lives on unless the delegate frees
// it in windowWillClose.
void Window::close() {
  const ObjectGuard self = guard();
  if (delegate_) delegate_->windowWillClose(this);  // may free the window
  if (self) orderOut();
}

View* Window::hitTest(Point p) const {
  // Overlays are drawn in the order they were pushed, so the last one is on top and is asked
  // first.
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if (View* v = (*it)->hitTest(p)) return v;
  return content_ ? content_->hitTest(p) : nullptr;
}

// Clears the window's pointers into a subtree that is about to leave, so that no later event or
// key reaches a view that is gone. cursorRectView_ is not touched here: updateCursorRects only
// compares it and relies on its guard. No resignFirstResponder is sent; the focus is just dropped.
void Window::forgetView(View* view) {
  auto inside = [view](const View* v) { return v && v->isDescendantOf(view); };
  if (toolTips_) toolTips_->forgetView(view);
  if (inside(mouseDownView_)) mouseDownView_ = nullptr;
  if (inside(rightDownView_)) rightDownView_ = nullptr;
  if (inside(initialFirstResponder_)) initialFirstResponder_ = nullptr;
  if (fieldEditor_ && inside(fieldEditor_->field())) {
    fieldEditor_->detach();
    if (firstResponder_ == fieldEditor_.get()) firstResponder_ = nullptr;
  }
  if (auto* v = dynamic_cast<View*>(firstResponder_); inside(v)) firstResponder_ = nullptr;
}

void Window::collectAreas(View* v, std::vector<std::pair<View*, TrackingArea*>>* out) const {
  if (v->isHidden()) return;
  for (auto& a : v->trackingAreas()) out->push_back({v, a.get()});
  for (auto& child : v->subviews()) collectAreas(child.get(), out);
}

// Tracking areas learn of the pointer before the event that moved it; exits
// go out before entries so a view never sees two insides at once. Every
// owner's callback may remove views or close the window, so each area is
// looked up again (through its view's guard) before it is told.
void Window::updateTracking(const Event& cause, bool inWindow) {
  std::vector<std::pair<View*, TrackingArea*>> areas;
  collectAreas(content_.get(), &areas);
  for (auto& o : overlays_) collectAreas(o.get(), &areas);
  const bool dragging = mouseDownView_ != nullptr;
  struct Change {
    View* view;
    ObjectGuard viewGuard;
    TrackingArea* area;
    bool inside;
  };
  // All changes are worked out before any owner is called, since a callback may alter the view
  // tree while it is being walked.
  std::vector<Change> changes;
  for (auto& [view, area] : areas) {
    // While a button is held, areas without the drag option keep their old state. dispatchMouse
    // clears mouseDownView_ before its update on release, so they catch up then.
    if (dragging && !(area->options() & kTrackingEnabledDuringMouseDrag)) continue;
    Rect r = (area->options() & kTrackingInVisibleRect) ? view->bounds() : area->rect();
    Rect inWin = view->convertRectToView(r, nullptr);
    bool inside = inWindow && PointInRect(cause.locationInWindow, inWin);
    // Only areas whose state flips are told. When the pointer goes from area A straight into area
    // B, the list holds one exit for A and one entry for B, and the sort below puts A's first
    // whatever their order in the tree.
    if (inside != area->isMouseInside()) changes.push_back({view, view->guard(), area, inside});
  }
  std::stable_sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return !a.inside && b.inside; });
  const ObjectGuard self = guard();
  auto stillThere = [](const Change& c) {
    if (!c.viewGuard) return false;
    for (auto& a : c.view->trackingAreas())
      if (a.get() == c.area) return true;
    return false;
  };
  for (const Change& c : changes) {
    if (!self) return;
    if (!stillThere(c)) continue;
    TrackingArea* area = c.area;
    // Recorded before the owner is called, so an update started from inside the callback does not
    // report the same crossing again. It also keeps the state right for an area without an owner.
    area->setMouseInside(c.inside);
    Event e = cause;
    e.type = c.inside ? EventType::MouseEntered : EventType::MouseExited;
    e.trackingArea = area;
    Responder* owner = area->owner();
    if (!owner) continue;
    const unsigned options = area->options();  // the callbacks may free the area
    if (options & kTrackingMouseEnteredAndExited) {
      if (c.inside) owner->mouseEntered(e);
      else owner->mouseExited(e);
    }
    // Looked up again because mouseEntered or mouseExited, just called, may have removed the area
    // or closed the window.
    if ((options & kTrackingCursorUpdate) && self && stillThere(c)) {
      if (c.inside) {
        Event cu = e;
        cu.type = EventType::CursorUpdate;
        owner->cursorUpdate(cu);
      } else {
        Cursor::arrowCursor().set();
      }
    }
  }
  if (!self) return;
  if (cause.type == EventType::MouseMoved || cause.type == EventType::LeftMouseDragged) {
    // The first list may hold areas the callbacks have freed, so it is collected afresh. The
    // owners to call are then gathered with their views' guards before the first mouseMoved, which
    // may itself remove views.
    areas.clear();
    collectAreas(content_.get(), &areas);
    std::vector<std::pair<ObjectGuard, Responder*>> movers;
    for (auto& [view, area] : areas)
      if ((area->options() & kTrackingMouseMoved) && area->isMouseInside() && area->owner())
        movers.push_back({view->guard(), area->owner()});
    for (auto& [viewGuard, owner] : movers) {
      if (!self) return;
      if (viewGuard) owner->mouseMoved(cause);
    }
  }
}

void Window::invalidateCursorRectsForView(View* view) {
  if (view) view->invalidateCursorRects();
  cursorRectView_ = nullptr;  // looked at afresh at the next move
  cursorRectGuard_ = ObjectGuard();
}

namespace {
// The topmost cursor rectangle under `p`: later views draw above earlier ones.
void FindCursorRect(View* v, Point p, View** view, size_t* index) {
  if (v->isHidden()) return;
  // A cursor rectangle counts only where it overlaps its own view's bounds; a part sticking out is
  // ignored.
  const Rect visible = v->convertRectToView(v->bounds(), nullptr);
  const auto& rects = v->cursorRects();
  for (size_t i = 0; i < rects.size(); ++i) {
    Rect r = v->convertRectToView(rects[i].rect, nullptr);
    // A match overwrites the earlier one and the search goes on, so the last hit in drawing order
    // wins: children over their parent, later siblings over earlier ones.
    if (PointInRect(p, r) && PointInRect(p, visible)) {
      *view = v;
      *index = i;
    }
  }
  for (auto& child : v->subviews()) FindCursorRect(child.get(), p, view, index);
}
}  // namespace

void Window::updateCursorRects(Point p, bool inWindow) {
  View* view = nullptr;
  size_t index = 0;
  if (inWindow && content_) FindCursorRect(content_.get(), p, &view, &index);
  // The guard matters because a new view may be created at the address of a freed one; the
  // pointers would then be equal although the view is another.
  const bool same = view == cursorRectView_ && index == cursorRectIndex_ && (!view || cursorRectGuard_);
  if (same) return;  // inside the same rectangle a view may set other cursors itself
  const bool wasInOne = cursorRectView_ != nullptr;
  cursorRectView_ = view;
  cursorRectGuard_ = view ? view->guard() : ObjectGuard();
  cursorRectIndex_ = index;
  // The arrow comes back only on leaving a rectangle. A pointer that was in none leaves alone
  // whatever cursor was set by other means.
  if (view) Application::shared().setCursor(view->cursorRects()[index].cursor);
  else if (wasInOne) Application::shared().setCursor(CursorKind::Arrow);
}

namespace {
// A view inside a disabled control (the parts of a composite one) takes no
// input either: unhandled events would travel up to the control.
bool TakesInput(const View* v) {
  for (; v; v = v->superview())
    if (!v->isInputEnabled()) return false;
  return true;
}
}  // namespace

// Every handler below may close and free this window: `self` is checked
// after each call before a member is touched again.
void Window::dispatchMouse(const Event& e) {
  const ObjectGuard self = guard();
  mouse_ = e.locationInWindow;
  switch (e.type) {
    case EventType::LeftMouseDown: {
      // Cleared before updateTracking, which would otherwise take the press for part of a drag and
      // skip areas without the drag option.
      mouseDownView_ = nullptr;
      toolTips_->dismiss();
      updateTracking(e, true);
      if (!self) return;
      View* hit = hitTest(e.locationInWindow);
      bool wasKey = isKeyWindow();
      if (!wasKey) makeKeyWindow();
      // A click that makes the window key is used up by that, unless the view under it accepts the
      // first mouse. `self` is tested because makeKeyWindow may move the focus and so run
      // responder code.
      if (!self || !hit || (!wasKey && !hit->acceptsFirstMouse(e))) return;
      if (!TakesInput(hit)) return;  // a disabled control swallows the click
      clickGaveFocus_ = false;
      if (hit->acceptsFirstResponder()) {
        ObjectGuard hitGuard = hit->guard();
        const Object* before = focus();
        makeFirstResponder(hit);
        if (!self || !hitGuard) return;
        clickGaveFocus_ = focus() != before;
      }
      // Set before mouseDown because the handler may run its own event loop through
      // nextEventMatchingMask, which clears it when the release arrives. Setting it afterwards
      // would leave a press that never ends.
      mouseDownView_ = hit;
      hit->mouseDown(e);
      return;
    }
    case EventType::LeftMouseDragged:
      // Goes to the view that was pressed, wherever the pointer is now. Its enabled state is
      // tested again since it may have changed after the press.
      if (mouseDownView_ && TakesInput(mouseDownView_)) mouseDownView_->mouseDragged(e);
      if (self) updateTracking(e, true);
      return;
    case EventType::LeftMouseUp: {
      // Taken out of the member first: mouseUp may remove the view, and the tracking update below
      // must no longer see a drag.
      View* target = mouseDownView_;
      mouseDownView_ = nullptr;
      if (target && TakesInput(target)) target->mouseUp(e);
      if (self) updateTracking(e, true);
      return;
    }
    case EventType::RightMouseDown: {
      toolTips_->dismiss();
      updateTracking(e, true);
      if (!self) return;
      View* hit = hitTest(e.locationInWindow);
      // A right press neither makes the window key nor moves the focus. The view is remembered so
      // the matching release goes to it even if the pointer has moved away.
      rightDownView_ = hit && TakesInput(hit) ? hit : nullptr;
      if (rightDownView_) rightDownView_->rightMouseDown(e);
      return;
    }
    case EventType::OtherMouseDown: {
      toolTips_->dismiss();
      if (View* hit = hitTest(e.locationInWindow); hit && TakesInput(hit)) hit->otherMouseDown(e);
      return;
    }
    case EventType::RightMouseUp: {
      View* target = rightDownView_;
      rightDownView_ = nullptr;
      if (target && TakesInput(target)) target->rightMouseUp(e);
      return;
    }
    case EventType::MouseMoved: {
      const bool inWindow = PointInRect(e.locationInWindow, MakeRect(0, 0, frame_.width(), frame_.height()));
      updateCursorRects(e.locationInWindow, inWindow);  // first: a view's mouseMoved may refine the cursor
      toolTips_->mouseMoved(e.locationInWindow, inWindow);
      updateTracking(e, inWindow);
      return;
    }
    case EventType::ScrollWheel: {
      toolTips_->dismiss();
      updateTracking(e, true);
      if (!self) return;
      if (View* hit = hitTest(e.locationInWindow); hit && TakesInput(hit)) hit->scrollWheel(e);
      return;
    }
    default:
      return;
  }
}

// Keys go to the first responder, past any disabled view, up to the window.
Responder* Window::keyTarget() {
  Responder* r = firstResponder_;
  while (r) {
    auto* v = dynamic_cast<View*>(r);
    // Responders that are not views have no enabled state to test and are taken as they are.
    if (!v || TakesInput(v)) return r;
    r = r->nextResponder();
  }
  return this;
}

void Window::sendEvent(const Event& e) {
  switch (e.type) {
    case EventType::KeyDown:
      toolTips_->dismiss();
      keyTarget()->keyDown(e);
      break;
    case EventType::KeyUp:
      keyTarget()->keyUp(e);
      break;
    case EventType::WindowClose:
      if (style_ & kClosableWindowMask) performClose();
      break;
    case EventType::WindowMoved:
      // Written directly, since setFrameOrigin would send the move back to the native window that
      // has just reported it.
      frame_.origin = e.locationInWindow;  // where it is now: children open over it
      break;
    case EventType::LiveResizeStart:
      liveResize_ = true;
      if (delegate_) delegate_->windowWillStartLiveResize(this);
      break;
    case EventType::LiveResizeEnd:
      liveResize_ = false;
      needsDisplay_ = true;  // before: the delegate may free the window
      if (delegate_) delegate_->windowDidEndLiveResize(this);
      break;
    case EventType::WindowResize: {
      if (!(style_ & kResizableWindowMask)) break;
      // The upper limit is raised to the minimum when the two conflict, as std::clamp needs them
      // in order. With a minimum of 400, a maximum of 300 and a request for 350, the result is
      // 400.
      Size s{std::clamp(e.size.width, minSize_.width, std::max(minSize_.width, maxSize_.width)),
             std::clamp(e.size.height, minSize_.height, std::max(minSize_.height, maxSize_.height))};
      const ObjectGuard self = guard();
      // The delegate sees the clamped size and may return another, which is not clamped to the
      // minimum and maximum again; setContentSize still applies its own limits.
      if (delegate_) s = delegate_->windowWillResizeToSize(this, s);
      if (!self) break;
      setContentSize(s);
      if (delegate_) delegate_->windowDidResize(this);
      break;
    }
    default:
      if (e.isMouse()) dispatchMouse(e);
      break;
  }
}

bool Window::performKeyEquivalent(const Event& e) {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->performKeyEquivalent(e)) return true;
  return content_ && content_->performKeyEquivalent(e);
}

bool Window::hasKeyEquivalent(const Event& e) const {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if ((*it)->hasKeyEquivalent(e)) return true;
  return content_ && content_->hasKeyEquivalent(e);
}

void Window::keyDown(const Event& e) {
  // The end of the chain: buttons' key equivalents (Return, Escape), Tab to
  // the next text field, else a beep.
  if (performKeyEquivalent(e)) return;
  // Tab with Command held does not move the focus and falls through to the beep.
  if (e.keyCode == kKeyTab && !(e.modifierFlags & kCommandKeyMask)) {
    selectNextKeyView(dynamic_cast<View*>(firstResponder_), e.modifierFlags & kShiftKeyMask);
    return;
  }
  // Tested after the key equivalents, so a button that takes Escape wins over closing the window.
  if (closesOnEscape_ && e.keyCode == kKeyEscape && (style_ & kClosableWindowMask)) {
    performClose();  // may free the window
    return;
  }
  Application::shared().beep();
}

std::optional<Event> Window::nextEventMatchingMask(EventMask mask, double untilDate) {
  const ObjectGuard self = guard();
  std::optional<Event> e = Application::shared().nextEventMatchingMask(mask, untilDate, this);
  // A control's own tracking loop took the release: nothing is pressed any more.
  if (self && e && e->isMouse()) {
    // Events fetched here go to the caller without passing through dispatchMouse, so the pointer
    // position and the pressed view are kept up to date here.
    mouse_ = e->locationInWindow;
    if (e->type == EventType::LeftMouseUp) mouseDownView_ = nullptr;
  }
  return e;
}

// Redraws everything: background, content, then overlays on top. The image is brought up to date
// even while the window is hidden; only presenting it needs a visible one.
void Window::display() {
  if (!backing_) return;
  cairo_t* cr = cairo_create(backing_);
  SetCairoColor(cr, Color::WindowBackground());
  cairo_paint(cr);
  {
    // The inner block ends the context's life before cairo_destroy releases the cairo_t it draws
    // with.
    GraphicsContext ctx(cr, cairo_image_surface_get_height(backing_), false);
    if (content_) content_->drawTree(ctx);
    for (auto& o : overlays_) o->drawTree(ctx);
  }
  cairo_destroy(cr);
  cairo_surface_flush(backing_);
  needsDisplay_ = false;
  if (native_ && visible_) native_->present(backing_);
}

// Draws the whole tree clipped to `r`, so pixels outside it stay as they were. needsDisplay_ is
// left alone, because changes elsewhere may still be waiting.
void Window::displayRect(const Rect& r) {
  if (!backing_) return;
  const double h = cairo_image_surface_get_height(backing_);
  cairo_t* cr = cairo_create(backing_);
  const double x0 = std::floor(r.minX()), x1 = std::ceil(r.maxX());
  // Flips y and rounds outwards to whole pixels so no edge is cut. In an image 200 high, y from
  // 10.5 to 30.2 becomes rows 169 to 190.
  const double y0 = std::floor(h - r.maxY()), y1 = std::ceil(h - r.minY());  // the image runs down
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  SetCairoColor(cr, Color::WindowBackground());
  cairo_paint(cr);
  {
    GraphicsContext ctx(cr, h, false);
    if (content_) content_->drawTree(ctx);
    for (auto& o : overlays_) o->drawTree(ctx);
  }
  cairo_destroy(cr);
  cairo_surface_flush(backing_);
  if (native_ && visible_) native_->present(backing_);
}

void Window::displayIfNeeded() {
  if (needsDisplay_ && visible_) display();
}

bool Window::writeSnapshotPNG(const std::string& path) {
  // Draws first, so the file shows the current state even for a window that is hidden or waiting
  // for display.
  display();
  return cairo_surface_write_to_png(backing_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Window::pushOverlay(std::unique_ptr<View> view) {
  if (!view) return;
  // Events an overlay does not handle climb to the content view, and from there to the window.
  view->setNextResponder(content_.get());
  view->setWindowRecursively(this);
  overlays_.push_back(std::move(view));
  needsDisplay_ = true;
}

// Gives ownership back to the caller, or null when `view` is not one of the overlays.
std::unique_ptr<View> Window::popOverlay(View* view) {
  auto it = std::find_if(overlays_.begin(), overlays_.end(), [view](auto& o) { return o.get() == view; });
  if (it == overlays_.end()) return nullptr;
  forgetView(view);
  std::unique_ptr<View> out = std::move(*it);
  overlays_.erase(it);
  out->setWindowRecursively(nullptr);
  needsDisplay_ = true;
  return out;
}

// Each value is checked before a setter runs, so on false the window is unchanged and *error holds
// the reason. `error` must not be null, as it is written without a test.
bool Window::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  double n[4];
  if (key == "title") {
    setTitle(value);
  } else if (key == "frame") {
    if (!ParseNumbers(value, n, 4) || n[2] < 1 || n[3] < 1) {
      *error = "frame wants x,y,width,height with sizes of at least 1";
      return false;
    }
    setFrameOrigin(Point{n[0], n[1]});
    setContentSize(Size{n[2], n[3]});
  } else if (key == "minSize" || key == "maxSize") {
    if (!ParseNumbers(value, n, 2) || n[0] < 0 || n[1] < 0) {
      *error = key + " wants width,height";
      return false;
    }
    if (key == "minSize") setMinSize(Size{n[0], n[1]});
    else setMaxSize(Size{n[0], n[1]});
  } else if (key == "style") {
    // The flags replace the whole mask instead of adding to it. "borderless" stands for no bits,
    // so alone it clears the mask, and beside other names it changes nothing.
    unsigned s = 0;
    std::string bad;
    if (!ParseFlags(value,
                    {{"titled", kTitledWindowMask}, {"closable", kClosableWindowMask},
                     {"resizable", kResizableWindowMask}, {"miniaturizable", kMiniaturizableWindowMask},
                     {"borderless", 0}},
                    &s, &bad)) {
      *error = "window style \"" + bad + "\" is not one of titled, closable, resizable, miniaturizable";
      return false;
    }
    setStyleMask(s);
  } else if (key == "level") {
    if (value != "normal" && value != "mainMenu") {
      *error = "level wants normal or mainMenu";
      return false;
    }
    setLevel(value == "mainMenu" ? WindowLevel::MainMenu : WindowLevel::Normal);
  } else if (key == "acceptsMouseMoved" || key == "closesOnEscape") {
    bool b = false;
    if (!ParseBool(value, &b)) {
      *error = key + " wants yes or no";
      return false;
    }
    if (key == "closesOnEscape") setClosesOnEscape(b);
    else setAcceptsMouseMovedEvents(b);
  } else {
    *error = "unknown window attribute \"" + key + "\"";
    return false;
  }
  return true;
}

}  // namespace ui
