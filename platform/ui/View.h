// A rectangle of a window that draws itself and takes events. Frames are in
// the superview's coordinates, y up; a view owns its subviews.
#ifndef TESSERLACE_PLATFORM_UI_VIEW_H
#define TESSERLACE_PLATFORM_UI_VIEW_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Cursor.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TrackingArea.h"

namespace ui {

class Window;

enum AutoresizingMask : unsigned {
  kViewNotSizable = 0,
  kViewMinXMargin = 1,
  kViewWidthSizable = 2,
  kViewMaxXMargin = 4,
  kViewMinYMargin = 8,
  kViewHeightSizable = 16,
  kViewMaxYMargin = 32,
};

class View : public Responder {
 public:
  explicit View(Rect frame);
  ~View() override;

  const Rect& frame() const { return frame_; }
  Rect bounds() const { return Rect{boundsOrigin_, frame_.size}; }
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  void setFrameSize(Size size);
  void setBoundsOrigin(Point origin);

  View* superview() const { return superview_; }
  Window* window() const { return window_; }
  const std::vector<std::unique_ptr<View>>& subviews() const { return subviews_; }
  // Adds on top of the other subviews; returns the view.
  View* addSubview(std::unique_ptr<View> view);
  template <class T>
  T* add(std::unique_ptr<T> view) {
    T* raw = view.get();
    addSubview(std::move(view));
    return raw;
  }
  // Hands the view back to the caller (who may drop it), detached.
  std::unique_ptr<View> removeFromSuperview();
  bool isDescendantOf(const View* other) const;

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;

  virtual int tag() const { return tag_; }
  virtual void setTag(int tag) { tag_ = tag; }
  View* viewWithTag(int tag);

  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }

  // Drawing: `dirty` is in the view's own coordinates.
  virtual void drawRect(GraphicsContext& context, const Rect& dirty) {}
  virtual bool isOpaque() const { return false; }
  void setNeedsDisplay(bool flag = true);
  void setNeedsDisplayInRect(const Rect& r);
  // Draws the view's area of the window now and shows it; the rest of the
  // window stays as it is on screen (what waits for display still waits).
  void display();
  bool inLiveResize() const;

  Point convertPointFromView(Point p, const View* from) const;  // null: window coordinates
  Point convertPointToView(Point p, const View* to) const;
  Rect convertRectToView(const Rect& r, const View* to) const;
  Rect convertRectFromView(const Rect& r, const View* from) const;

  // The deepest visible view under `p` (in the superview's coordinates).
  virtual View* hitTest(Point p);
  // False while the view is a disabled control: the window then gives it,
  // and every view inside it, no press, release, drag, right click, scroll,
  // key or key equivalent (clicks on it are swallowed, keys go on up the
  // responder chain). Controls answer their enabled state; a custom control
  // with its own enabled flag overrides this so it never sees input while
  // disabled.
  virtual bool isInputEnabled() const { return true; }
  virtual bool acceptsFirstMouse(const Event& e) { return false; }
  // Tab and Shift-Tab stop at it (the window's text fields).
  virtual bool canBecomeKeyView() { return false; }

  void addTrackingArea(std::unique_ptr<TrackingArea> area);
  TrackingArea* addTrackingArea(Rect rect, unsigned options, Responder* owner);
  void removeTrackingArea(TrackingArea* area);
  const std::vector<std::unique_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
  // Called whenever the view's size changes (a resize of the window reaches
  // every autoresized view), so areas of a fixed rectangle can be remade.
  virtual void updateTrackingAreas() {}

  // Cursor rectangles, in the view's coordinates: while the mouse is inside
  // one, the window shows its cursor. The window asks for them again (through
  // resetCursorRects) after the view's frame changes or they are invalidated.
  struct CursorRect {
    Rect rect;
    CursorKind cursor;
  };
  virtual void resetCursorRects() {}
  void addCursorRect(const Rect& r, const Cursor& cursor) { cursorRects_.push_back({r, cursor.kind()}); }
  void discardCursorRects() { cursorRects_.clear(); }
  void invalidateCursorRects() { cursorRectsValid_ = false; }
  // Up-to-date rectangles (asks the view for them when they are stale).
  const std::vector<CursorRect>& cursorRects();

  void setToolTip(const std::string& tip) { toolTip_ = tip; }
  const std::string& toolTip() const { return toolTip_; }
  void removeAllToolTips() { toolTip_.clear(); }

  // Key equivalents go to every visible subview until one takes it.
  bool performKeyEquivalent(const Event& e) override;
  // Whether performKeyEquivalent would take `e` (nothing is done).
  virtual bool hasKeyEquivalent(const Event& e) const;

  // Window layouts: one attribute of the view's layout line. Unknown keys are
  // an error (false, with the reason).
  virtual bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error);

  virtual void viewDidMoveToWindow() {}
  virtual void resizeSubviewsWithOldSize(Size oldSize);

  // The window draws the tree through this.
  void drawTree(GraphicsContext& context);

 protected:
  void setWindowRecursively(Window* window);

 private:
  friend class Window;
  Rect frame_;
  Point boundsOrigin_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::unique_ptr<View>> subviews_;
  std::vector<std::unique_ptr<TrackingArea>> trackingAreas_;
  std::vector<CursorRect> cursorRects_;
  bool cursorRectsValid_ = false;
  bool hidden_ = false;
  int tag_ = 0;
  unsigned autoresizing_ = kViewNotSizable;
  std::string toolTip_;
};

// Parses "x,y,w,h" (and "w,h", "x,y" into the first components).
bool ParseNumbers(const std::string& text, double* out, size_t count);
bool ParseBool(const std::string& text, bool* out);
// "a|b|c" against the named bits; the first unknown name goes to *bad.
bool ParseFlags(const std::string& text, std::initializer_list<std::pair<const char*, unsigned>> names,
                unsigned* out, std::string* bad);

}  // namespace ui

#endif
