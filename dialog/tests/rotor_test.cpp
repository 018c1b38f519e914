// The multi-turn angle dial: turns counted by dragging, the stepper and its
// debounce, the field, the double click, and its looks.
#include <gtest/gtest.h>

#include <cmath>

#include "dialog/BlickGeometry.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/tests/ActionLog.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

class RotorTest : public HeadlessTest {
 public:
  // For the tables' gestures, which get the fixture.
  ui::Robot& r() { return robot(); }
  void SetUp() override {
    HeadlessTest::SetUp();
    // Some tests call SetUp again for each case, so entries of the previous dial have to go.
    // Assigning win frees the old window, and dial is then pointed at the new one.
    log.entries.clear();
    win = keyWindow(200, 160);
    dial = win->contentView()->add(std::make_unique<MyRotorGVP>(MakeRect(20, 20, 120, 120)));
    dial->awakeFromNib();
    dial->SetDrawBorder(0);
    dial->SetBackgroundColor(213, 213, 213);
    dial->setTarget(&log);
    dial->setAction("act:");
    dial->setIDefValue(0);
  }
  // The point of the dial at `degrees` clockwise from 12 o'clock, 40 points out
  // (clear of the field and stepper in the middle).
  Robot::Locator At(double degrees) {
    // Zero is at the top and angles grow clockwise, so x takes the sine and y, which points up,
    // the cosine: 90 degrees gives (105, 60).
    const double t = degrees * kBlickPi / 180;
    return Robot::InView(dial, {60 + 45 * std::sin(t), 60 + 45 * std::cos(t)});
  }
  // Moves in steps of 5 degrees, in either direction, so the dial sees the top being crossed
  // gradually. Angles may run past 360: from 350 to 370 the points are 355, 360, 365 and 370, the
  // last being the same place as 10. A span that is no multiple of 5 would stop short of its end.
  void Drag(double from, double to) {
    robot().moveTo(At(from)).press(At(from));
    const double step = from < to ? 5 : -5;
    for (double a = from + step; step > 0 ? a <= to : a >= to; a += step) robot().dragTo(At(a));
    robot().release();
  }
  Robot::Locator StepperUp() { return Robot::InView(dial->iStepper(), {6, 16}); }

  std::unique_ptr<Window> win;
  MyRotorGVP* dial = nullptr;
  // Reads the dial's value at the moment the action arrives, so a later change cannot hide what
  // was sent.
  ActionLog log{[](Object* s) { return static_cast<MyRotorGVP*>(s)->iValue(); }};
};

TEST_F(RotorTest, CrossingTwelveOClockCountsTurns) {
  struct Case {
    const char* drag;
    float start;
    double from, to;
    float value;
    int32_t turns;
  };
  // The value is turns times 360 plus the angle on the dial. So -10 is turn -1 at 350 degrees, and
  // -100 sits at 260 degrees, from where a drag to 250 takes off 10 and gives -110.
  const Case cases[] = {
      {"clockwise across the top", 350, 350, 370, 370, 1},
      {"and back", 370, 370, 350, 350, 0},
      {"counter-clockwise from 10", 10, 10, -10, -10, -1},
      {"on below zero", -100, 260, 250, -110, -1},  // a value set below 0 runs on, no jump of a turn
      {"two turns", 0, 5, 725, 725, 2},
  };
  for (const Case& c : cases) {
    // A fresh dial for each case, or the turns counted before would carry over.
    SetUp();
    dial->SetValue(c.start);
    Drag(c.from < 0 ? c.from + 360 : c.from, c.to);
    robot().wait(1);
    app().run();
    EXPECT_NEAR(dial->iValue(), c.value, 0.01) << c.drag;
    EXPECT_EQ(dial->turns(), c.turns) << c.drag;
    EXPECT_EQ(dial->iText()->stringValue(), MyRotorGVP::StringValue(dial->iValue())) << c.drag;
    ASSERT_EQ(log.count(), 1u) << c.drag;  // once, 0.4 s after the release
    EXPECT_NEAR(log.entries[0].value, c.value, 0.01) << c.drag;
  }
}

