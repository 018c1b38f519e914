// A real X window with the dialog's controls, clicked through the X server,
// and a screenshot of it. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/HeadlessFixture.h"
#include "platform/ui/tests/X11Session.h"

using namespace ui;

namespace {

// The order matters: build the controls, order the window front, wait until the server shows it,
// then turn the check box's centre into a root-window position and click there. The window's own
// event path has to carry that click to the target.
TEST(X11, ARealWindowTakesARealClickAndIsPhotographed) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  Application& app = Application::shared();
  {
    Window win(MakeRect(100, 400, 360, 120));
    win.setTitle("Tesserlace controls");
    View* c = win.contentView();
    Recorder target("act:");
    auto* save = c->add(std::make_unique<MyCheckBoxGVP>(MakeRect(20, 70, 100, 32)));
    save->setMyCaption("Save");
    save->setTarget(&target);
    save->setAction("act:");
    auto* glass = c->add(std::make_unique<MyCheckBoxGVP>(MakeRect(140, 75, 120, 22)));
    // This box, the colour button and the number field are never clicked; they are there for the
    // screenshot.
    glass->setButtonType(ButtonType::Switch);
    glass->setTitle("Use glass");
    glass->setState(1);
    auto* colour = c->add(std::make_unique<MyColorButtonGVP>(MakeRect(20, 20, 60, 30)));
    colour->awakeFromNib();
    colour->SetColor(0x002080E0);
    auto* number = c->add(std::make_unique<MyTextFieldIntegerGVP>(MakeRect(100, 24, 90, 22)));
    number->setBezeled(true);
    number->setValue(7);
    win.makeKeyAndOrderFront();

    unsigned long xid = 0;
    int rootX = 0, rootY = 0;
    // Wait (a little) for the server to map and show the window.
    app.runUntil([&] { return X11WindowGeometry(win, &xid, &rootX, &rootY) && X11ScreenshotPNG(win, "/dev/null"); }, 5);
    // The wait's result is dropped, so the geometry is asked for again: after a timeout the test
    // stops here instead of clicking near the root origin.
    ASSERT_TRUE(X11WindowGeometry(win, &xid, &rootX, &rootY));
    // A predicate that is never true makes this a plain 0.3 second run of the event loop.
    app.runUntil([] { return false; }, 0.3);
    win.display();
    Point centre = save->convertPointToView({save->bounds().midX(), save->bounds().midY()}, nullptr);
    const int clickX = rootX + static_cast<int>(centre.x);
    // View y grows upwards and X11 y downwards, hence the flip: a centre at y 86 in a content
    // height of 120 is clicked 34 pixels below the top.
    const int clickY = rootY + static_cast<int>(win.contentSize().height - centre.y);
    if (!X11FakeClick(clickX, clickY)) GTEST_SKIP() << "the X server has no XTEST";
    // The click only reaches the control while the event loop runs, so the count is polled here.
    EXPECT_TRUE(app.runUntil([&] { return target.count > 0; }, 5));
    EXPECT_EQ(target.last, save);
    EXPECT_EQ(save->state(), 1);
    app.runUntil([] { return false; }, 0.2);
    const std::string shot = std::string(TESSERLACE_ARTIFACTS_DIR) + "/x11_controls.png";
    ASSERT_TRUE(X11ScreenshotPNG(win, shot));
    // The size only rules out an empty or stub file; the picture's content is not checked.
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
  }
}

}  // namespace
