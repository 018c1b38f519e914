// Gestures on a window of the X server that wait for the events themselves,
// never for a while: a window up and taking input, a drag, the timers done.
#ifndef TESSERLACE_PLATFORM_UI_TESTS_X11GESTURES_H
#define TESSERLACE_PLATFORM_UI_TESTS_X11GESTURES_H

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/FakeXInput.h"

namespace ui {

// Shows the window and waits until it is drawn and has the keyboard (a
// window manager has placed it by then); its content's corner on the root.
inline bool ShowForInput(Window& win, FakeXInput& input, int* rootX, int* rootY) {
  win.makeKeyAndOrderFront();
  unsigned long xid = 0;
  return Application::shared().runUntil(
      [&] {
        return X11WindowGeometry(win, &xid, rootX, rootY) && X11ScreenshotPNG(win, "/dev/null") &&
               input.hasFocus(xid);
      },
      10);
}

// Presses the left button at the first point (root window, y down), moves
// through the others and releases. The moves go once `pressed` says the
// press has reached the window: a window manager holds the pointer while it
// looks at a press (to focus the window), and moves sent meanwhile arrive
// all at the last place.
inline bool DragThrough(FakeXInput& input, const std::vector<std::pair<int, int>>& points,
                        const std::function<bool()>& pressed) {
  if (points.empty()) return false;
  input.move(points[0].first, points[0].second);
  input.button(true);
  input.flush();
  bool sent = false;
  auto mover = Timer::scheduledTimer(0.01, true, [&](Timer& t) {
    if (!pressed()) return;
    t.invalidate();
    for (size_t i = 1; i < points.size(); ++i) input.move(points[i].first, points[i].second);
    input.button(false);
    input.flush();
    sent = true;
  });
  const bool done = Application::shared().runUntil([&] { return sent; }, 10);
  mover->invalidate();
  return done;
}

// Every timer has fired (or gone): nothing more is on its way.
inline bool RunUntilTimersDone(double timeout = 10) {
  Application& app = Application::shared();
  return app.runUntil([&] { return app.runLoop().count() == 0; }, timeout);
}

}  // namespace ui

#endif
