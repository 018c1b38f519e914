// The angle dial in a real X window, turned once round past 12 o'clock with
// the X server's own input (XTEST). Skipped without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialog/BlickGeometry.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/tests/ActionLog.h"
#include "platform/ui/tests/FakeXInput.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/X11Gestures.h"
#include "platform/ui/tests/X11Session.h"

using namespace ui;

namespace {

TEST(RotorX11, ARealDragRoundTheTopAddsATurnAndSendsOnce) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  FakeXInput input;
  if (!input.usable()) GTEST_SKIP() << "the X server has no XTEST";
  Application& app = Application::shared();
  {
    Window win(MakeRect(140, 380, 200, 200));
    win.setTitle("Tesserlace dial");
    auto* dial = win.contentView()->add(std::make_unique<MyRotorGVP>(MakeRect(30, 30, 140, 140)));
    dial->SetDrawBorder(0);
    dial->SetBackgroundColor(213, 213, 213);
    ActionLog log([](Object* s) { return static_cast<MyRotorGVP*>(s)->iValue(); });
    dial->setTarget(&log);
    dial->setAction("act:");
    dial->SetValue(300);
    int rootX = 0, rootY = 0;
    ASSERT_TRUE(ShowForInput(win, input, &rootX, &rootY));

    // The root-window point (y down) at `degrees` clockwise from the top.
    auto at = [&](double degrees) {
      const double t = degrees * kBlickPi / 180;
      Point p = dial->convertPointToView(Point{70 + 55 * std::sin(t), 70 + 55 * std::cos(t)}, nullptr);
      return std::pair<int, int>{rootX + static_cast<int>(p.x), rootY + static_cast<int>(win.contentSize().height - p.y)};
    };
    std::vector<std::pair<int, int>> path;
    for (double a = 300; a <= 400; a += 10) path.push_back(at(a));  // over 12 o'clock to 40
    ASSERT_TRUE(DragThrough(input, path, [&] { return dial->isScrolled() != 0; }));
    // The action comes from a timer.
    app.runUntil([&] { return log.count() > 0; }, 5);
    ASSERT_EQ(log.count(), 1u);
    EXPECT_NEAR(log.entries[0].value, 400, 1.5);
    EXPECT_EQ(dial->turns(), 1);
    EXPECT_EQ(dial->iText()->stringValue(), MyRotorGVP::StringValue(dial->iValue()));
    EXPECT_TRUE(RunUntilTimersDone());
    EXPECT_EQ(log.count(), 1u);  // one finished gesture, one action
    const std::string shot = std::string(TESSERLACE_ARTIFACTS_DIR) + "/x11_rotor.png";
    ASSERT_TRUE(X11ScreenshotPNG(win, shot));
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
  }
}

}  // namespace
