/*
 * Implements the view tree: a view owns its subviews, points back to its superview and shares one
 * window pointer with its whole subtree. Changes to geometry or visibility mark the window for
 * redrawing, and drawTree later paints from parent to child, in list order. hitTest walks the same
 * list backwards, so what is painted last is hit first. Points convert between views by way of
 * window coordinates. The window is told through forgetView before a view is hidden, removed or
 * destroyed. The parsers at the end turn layout text into values for setLayoutAttribute.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/ui/Window.h"

namespace ui {

View::View(Rect frame) : frame_(frame) {}

// A view taken out with removeFromSuperview has no window any more, so this does nothing for it.
// Subviews destroyed along with their parent still have theirs and report themselves one by one.
View::~View() {
  if (window_) window_->forgetView(this);
}

void View::setFrame(const Rect& frame) {
  const Rect old = frame_;
  // Stored before the subviews are resized, because resizeSubviewsWithOldSize reads the new size
  // from frame_. A mere move leaves the subviews' frames alone, as those are relative to this
  // view.
  frame_ = frame;
  if (!(old.size == frame.size)) {
    resizeSubviewsWithOldSize(old.size);
    updateTrackingAreas();
  }
  if (!(old == frame)) invalidateCursorRects();
  setNeedsDisplay();
}

const std::vector<View::CursorRect>& View::cursorRects() {
  if (!cursorRectsValid_) {
    cursorRectsValid_ = true;  // first: resetCursorRects may ask for them
    discardCursorRects();
    resetCursorRects();
  }
  return cursorRects_;
}

void View::setFrameOrigin(Point origin) { setFrame(Rect{origin, frame_.size}); }
void View::setFrameSize(Size size) { setFrame(Rect{frame_.origin, size}); }

void View::setBoundsOrigin(Point origin) {
  boundsOrigin_ = origin;
  invalidateCursorRects();
  setNeedsDisplay();
}

// Reached from setFrame on a change of size; the setFrame on each child carries the change on down
// the tree.
void View::resizeSubviewsWithOldSize(Size oldSize) {
  const double dw = frame_.size.width - oldSize.width, dh = frame_.size.height - oldSize.height;
  for (auto& child : subviews_) {
    unsigned m = child->autoresizing_;
    if (m == kViewNotSizable) continue;
    Rect f = child->frame_;
    // The growth is shared among the flexible parts of each axis.
    auto share = [](double delta, bool a, bool b, bool c, double* pa, double* pb) {
      // The far margin `c` counts as a sharer but gets no output, since it follows from the other
      // two. If the parent grows by 30 and a child has minX, width and maxX flexible, x moves by
      // 10, the width grows by 10 and 10 is left on the right. With no flexible part the axis
      // stays as it is.
      int n = (a ? 1 : 0) + (b ? 1 : 0) + (c ? 1 : 0);
      if (n == 0) return;
      double part = delta / n;
      if (a) *pa += part;
      if (b) *pb += part;
    };
    double dx = 0, dwChild = 0, dy = 0, dhChild = 0;
    share(dw, m & kViewMinXMargin, m & kViewWidthSizable, m & kViewMaxXMargin, &dx, &dwChild);
    share(dh, m & kViewMinYMargin, m & kViewHeightSizable, m & kViewMaxYMargin, &dy, &dhChild);
    f.origin.x += dx;
    f.origin.y += dy;
    f.size.width = std::max(0.0, f.size.width + dwChild);
    f.size.height = std::max(0.0, f.size.height + dhChild);
    child->setFrame(f);
  }
}

// Takes ownership and returns the plain pointer, or null if the view was refused. The new view
// goes on top of its siblings.
View* View::addSubview(std::unique_ptr<View> view) {
  if (!view) return nullptr;
  if (view->superview_) return nullptr;  // already owned elsewhere
  View* raw = view.get();
  raw->superview_ = this;
  raw->setNextResponder(this);
  subviews_.push_back(std::move(view));
  // Comes after the links are set, so viewDidMoveToWindow finds the view already in its place in
  // the tree.
  raw->setWindowRecursively(window_);
  setNeedsDisplay();
  return raw;
}

// Hands ownership to the caller; dropping the result destroys the view. Null means it had no
// superview.
std::unique_ptr<View> View::removeFromSuperview() {
  if (!superview_) return nullptr;
  // Must come while window_ is still set; setWindowRecursively clears it below.
  if (window_) window_->forgetView(this);
  auto& siblings = superview_->subviews_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
  // Moved out before the erase, which would otherwise destroy this view in the middle of its own
  // method.
  std::unique_ptr<View> self = std::move(*it);
  siblings.erase(it);
  superview_->setNeedsDisplay();
  superview_ = nullptr;
  setNextResponder(nullptr);
  setWindowRecursively(nullptr);
  return self;
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View* other) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == other) return true;
  return false;
}

void View::setWindowRecursively(Window* window) {
  bool changed = window_ != window;
  window_ = window;
  // Children go first, so by the time a view gets viewDidMoveToWindow its whole subtree has the
  // new window.
  for (auto& child : subviews_) child->setWindowRecursively(window);
  if (changed) viewDidMoveToWindow();
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  if (hidden && window_) window_->forgetView(this);
  hidden_ = hidden;
  if (superview_) superview_->setNeedsDisplay();
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

// Searches depth first, starting with this view; among duplicate tags the first one met wins.
View* View::viewWithTag(int tag) {
  if (this->tag() == tag) return this;
  for (auto& child : subviews_)
    if (View* v = child->viewWithTag(tag)) return v;
  return nullptr;
}

void View::setNeedsDisplay(bool flag) {
  if (flag && window_) window_->setViewsNeedDisplay(true);
}

// The rectangle is ignored: redrawing is marked for the window as a whole.
void View::setNeedsDisplayInRect(const Rect& r) { setNeedsDisplay(true); }

void View::display() {
  if (!window_ || isHiddenOrHasHiddenAncestor()) return;
  // A window not on screen is drawn whole when it is shown: drawing it on
  // every setter while a dialog is being set up is wasted.
  if (!window_->isVisible()) {
    window_->setViewsNeedDisplay(true);
    return;
  }
  window_->displayRect(convertRectToView(bounds(), nullptr));
}

bool View::inLiveResize() const { return window_ && window_->inLiveResize(); }

namespace {
// Each level adds its frame origin and takes off its bounds origin. In a top view with frame
// origin (10,20) and bounds origin (0,50), the point (5,60) becomes (15,30).
Point ToWindow(const View* v, Point p) {
  for (; v; v = v->superview()) {
    p.x += v->frame().origin.x - v->bounds().origin.x;
    p.y += v->frame().origin.y - v->bounds().origin.y;
  }
  return p;
}
// Views are only shifted, not scaled or turned, so subtracting where the view's (0,0) lands undoes
// ToWindow. This is also why the rectangle conversions keep the size.
Point FromWindow(const View* v, Point p) {
  Point offset = ToWindow(v, Point{0, 0});
  return Point{p.x - offset.x, p.y - offset.y};
}
}  // namespace

// A null `from` stands for window coordinates, as a null `to` does in convertPointToView.
Point View::convertPointFromView(Point p, const View* from) const {
  return FromWindow(this, from ? ToWindow(from, p) : p);
}

Point View::convertPointToView(Point p, const View* to) const {
  Point w = ToWindow(this, p);
  return to ? FromWindow(to, w) : w;
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
  return Rect{convertPointToView(r.origin, to), r.size};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
  return Rect{convertPointFromView(r.origin, from), r.size};
}

// `p` is in the superview's coordinates, like frame_. A subview's part that sticks out of this
// frame cannot be hit, which matches the clipping in drawTree.
View* View::hitTest(Point p) {
  if (hidden_ || !PointInRect(p, frame_)) return nullptr;
  Point local{p.x - frame_.origin.x + boundsOrigin_.x, p.y - frame_.origin.y + boundsOrigin_.y};
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

void View::addTrackingArea(std::unique_ptr<TrackingArea> area) {
  if (area) trackingAreas_.push_back(std::move(area));
}

// The view owns the area; the returned pointer serves as the handle for removeTrackingArea, which
// destroys it.
TrackingArea* View::addTrackingArea(Rect rect, unsigned options, Responder* owner) {
  auto area = std::make_unique<TrackingArea>(rect, options, owner);
  TrackingArea* raw = area.get();
  addTrackingArea(std::move(area));
  return raw;
}

void View::removeTrackingArea(TrackingArea* area) {
  trackingAreas_.erase(std::remove_if(trackingAreas_.begin(), trackingAreas_.end(),
                                      [area](const auto& a) { return a.get() == area; }),
                       trackingAreas_.end());
}

// Asks the subviews in order until one takes the key. A hidden or disabled view cuts off its whole
// subtree; hasKeyEquivalent applies the same test and must stay in step.
bool View::performKeyEquivalent(const Event& e) {
  if (hidden_ || !isInputEnabled()) return false;
  for (auto& child : subviews_)
    if (child->performKeyEquivalent(e)) return true;
  return false;
}

bool View::hasKeyEquivalent(const Event& e) const {
  if (hidden_ || !isInputEnabled()) return false;
  for (auto& child : subviews_)
    if (child->hasKeyEquivalent(e)) return true;
  return false;
}

void View::drawTree(GraphicsContext& context) {
  if (hidden_) return;
  context.saveGraphicsState();
  context.translate(frame_.origin.x, frame_.origin.y);
  // Clipped before the shift by the bounds origin, so the rectangle is the frame itself, however
  // far the content is scrolled.
  context.clipToRect(MakeRect(0, 0, frame_.size.width, frame_.size.height));
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(context.cairo(), &x1, &y1, &x2, &y2);
  if (x2 <= x1 || y2 <= y1) {  // outside what is being drawn: the subtree is skipped
    context.restoreGraphicsState();
    return;
  }
  context.translate(-boundsOrigin_.x, -boundsOrigin_.y);
  drawRect(context, bounds());
  for (auto& child : subviews_) child->drawTree(context);
  context.restoreGraphicsState();
}

// Reads exactly `count` finite numbers separated by commas, with spaces allowed around them: for
// two, "1, 2" passes while "1" and "1,2,3" fail. After a failure `out` may hold the numbers read
// so far.
bool ParseNumbers(const std::string& text, double* out, size_t count) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (size_t i = 0; i < count; ++i) {
    while (p < end && *p == ' ') ++p;
    // from_chars does not accept a leading plus sign. It does accept "inf" and "nan", hence the
    // isfinite test below.
    if (p < end && *p == '+') ++p;
    auto [next, ec] = std::from_chars(p, end, out[i]);
    if (ec != std::errc() || !std::isfinite(out[i])) return false;
    p = next;
    while (p < end && *p == ' ') ++p;
    if (i + 1 < count) {
      if (p >= end || *p != ',') return false;
      ++p;
    }
  }
  return p == end;
}

// Combines names joined by '|' into one mask. Parts must match exactly, without spaces, and an
// empty part is unknown too, so "minX|" fails with an empty `bad`. `out` may be partly filled by
// then.
bool ParseFlags(const std::string& text, std::initializer_list<std::pair<const char*, unsigned>> names,
                unsigned* out, std::string* bad) {
  *out = 0;
  size_t pos = 0;
  for (;;) {
    size_t bar = text.find('|', pos);
    std::string part = text.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
    bool known = false;
    for (const auto& [name, bit] : names)
      if (part == name) {
        *out |= bit;
        known = true;
      }
    if (!known) {
      *bad = part;
      return false;
    }
    if (bar == std::string::npos) return true;
    pos = bar + 1;
  }
}

// Matches the lower-case words exactly and leaves `out` alone on failure.
bool ParseBool(const std::string& text, bool* out) {
  if (text == "yes" || text == "true" || text == "1") *out = true;
  else if (text == "no" || text == "false" || text == "0") *out = false;
  else return false;
  return true;
}

// Values are checked before a setter runs, so a rejected one leaves the view unchanged. On failure
// `error` is written, so it must not be null.
bool View::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  double n[4];
  bool b = false;
  if (key == "frame") {
    if (!ParseNumbers(value, n, 4) || n[2] < 0 || n[3] < 0) {
      *error = "frame wants x,y,width,height with non-negative sizes";
      return false;
    }
    setFrame(MakeRect(n[0], n[1], n[2], n[3]));
  } else if (key == "tag") {
    // "3.0" passes as 3 and "3.5" fails. The range test comes before the cast, which is undefined
    // for values an int cannot hold.
    if (!ParseNumbers(value, n, 1) || n[0] != std::floor(n[0]) || std::fabs(n[0]) > 2147483647.0) {
      *error = "tag wants an integer";
      return false;
    }
    setTag(static_cast<int>(n[0]));
  } else if (key == "hidden") {
    if (!ParseBool(value, &b)) {
      *error = "hidden wants yes or no";
      return false;
    }
    setHidden(b);
  } else if (key == "toolTip") {
    setToolTip(value);
  } else if (key == "autoresizing") {
    unsigned mask = 0;
    std::string bad;
    if (!ParseFlags(value,
                    {{"minX", kViewMinXMargin}, {"width", kViewWidthSizable}, {"maxX", kViewMaxXMargin},
                     {"minY", kViewMinYMargin}, {"height", kViewHeightSizable}, {"maxY", kViewMaxYMargin},
                     {"none", 0}},
                    &mask, &bad)) {
      *error = "autoresizing flag \"" + bad + "\" is not one of minX, width, maxX, minY, height, maxY";
      return false;
    }
    setAutoresizingMask(mask);
  } else {
    *error = "unknown attribute \"" + key + "\"";
    return false;
  }
  return true;
}

}  // namespace ui
