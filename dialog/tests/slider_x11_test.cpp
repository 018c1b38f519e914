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
#include "platform/ui/tests/X11Gestures.h"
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
    int rootX = 0, rootY = 0;
    ASSERT_TRUE(ShowForInput(win, input, &rootX, &rootY));

    // The knob's centre for a value, on the root window (y down).
    MySliderSmallGVP* part = slider->iSlider();
    auto knob = [&](double v) {
      const double x = 6 + (part->bounds().width() - 12) * v / 100;
      Point p = part->convertPointToView(Point{x, part->bounds().midY()}, nullptr);
      return std::pair<int, int>{rootX + static_cast<int>(p.x), rootY + static_cast<int>(win.contentSize().height - p.y)};
    };
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i <= 8; ++i) path.push_back(knob(10 + 70.0 * i / 8));
    ASSERT_TRUE(DragThrough(input, path, [&] { return slider->isScrolled() != 0; }));
    // A timer sends the action.
    app.runUntil([&] { return !owner.sent.empty(); }, 5);
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_NEAR(owner.sent[0].value, 80, 1.5);  // a pixel of the knob is 0.4
    EXPECT_NEAR(slider->Value(), 80, 1.5);
    EXPECT_EQ(slider->iText()->stringValue(), slider->StringValue(slider->Value()));
    EXPECT_TRUE(RunUntilTimersDone());
    EXPECT_EQ(owner.sent.size(), 1u);  // one finished gesture, one action
  }
}

}  // namespace