TEST_F(RotorTest, SetValueSplitsTurnsFromTheAngleAndSendsNothing) {
  struct Case {
    float value;
    const char* text;
    int32_t turns;
    float angle;
    double stepper;
  };
  // Set values split differently from dragged ones: -30 keeps 0 turns and an angle of -30, while a
  // drag down to -10 counts turn -1. The stepper shows 0 for a negative angle, 1e9 is held at
  // 36000 or 100 turns, and NaN becomes 0.
  const Case cases[] = {{725, "725.00", 2, 5, 5},   {-30, "-30.00", 0, -30, 0}, {360, "360.00", 1, 0, 0},
                        {1e9f, "36000.00", 100, 0, 0}, {NAN, "0.00", 0, 0, 0}};
  for (const Case& c : cases) {
    dial->SetValue(c.value);
    EXPECT_EQ(dial->iText()->stringValue(), c.text);
    EXPECT_EQ(dial->turns(), c.turns) << c.text;
    EXPECT_EQ(dial->AlphaW(), c.angle) << c.text;
    EXPECT_EQ(dial->iStepper()->doubleValue(), c.stepper) << c.text;
  }
  dial->SetValue(725);  // the marker 5 degrees clockwise from the top
  const Point m = dial->MarkerCentre();
  // The marker runs on a radius of 50 and its place is cut to whole points: 64.36 gives 64 and
  // 109.81 gives 109.
  EXPECT_EQ(m.x, static_cast<int>(60 + 50 * std::sin(5 * kBlickPi / 180)));
  EXPECT_EQ(m.y, static_cast<int>(60 + 50 * std::cos(5 * kBlickPi / 180)));
  dial->SetValue(-30);
  EXPECT_LT(dial->MarkerCentre().x, 60);  // 30 degrees counter-clockwise
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(RotorTest, APointLevelWithTheCentreIsThreeOrNineOClock) {
  struct Case {
    float x;
    float angle;
  };
  // With no height difference the side decides alone. The centre itself, x 60, counts as right and
  // gives 90, and one point further left gives 270.
  const Case cases[] = {{60, 90}, {100, 90}, {59, 270}, {0, 270}};
  for (const Case& c : cases) {
    MyRotorGVP d(MakeRect(0, 0, 120, 120));
    d.MoveBlick(c.x, 60);
    EXPECT_EQ(d.AlphaW(), c.angle) << c.x;
  }
}

TEST_F(RotorTest, TheStepperReplacesTheValueAndSettlesBeforeSending) {
  dial->SetValue(725);
  // The stepper holds just the angle, 5 for 725, so one click up makes the whole value 6.
  robot().click(StepperUp()).wait(1);
  robot().then([&] {
    EXPECT_EQ(dial->iValue(), 6);  // the turns are dropped
    ASSERT_EQ(log.count(), 1u);
    EXPECT_NEAR(log.entries[0].time, 0.5, 1e-9);
    log.entries.clear();
  });
  // The clicks are 0.2 s apart, less than the 0.5 s delay, so each puts the action off again. They
  // start at 1 s and the last falls at 1.8 s, so the action is due at 2.3 s.
  for (int i = 0; i < 5; ++i) robot().click(StepperUp()).wait(0.2);
  robot().wait(1);
  app().run();
  EXPECT_EQ(dial->iValue(), 11);
  ASSERT_EQ(log.count(), 1u);  // five quick clicks, one action 0.5 s after the last
  EXPECT_NEAR(log.entries[0].time, 1 + 0.8 + 0.5, 1e-9);
  EXPECT_EQ(log.entries[0].value, 11);
}

TEST_F(RotorTest, ADoubleClickRestoresTheDefaultAtOnce) {
  dial->SetValue(100);
  // The second of waiting gives the first click's 0.4 s timer time to fire if the double click had
  // failed to cancel it.
  robot().doubleClick(At(200)).wait(1);
  app().run();
  ASSERT_EQ(log.count(), 1u);  // the first click's pending action does not follow
  EXPECT_EQ(log.entries[0].time, 0);
  EXPECT_EQ(dial->iValue(), 0);
}

TEST_F(RotorTest, TheFieldAppliesTypedNumbersOnReturn) {
  struct Case {
    const char* typed;
    float value;
    const char* shown;
    size_t actions;
  };
  // The dial starts at 0 in each case. Text that is no number reads as 0, which changes nothing
  // and so sends nothing, and 1e30 is held at 36000.
  const Case cases[] = {{"12.5", 12.5f, "12.50", 1}, {"abc", 0, "0.00", 0},  // 0 is the value already
                        {"-400", -400, "-400.00", 1}, {"1e30", 36000, "36000.00", 1}};
  for (const Case& c : cases) {
    SetUp();
    robot().click(Robot::CenterOf(dial->iText())).type(c.typed).key(kKeyReturn);
    app().run();
    EXPECT_EQ(dial->iValue(), c.value) << c.typed;
    EXPECT_EQ(dial->iText()->stringValue(), c.shown) << c.typed;
    EXPECT_EQ(log.count(), c.actions) << c.typed;
  }
  // Typed on the dial of the last case, which holds 36000.
  robot().click(Robot::CenterOf(dial->iText())).type("77").key(kKeyEscape);
  app().run();
  EXPECT_EQ(dial->iText()->stringValue(), "36000.00");  // Escape showed the value again
}

TEST_F(RotorTest, ADisabledDialIgnoresEveryInput) {
  dial->SetValue(50);
  dial->SetEnable(0);
  EXPECT_FALSE(dial->iText()->isEnabled());
  EXPECT_FALSE(dial->iStepper()->isEnabled());
  Drag(50, 120);
  robot().wait(1).doubleClick(At(200)).click(StepperUp()).wait(1);
  app().run();
  // Called directly, past the window's own filtering of input, so the dial has to refuse the
  // stepper and the field's Return by itself.
  dial->StepperChanged(dial->iStepper());
  Event ret;
  ret.type = EventType::KeyUp;
  ret.keyCode = kKeyReturn;
  dial->iText()->setStringValue("5");
  dial->iText()->keyUp(ret);
  EXPECT_EQ(dial->iValue(), 50);
  EXPECT_EQ(log.count(), 0u);
  EXPECT_FALSE(dial->stepperTimerPending());
}

TEST_F(RotorTest, SnapshotsInEveryState) {
  dial->SetValue(125);
  auto shot = [&](const std::string& state) {
    // The name is captured by value because the step runs long after shot has returned.
    robot().then([&, state] { EXPECT_TRUE(win->writeSnapshotPNG(artifact("rotor_" + state + ".png"))); });
  };
  shot("enabled");
  robot().moveTo(At(125));
  shot("hovered");
  robot().press(At(125)).dragTo(At(200));
  shot("pressed");
  robot().release().wait(1);
  // Disabling is queued too. Done directly, it would come before the enabled, hovered and pressed
  // pictures were taken.
  robot().then([&] { dial->SetEnable(0); });
  shot("disabled");
  app().run();
  // The circle's top: dark when enabled, light grey when disabled.
  auto on = PixelOf(artifact("rotor_enabled.png"), 20 + 60, 160 - (20 + 110));
  // Picture rows count from the top while views count from the bottom: a point at height 110 in
  // the dial is at 130 in the window, so row 160 - 130 = 30.
  auto off = PixelOf(artifact("rotor_disabled.png"), 20 + 60, 160 - (20 + 110));
  ASSERT_EQ(on.size(), 3u);
  ASSERT_EQ(off.size(), 3u);
  // The margin of 20 levels makes the difference plain to the eye and not just a rounding of the
  // colour.
  EXPECT_LT(on[0] + 20, off[0]);
}

}  // namespace
