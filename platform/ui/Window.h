// A window: a content view, a delegate, the key and first-responder state,
// event dispatch to its views, and a backing image it draws into.
#ifndef TESSERLACE_PLATFORM_UI_WINDOW_H
#define TESSERLACE_PLATFORM_UI_WINDOW_H

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Cursor.h"
#include "platform/ui/Image.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/View.h"

namespace ui {

class TextView;
using FieldEditor = TextView;
class TextField;
class Window;

enum WindowStyle : unsigned {
  kBorderlessWindowMask = 0,
  kTitledWindowMask = 1,
  kClosableWindowMask = 2,
  kMiniaturizableWindowMask = 4,
  kResizableWindowMask = 8,
};

// Where a window stands among the others: as any, or as the menu bar (a
// strip along the screen's edge that the window manager neither frames nor
// closes).
enum class WindowLevel { Normal, MainMenu };

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual bool windowShouldClose(Window* window) { return true; }
  virtual void windowWillClose(Window* window) {}
  virtual Size windowWillResizeToSize(Window* window, Size proposed) { return proposed; }
  virtual void windowDidResize(Window* window) {}
  virtual void windowWillStartLiveResize(Window* window) {}
  virtual void windowDidEndLiveResize(Window* window) {}
  virtual void windowDidBecomeKey(Window* window) {}
  virtual void windowDidBecomeMain(Window* window) {}
  virtual void windowDidResignKey(Window* window) {}
};

// What a back end does for one window.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void show() {}
  virtual void hide() {}
  virtual void setTitle(const std::string& title) {}
  virtual void resize(Size contentSize) {}
  virtual void moveTo(Point screenOrigin) {}
  // The window's image changed: put it on screen.
  virtual void present(cairo_surface_t* image) {}
  virtual void setCursor(CursorKind kind) {}
  // The window takes the keyboard (once it is on screen).
  virtual void makeKey() {}
  // Shown over `owner` (a dialog over its window); null: over nothing.
  virtual void setTransientFor(const Window* owner) {}
  // The window's style, minimum or maximum size or level changed.
  virtual void limitsChanged() {}
  // A modal session runs for the window (or no longer does).
  virtual void setModal(bool modal) {}
};

// A window may be closed and freed by any handler it calls (an action, a
// timer, a nested modal loop): its dispatch checks its own guard after each
// call and touches nothing once the window is gone.
class Window : public Responder {
 public:
  // `contentRect` is in screen coordinates (y up).
  explicit Window(Rect contentRect, unsigned styleMask = kTitledWindowMask | kClosableWindowMask);
  ~Window() override;

  unsigned styleMask() const { return style_; }
  // The window manager's limits (size hints, close box) follow every change.
  void setStyleMask(unsigned style);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  int windowNumber() const { return number_; }

  Rect frame() const { return frame_; }
  Size contentSize() const { return frame_.size; }
  void setFrameOrigin(Point origin);
  void setContentSize(Size size);
  void center();
  // Over the middle of `other`, kept on the screen.
  void centerOver(const Window& other);
  Size minSize() const { return minSize_; }
  void setMinSize(Size s);
  Size maxSize() const { return maxSize_; }
  void setMaxSize(Size s);
  WindowLevel level() const { return level_; }
  void setLevel(WindowLevel level);

  View* contentView() const { return content_.get(); }
  void setContentView(std::unique_ptr<View> view);

  WindowDelegate* delegate() const { return delegate_; }
  void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

  Responder* firstResponder() const { return firstResponder_; }
  // Asks the current first responder to resign; an editable text field starts
  // editing in the window's field editor, which then is the first responder.
  bool makeFirstResponder(Responder* responder);
  View* initialFirstResponder() const { return initialFirstResponder_; }
  void setInitialFirstResponder(View* v) { initialFirstResponder_ = v; }
  // Moves keyboard focus to the next (or previous) view that takes it.
  void selectNextKeyView(View* from, bool backwards);
  FieldEditor* fieldEditor();
  // Ends editing of `field` without asking anyone (the editor is detached).
  void endEditingFor(TextField* field);

  bool isVisible() const { return visible_; }
  bool isKeyWindow() const;
  void makeKeyAndOrderFront();
  void makeKeyWindow();
  void orderFront();
  void orderOut();
  // The close box: asks the delegate, tells it, orders out.
  void performClose();
  void close();

