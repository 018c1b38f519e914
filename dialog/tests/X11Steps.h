// A user's gestures inside the dialog's modal loops on the X server: one
// step a tick of a repeating timer (which fires inside every modal and
// tracking loop), each wait holding until its condition or its deadline, so
// the server's events for one step are taken before the next. A step never
// runs a modal loop itself: it sends input, and the windows answer it.
#ifndef TESSERLACE_DIALOG_TESTS_X11STEPS_H
#define TESSERLACE_DIALOG_TESTS_X11STEPS_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/FakeXInput.h"

namespace dialogtest {

class X11Steps {
 public:
  X11Steps& then(std::function<void()> act) {
    steps_.push_back(Step{"", std::move(act), nullptr, 0, nullptr});
    return *this;
  }
  // Holds until `done`; past `timeout` seconds the test fails with `what`,
  // and from then on every tick runs `onTimeout` (which ends the innermost
  // modal loop, until none is left) instead of the rest.
  // `seen` (optional) tells what there was instead.
  X11Steps& waitFor(std::string what, std::function<bool()> done, double timeout = 15,
                    std::function<std::string()> seen = nullptr) {
    steps_.push_back(Step{std::move(what), nullptr, std::move(done), timeout, std::move(seen)});
    return *this;
  }

  void start(std::function<void()> onTimeout) {
    onTimeout_ = std::move(onTimeout);
    timer_ = ui::Timer::scheduledTimer(0.02, true, [this](ui::Timer&) { tick(); });
  }
  void stop() {
    if (timer_) timer_->invalidate();
  }
  bool finished() const { return next_ >= steps_.size(); }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  struct Step {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
    double timeout;
    std::function<std::string()> seen;
  };
  void tick() {
    if (timedOut_) {
      if (onTimeout_) onTimeout_();
      return;
    }
    if (finished()) return;
    Step& s = steps_[next_];
    const double now = ui::Application::shared().now();
    if (s.act) {
      ++next_;
      s.act();
      started_ = -1;
      return;
    }
    if (started_ < 0) started_ = now;
    if (s.done()) {
      ++next_;
      started_ = -1;
      return;
    }
    if (now - started_ > s.timeout) {
      failures_.push_back("timed out waiting for " + s.what + (s.seen ? " (there was: " + s.seen() + ")" : ""));
      next_ = steps_.size();
      timedOut_ = true;
    }
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  double started_ = -1;
  bool timedOut_ = false;
  std::vector<std::string> failures_;
  std::function<void()> onTimeout_;
  std::shared_ptr<ui::Timer> timer_;
};

// The point of a view (its middle without `local`) on the root window, y down.
inline bool RootPoint(const ui::View* v, int* x, int* y, const ui::Point* local = nullptr) {
  ui::Window* w = v ? v->window() : nullptr;
  unsigned long xid = 0;
  int rootX = 0, rootY = 0;
  if (!w || !ui::X11WindowGeometry(*w, &xid, &rootX, &rootY)) return false;
  const ui::Point at = local ? *local : ui::Point{v->bounds().midX(), v->bounds().midY()};
  const ui::Point p = v->convertPointToView(at, nullptr);
  *x = rootX + static_cast<int>(p.x);
  *y = rootY + static_cast<int>(w->contentSize().height - p.y);
  return true;
}

inline bool ClickView(FakeXInput& input, const ui::View* v) {
  int x = 0, y = 0;
  if (!RootPoint(v, &x, &y)) return false;
  input.click(x, y);
  return true;
}

// A point of the root window (y down) in the window's content (y up).
inline ui::Point WindowPointOf(const ui::Window* w, int x, int y) {
  unsigned long xid = 0;
  int rootX = 0, rootY = 0;
  if (!w || !ui::X11WindowGeometry(*w, &xid, &rootX, &rootY)) return ui::Point{-1e9, -1e9};
  return ui::Point{static_cast<double>(x - rootX), w->contentSize().height - (y - rootY)};
}

// The X window of a layer window (0 when it has none on the server).
inline unsigned long XidOf(const ui::Window* w) {
  unsigned long xid = 0;
  int x = 0, y = 0;
  return w && ui::X11WindowGeometry(*w, &xid, &x, &y) ? xid : 0;
}

// The window is on the server, drawn and has the keyboard (a window manager
// has placed it by then).
inline bool UpWithKeyboard(FakeXInput& input, const ui::Window* w) {
  const unsigned long xid = XidOf(w);
  return xid && w->isVisible() && !w->viewsNeedDisplay() && ui::X11ScreenshotPNG(*w, "/dev/null") && input.hasFocus(xid);
}

}  // namespace dialogtest

#endif
