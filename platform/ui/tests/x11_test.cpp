// The X11 back end against a real server: the screen's size, where windows
// land on it, and the border of a window no window manager frames. Skipped
// without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/FakeXInput.h"
#include "platform/ui/tests/X11Session.h"

using namespace ui;

namespace {

// A window centred on the screen, once it is drawn there: its content's
// corner on the root window.
bool ShowCentred(Window& win, int* rootX, int* rootY) {
  win.center();
  win.makeKeyAndOrderFront();
  unsigned long xid = 0;
  return Application::shared().runUntil(
      [&] { return X11WindowGeometry(win, &xid, rootX, rootY) && X11ScreenshotPNG(win, "/dev/null"); }, 5);
}

TEST(X11Screen, WindowsArePlacedOnTheDisplaysOwnScreen) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  int rootW = 0, rootH = 0, rootX = 0, rootY = 0;
  ASSERT_TRUE(X11RootGeometry(&rootW, &rootH));
  EXPECT_EQ(Application::shared().screenSize(), (Size{double(rootW), double(rootH)}));
  Window win(MakeRect(0, 0, 200, 100));
  ASSERT_TRUE(ShowCentred(win, &rootX, &rootY));
  // Screen y runs up from the bottom of this display, whatever its height;
  // a window manager frames the content where it was asked to be.
  EXPECT_EQ(rootY, rootH - static_cast<int>(win.frame().maxY()));
  EXPECT_EQ(rootX, static_cast<int>(win.frame().minX()));
}

// Only where no window manager frames the windows: a manager takes the
// border away (scripts/test gives a bare server beside the managed one).
TEST(X11Screen, AWindowNoWindowManagerFramesShowsABorder) {
  TESSERLACE_X11_SESSION_OR_SKIP_ON(x11, "TESSERLACE_BARE_DISPLAY");
  int rootX = 0, rootY = 0;
  Window win(MakeRect(0, 0, 200, 100));
  ASSERT_TRUE(ShowCentred(win, &rootX, &rootY));
  // The column left of the content and the row above it are the border.
  int dark = 0;
  unsigned long rgb = 0;
  for (int y = rootY; y < rootY + 100; ++y) dark += X11ScreenPixel(rootX - 1, y, &rgb) && rgb == 0;
  for (int x = rootX; x < rootX + 200; ++x) dark += X11ScreenPixel(x, rootY - 1, &rgb) && rgb == 0;
  EXPECT_EQ(dark, 300);
}

// The pointer rests on a view with a tip, and before the tip is due a modal
// window comes up (a panel an action opened): the blocked window shows no
// tip. Once the session is over, resting there shows it again.
TEST(X11ToolTips, ATipDueDuringAModalSessionStaysOffTheBlockedWindow) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  FakeXInput input;
  if (!input.usable()) GTEST_SKIP() << "the X server has no XTEST";
  Application& app = Application::shared();
  Window win(MakeRect(100, 300, 300, 200));
  View* tipped = win.contentView()->add(std::make_unique<View>(MakeRect(20, 20, 200, 120)));
  tipped->setToolTip("What this does");
  win.makeKeyAndOrderFront();
  Window panel(MakeRect(500, 300, 200, 100));
  unsigned long xid = 0;
  int rootX = 0, rootY = 0;
  ASSERT_TRUE(app.runUntil([&] { return X11WindowGeometry(win, &xid, &rootX, &rootY) && X11ScreenshotPNG(win, "/dev/null"); }, 5));
  // Near the view's corner: the panel opens over the middle of the window.
  const int x = rootX + 30, y = rootY + static_cast<int>(win.contentSize().height) - 30;
  input.move(x - 5, y);
  input.move(x, y);
  input.flush();
  bool blockedShowed = true;
  std::shared_ptr<Timer> check;
  // Before the tip is due, the panel's session starts; past the delay it looks.
  auto open = Timer::scheduledTimer(ToolTips::kDelay / 3, false, [&](Timer&) {
    check = Timer::scheduledTimer(ToolTips::kDelay * 1.5, false, [&](Timer&) {
      blockedShowed = !win.shownToolTip().empty();
      app.stopModalWithCode(1);
    });
    app.runModalForWindow(&panel);
  });
  ASSERT_TRUE(app.runUntil([&] { return check && !check->isValid() && app.modalDepth() == 0; }, 10));
  EXPECT_FALSE(blockedShowed);
  panel.orderOut();
  win.makeKeyWindow();
  input.move(x + 3, y);
  input.flush();
  EXPECT_TRUE(app.runUntil([&] { return win.shownToolTip() == "What this does"; }, 5));
}

// The window manager's close (wmctrl -c, as its close box or Alt-F4) on an
// alert gives the answer that declines.
TEST(X11Alerts, TheWindowManagersCloseOnAnAlertDeclines) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  if (std::system("command -v wmctrl > /dev/null") != 0) GTEST_SKIP() << "no wmctrl (scripts/packages.txt has it)";
  FakeXInput input;
  Application& app = Application::shared();
  struct Row {
    std::vector<std::string> buttons;
    int answer;
  };
  const Row rows[] = {
      {{"Yes", "No"}, kAlertSecondButtonReturn},
      {{"OK"}, kAlertFirstButtonReturn},
      {{"Save", "Cancel", "Don't Save"}, kAlertSecondButtonReturn},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.buttons.front());
    Alert alert;
    alert.setMessageText("Plugin Alert");
    for (const std::string& b : row.buttons) alert.addButtonWithTitle(b);
    bool asked = false;
    const double giveUp = app.now() + 10;
    auto closer = Timer::scheduledTimer(0.02, true, [&](Timer&) {
      unsigned long xid = 0;
      int x = 0, y = 0;
      Window* w = alert.window();
      if (app.now() > giveUp) app.stopModalWithCode(-1);
      if (asked || !w || !X11WindowGeometry(*w, &xid, &x, &y) || !input.hasFocus(xid)) return;
      asked = true;
      EXPECT_TRUE(input.properties(xid).closeBox);
      EXPECT_EQ(std::system(("wmctrl -i -c " + std::to_string(xid)).c_str()), 0);
    });
    EXPECT_EQ(alert.runModal(), row.answer);
    closer->invalidate();
  }
}

}  // namespace