  // Escape that no button takes closes the window as its close box does
  // (an information panel with one Close button).
  bool closesOnEscape() const { return closesOnEscape_; }
  void setClosesOnEscape(bool on) { closesOnEscape_ = on; }

  bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
  void setAcceptsMouseMovedEvents(bool on) { acceptsMouseMoved_ = on; }

  virtual void sendEvent(const Event& e);
  bool performKeyEquivalent(const Event& e) override;
  bool hasKeyEquivalent(const Event& e) const;
  void keyDown(const Event& e) override;
  // Waits for the next event of `mask` for this window (others stay queued),
  // firing timers meanwhile. Nothing when `untilDate` passes or no input can
  // come any more (a script that has run out).
  std::optional<Event> nextEventMatchingMask(EventMask mask, double untilDate = kDistantFuture);
  Point mouseLocationOutsideOfEventStream() const { return mouse_; }
  // The left press being handled moved the keyboard focus to the view it hit.
  bool mouseDownGaveFocus() const { return clickGaveFocus_; }

  bool inLiveResize() const { return liveResize_; }

  void setViewsNeedDisplay(bool flag) { needsDisplay_ = needsDisplay_ || flag; }
  bool viewsNeedDisplay() const { return needsDisplay_; }
  void display();
  // Redraws only `windowRect` (content coordinates) and shows it.
  void displayRect(const Rect& windowRect);
  void displayIfNeeded();
  cairo_surface_t* backing() const { return backing_; }
  // The window as drawn now, saved as a PNG.
  bool writeSnapshotPNG(const std::string& path);

  // The tool tip shown now (empty when none) and its box.
  const std::string& shownToolTip() const { return toolTips_->shownText(); }
  View* toolTipBox() const { return toolTips_->box(); }
  // The view's cursor rectangles are asked for again at the next mouse move.
  void invalidateCursorRectsForView(View* view);

  // Views drawn above the content and hit first (pop-up menus).
  void pushOverlay(std::unique_ptr<View> view);
  std::unique_ptr<View> popOverlay(View* view);

  NativeWindow* native() const { return native_.get(); }
  View* hitTest(Point windowPoint) const;
  // A view is going away or leaving the window: drop every pointer to it.
  void forgetView(View* view);

  // Window layouts: one attribute of the window's line.
  virtual bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error);

 private:
  void show(bool draw);
  friend class Application;
  void updateTracking(const Event& cause, bool inWindow);
  void collectAreas(View* v, std::vector<std::pair<View*, TrackingArea*>>* out) const;
  void dispatchMouse(const Event& e);
  Responder* keyTarget();
  // What has the keyboard: the field being edited, or the first responder.
  const Object* focus() const;
  // Shows the cursor of the cursor rectangle under `p` when the mouse has
  // come into another one (or the arrow when it has left them all).
  void updateCursorRects(Point p, bool inWindow);
  void resizeBacking();

  unsigned style_;
  std::string title_;
  int number_;
  Rect frame_;
  Size minSize_;
  Size maxSize_{kMaxImageSide, kMaxImageSide};
  WindowLevel level_ = WindowLevel::Normal;
  std::unique_ptr<View> content_;
  std::vector<std::unique_ptr<View>> overlays_;
  std::unique_ptr<FieldEditor> fieldEditor_;
  WindowDelegate* delegate_ = nullptr;
  Responder* firstResponder_ = nullptr;
  View* initialFirstResponder_ = nullptr;
  View* mouseDownView_ = nullptr;
  View* rightDownView_ = nullptr;
  bool visible_ = false;
  bool acceptsMouseMoved_ = false;
  bool closesOnEscape_ = false;
  bool liveResize_ = false;
  bool needsDisplay_ = true;
  bool clickGaveFocus_ = false;
  Point mouse_{-1e9, -1e9};
  cairo_surface_t* backing_ = nullptr;
  std::unique_ptr<NativeWindow> native_;
  std::unique_ptr<ToolTips> toolTips_ = std::make_unique<ToolTips>(*this);
  // The cursor rectangle the mouse is in: its view and index.
  const View* cursorRectView_ = nullptr;
  ObjectGuard cursorRectGuard_;
  size_t cursorRectIndex_ = 0;
};

}  // namespace ui

#endif
