// A composite slider in a real X window, its knob dragged with the X
// server's own input (XTEST). Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "dialog/MySliderGVP.h"
#include "platform/ui/tests/FakeXInput.h"
#include "dialog/tests/SliderOwner.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/X11Session.h"

using namespace ui;

namespace {

TEST(SliderX11, ARealDragMovesTheKnobAndSendsTheReleasedValue) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  FakeXInput input;
  if (!input.usable()) GTEST_SKIP() << "the X server has no XTEST";
  Application& app = Application::shared();
  {
    Window win(MakeRect(120, 420, 300, 100));
    win.setTitle("Tesserlace slider");
    auto* slider = win.contentView()->add(std::make_unique<MySliderGVP>(MakeRect(20, 25, 240, 50)));
    slider->SetRange(0, 100);
    slider->SetValue(10);
    SliderOwner owner(slider);
    win.makeKeyAndOrderFront();
    unsigned long xid = 0;
    int rootX = 0, rootY = 0;
    app.runUntil([&] { return X11WindowGeometry(win, &xid, &rootX, &rootY) && X11ScreenshotPNG(win, "/dev/null"); }, 5);
    ASSERT_TRUE(X11WindowGeometry(win, &xid, &rootX, &rootY));
    app.runUntil([] { return false; }, 0.3);
    X11WindowGeometry(win, &xid, &rootX, &rootY);

    // The knob's centre for a value, on the root window (y down).
    MySliderSmallGVP* part = slider->iSlider();
    auto knob = [&](double v) {
      const double x = 6 + (part->bounds().width() - 12) * v / 100;
      Point p = part->convertPointToView(Point{x, part->bounds().midY()}, nullptr);
      return Point{rootX + p.x, rootY + (win.contentSize().height - p.y)};
    };
    auto moveTo = [&](double v) {
      Point p = knob(v);
      input.move(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    moveTo(10);
    input.flush();
    app.runUntil([] { return false; }, 0.1);
    input.button(true);
    for (int i = 1; i <= 8; ++i) moveTo(10 + 70.0 * i / 8);
    input.button(false);
    input.flush();
    // A timer sends the action, and a wait ends only on an event or its
    // deadline: look in short slices.
    for (int i = 0; i < 50 && owner.sent.empty(); ++i) app.runUntil([] { return false; }, 0.1);
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_NEAR(owner.sent[0].value, 80, 1.5);  // a pixel of the knob is 0.4
    EXPECT_NEAR(slider->Value(), 80, 1.5);
    EXPECT_EQ(slider->iText()->stringValue(), slider->StringValue(slider->Value()));
    app.runUntil([] { return false; }, 0.6);
    EXPECT_EQ(owner.sent.size(), 1u);  // one finished gesture, one action
  }
}

}  // namespace
