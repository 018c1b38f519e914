// Tool tips: a view's tip shows in a small box near the mouse after it has
// rested over the view for a moment, and goes on a press, a key or a move to
// another view.
#ifndef TESSERLACE_PLATFORM_UI_TOOLTIP_H
#define TESSERLACE_PLATFORM_UI_TOOLTIP_H

#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"
#include "platform/ui/Timer.h"

namespace ui {

class View;
class Window;

class ToolTips {
 public:
  static constexpr double kDelay = 0.75;  // seconds of hover before a tip shows

  explicit ToolTips(Window& window) : window_(window) {}
  ~ToolTips();
  ToolTips(const ToolTips&) = delete;
  ToolTips& operator=(const ToolTips&) = delete;

  // The mouse moved (no button down): starts the hover over a new view.
  void mouseMoved(Point windowPoint, bool inWindow);
  // A press, key or scroll: the tip goes and stays away until the mouse
  // reaches another view.
  void dismiss();
  // `view` is leaving the window.
  void forgetView(const View* view);

  // The text shown now, empty when none; the box drawn over the content.
  const std::string& shownText() const { return shown_; }
  View* box() const { return box_; }

 private:
  void show();
  void hide();
  void cancelTimer();

  Window& window_;
  View* hovered_ = nullptr;
  ObjectGuard hoveredGuard_;
  Point at_;
  std::shared_ptr<Timer> timer_;
  View* box_ = nullptr;  // an overlay of the window while shown
  std::string shown_;
};

}  // namespace ui

#endif
