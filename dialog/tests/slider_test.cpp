// The composite slider on the virtual clock: which gestures tell the owner,
// when and with what value; ranges, stops, typed numbers, and actions that
// close the slider's own window.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "dialog/MySliderGVP.h"
#include "dialog/tests/RangeEditorBundle.h"
#include "dialog/tests/SliderOwner.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Puts a MySliderGVP in a headless window and drives it with a scripted robot, then checks what a
// SliderOwner recorded. Robot calls just queue steps; app().run() plays them on the virtual clock,
// so expectations stand after it or inside a then() step. The owner keeps the time and value of
// each action in `sent`, which expectSent compares with a table. Tests that walk through a table
// call Rebuild where a row needs a fresh slider, because range, marks and recorded actions carry
// over from one row to the next.
class SliderTest : public HeadlessTest {
 public:  // the tables' scripts reach in
  using HeadlessTest::app;
  using HeadlessTest::robot;

  void SetUp() override {
    HeadlessTest::SetUp();
    Rebuild();
  }
  // A fresh window with a slider on 0..100 at 50, default 25.
  void Rebuild() {
    // The owner was built on the old slider, so it goes before the window holding that slider is
    // replaced.
    owner.reset();
    win = keyWindow(300, 200);
    slider = win->contentView()->add(std::make_unique<MySliderGVP>(MakeRect(20, 100, 160, 50)));
    // The slider is built in code and not loaded from a nib, so its wake-up call is made by hand
    // before the range and value are set.
    slider->awakeFromNib();
    slider->SetRange(0, 100);
    slider->setIDefValue(25);
    slider->SetValue(50);
    // Made last, so its record starts empty with the set-up values already in place.
    owner = std::make_unique<SliderOwner>(slider);
  }
  // Where on the slider part the knob takes `v`.
  Robot::Locator knobAt(float v) {
    // The point is worked out while the script is being written, from the range of that moment. A
    // script that changes the range must be run before knobAt is asked for a value on the new one.
    MySliderSmallGVP* s = slider->iSlider();
    // The knob's centre travels from 6 points inside the left end to 6 inside the right, hence 12
    // less than the width. On 0..100 the value 50 lands at 6 + length / 2, the middle of the part.
    const double length = s->bounds().width() - 12;
    const double x = 6 + length * (v - s->minValue()) / (s->maxValue() - s->minValue());
    return Robot::InView(s, Point{x, s->bounds().midY()});
  }
  // Views count y upwards, so 4 points under maxY lies in the upper half, the one that steps the
  // value up.
  Robot::Locator stepperUp() {
    MyStepperGVP* st = slider->iStepper();
    return Robot::InView(st, Point{st->bounds().midX(), st->bounds().maxY() - 4});
  }
  // The click starts the edit and the typed text replaces the old number. The edit is left open:
  // the caller chooses how it ends, with Return, Tab, Escape or by disabling the slider.
  void typeIntoField(const std::string& text) {
    robot().click(Robot::CenterOf(slider->iText()));
    robot().type(text);
  }
  // Times in `want` count from `t0`. A wrong number of actions ends this helper before the loop
  // can index past either list, but the calling test goes on. The clock is virtual, so times can
  // be held to 1e-9.
  void expectSent(const std::vector<Sent>& want, double t0, const std::string& what) {
    ASSERT_EQ(owner->sent.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(owner->sent[i].time - t0, want[i].time, 1e-9) << what << " action " << i;
      EXPECT_NEAR(owner->sent[i].value, want[i].value, 1e-3) << what << " action " << i;
    }
  }

  std::unique_ptr<Window> win;
  // Owned by the window's content view, so it dangles once `win` is reset or replaced; Rebuild
  // points it at the new slider.
  MySliderGVP* slider = nullptr;
  std::unique_ptr<SliderOwner> owner;
};

// A click or drag on the slider part is sent 0.4 s after the release, and stepper changes 0.5 s
// after the last click or release. The drag let go at 0.3 s therefore arrives at 0.7, and the
// stepper held for 0.95 s at 1.45.
TEST_F(SliderTest, GesturesSendOneActionAtTheEndAtTheirTime) {
  struct Row {
    const char* gesture;
    std::function<void(SliderTest&)> script;
    std::vector<Sent> sent;  // times from the first event
  };
  // For the held stepper the steps fall at 0, 0.5, 0.6, 0.7, 0.8 and 0.9 s, which takes 50 to 56.
  const Row rows[] = {
      {"single click", [](SliderTest& t) { t.robot().click(t.knobAt(80)); }, {{0.4, 80}}},
      // The reset goes out at once; the first click's timer finds it and stays quiet.
      {"double click", [](SliderTest& t) { t.robot().doubleClick(t.knobAt(80)); }, {{0, 25}}},
      {"drag, released at 0.3 s",
       [](SliderTest& t) {
         t.robot().press(t.knobAt(20)).dragTo(t.knobAt(70), 5).wait(0.3).release();
       },
       {{0.7, 70}}},
      {"two clicks 0.5 s apart",
       [](SliderTest& t) { t.robot().click(t.knobAt(80)).wait(0.5).click(t.knobAt(30)); },
       {{0.4, 80}, {0.9, 30}}},
      {"three stepper clicks 0.2 s apart",
       [](SliderTest& t) {
         // The clicks come at 0, 0.2 and 0.4 s, each before the 0.5 s of the one before has run
         // out. They merge into one action at 0.4 + 0.5 = 0.9 s with 50 + 3 = 53.
         t.robot().click(t.stepperUp()).wait(0.2).click(t.stepperUp()).wait(0.2).click(t.stepperUp());
       },
       {{0.9, 53}}},
      // 0.5 s to the first repeat, then one every 0.1 s: six steps in 0.95 s.
      {"stepper held 0.95 s", [](SliderTest& t) { t.robot().press(t.stepperUp()).wait(0.95).release(); },
       {{1.45, 56}}},
  };
  for (const Row& row : rows) {
    Rebuild();
    // Read after Rebuild and before the script plays, so that it is the time of the first event.
    const double t0 = now();
    row.script(*this);
    // Longer than either delay, so a late or second action would still be recorded and fail the
    // count.
    robot().wait(1.5);
    app().run();
    expectSent(row.sent, t0, row.gesture);
    // The text, the stepper and the slider part each hold their own copy of the value; whichever
    // part took the gesture, the other two must have followed.
    EXPECT_EQ(slider->iText()->stringValue(), slider->StringValue(slider->Value())) << row.gesture;
    EXPECT_NEAR(slider->iStepper()->doubleValue(), slider->Value(), 1e-3) << row.gesture;
    EXPECT_NEAR(slider->iSlider()->doubleValue(), slider->Value(), 1e-3) << row.gesture;
    // Nothing may stay behind in the run loop once the action has gone out.
    EXPECT_EQ(app().runLoop().count(), 0u) << row.gesture;
  }
}

TEST_F(SliderTest, ADisabledSliderIgnoresEveryGesture) {
  // The editor's bundle and an allowed range are both in place, so a right click would open the
  // range editor if the slider were enabled.
  RangeEditorBundle bundle("SliderDisabled");
  slider->SetAllowedRange(0, 300);
  slider->SetEnable(0);
  EXPECT_FALSE(slider->iSlider()->isEnabled());
  EXPECT_FALSE(slider->iStepper()->isEnabled());
  EXPECT_FALSE(slider->iText()->isEnabled());
  robot().click(knobAt(80)).doubleClick(knobAt(90)).press(knobAt(10)).dragTo(knobAt(60)).release();
  robot().click(stepperUp()).press(stepperUp()).wait(1).release();
  typeIntoField("7");
  robot().key(kKeyReturn).rightClick(knobAt(20)).wait(1.5);
  app().run();
  EXPECT_TRUE(owner->sent.empty());
  EXPECT_EQ(slider->Value(), 50);
  EXPECT_EQ(slider->iSlider()->doubleValue(), 50);
  EXPECT_EQ(slider->iStepper()->doubleValue(), 50);
  EXPECT_EQ(slider->iText()->stringValue(), "50.00");
  EXPECT_EQ(app().windows().size(), 1u);  // no range editor either
}

TEST_F(SliderTest, DisablingEndsAnEditWithoutApplyingIt) {
  typeIntoField("77");
  // Disabling happens in the middle of the edit, as a step of the script. The Return that follows
  // must find no edit to apply, and the field shows 50.00 again in place of 77.
  robot().then([&] { slider->SetEnable(0); }).key(kKeyReturn);
  app().run();
  EXPECT_FALSE(slider->iText()->isEditing());
  EXPECT_EQ(slider->iText()->stringValue(), "50.00");
  EXPECT_TRUE(owner->sent.empty());
}

TEST_F(SliderTest, SetValueWidensTheRangeOnlyUpToTheAllowedOne) {
  struct Row {
    float value;
    bool rangeMode;
    float min, max;
    const char* shown;
  };
  // The three range-mode rows run on one slider and build on each other: 250 widens 0..100 to
  // 0..250, 400 widens it to the allowed 300 and is clamped there, and -50 is clamped to 0 while
  // the range stays 0..300. The last two rows each start afresh on 0..100, which clamps without
  // widening.
  const Row rows[] = {
      {250, true, 0, 250, "250.00"}, {400, true, 0, 300, "300.00"}, {-50, true, 0, 300, "0.00"},
      {-5, false, 0, 100, "0.00"},   {120, false, 0, 100, "100.00"},
  };
  for (const Row& row : rows) {
    // Set once, for the first row. Later rows find range mode already on and keep the range
    // reached so far.
    if (row.rangeMode && !slider->useRange()) slider->SetAllowedRange(0, 300);
    if (!row.rangeMode) Rebuild();
    slider->SetValue(row.value);
    EXPECT_EQ(slider->Min(), row.min) << row.value;
    EXPECT_EQ(slider->Max(), row.max) << row.value;
    EXPECT_EQ(slider->iSlider()->maxValue(), row.max) << row.value;
    EXPECT_EQ(slider->iStepper()->maxValue(), row.max) << row.value;
    EXPECT_EQ(slider->iText()->stringValue(), row.shown) << row.value;
  }
  EXPECT_TRUE(owner->sent.empty());  // setting a value never sends
}

TEST_F(SliderTest, TheAllowedRangeAlwaysHoldsTheCurrentOne) {
  // 10..50 is narrower than the current 0..100, so each end moves out to the current one. Range
  // mode comes on all the same, which the blue number shows.
  slider->SetAllowedRange(10, 50);
  EXPECT_EQ(slider->allowedMin(), 0);
  EXPECT_EQ(slider->allowedMax(), 100);
  EXPECT_EQ(slider->iText()->textColor(), Color::Blue());
}

TEST_F(SliderTest, TickMarksFollowTheRangeAndTheKind) {
  struct Row {
    std::vector<std::pair<float, float>> ranges;  // set in turn
    bool integer;
    int ticks;
    bool ticksOnly;
  };
  // A float slider on a short range gets one mark per whole unit of its length: 2..6 gives 4
  // marks, 4/3 apart. A longer range keeps the marks it finds, so 1..30 after 1..15 still has 14.
  // An integer slider needs one more, to have both ends and each integer between: 1..30 gives 30.
  const Row rows[] = {
      {{{2, 6}}, false, 4, true},             // 2, 3.33, 4.67, 6
      {{{2, 6}, {0, 100}}, false, 4, true},   // 100 steps leave the marks as they were
      {{{1, 15}, {1, 30}}, false, 14, true},
      {{{0, 100}}, false, 10, false},         // as built
      {{{2, 6}}, true, 5, true},              // every integer a stop
      {{{1, 15}, {1, 30}}, true, 30, true},
      {{{10, 40}}, true, 31, true},
      {{{2, 10}, {0, 1000}}, true, 0, false},  // too many to stop at: slides freely
  };
  for (const Row& row : rows) {
    Rebuild();
    // With the range set first, setIsInteger has to rework the marks itself: 1..30 after 1..15
    // stands at 14 marks and must go to 30.
    for (auto [min, max] : row.ranges) slider->SetRange(min, max);
    slider->setIsInteger(row.integer ? 1 : 0);  // the dialog's order: range first
    const std::string what = std::to_string(row.ranges.back().first) + ".." + std::to_string(row.ranges.back().second) +
                             (row.integer ? " integer" : " float");
    EXPECT_EQ(slider->iSlider()->numberOfTickMarks(), row.ticks) << what;
    EXPECT_EQ(slider->iSlider()->allowsTickMarkValuesOnly(), row.ticksOnly) << what;
  }
  Rebuild();
  slider->SetRange(2, 6);
  // Four marks leave three gaps on 2..6, each 4 / 3 = 1.3333 wide.
  EXPECT_NEAR(slider->iSlider()->tickMarkValueAtIndex(1), 3.3333, 1e-3);
  EXPECT_NEAR(slider->iSlider()->tickMarkValueAtIndex(2), 4.6667, 1e-3);
}

TEST_F(SliderTest, EveryStopOfAnIntegerSliderIsAnIntegerAndEveryIntegerIsAStop) {
  const std::pair<float, float> ranges[] = {{2, 6}, {2, 10}, {1, 15}, {1, 30}, {10, 40}, {-5, 5}};
  // The other order from the table above: here the kind is set first, and each SetRange has to
  // place integer marks.
  slider->setIsInteger(1);
  for (auto [min, max] : ranges) {
    slider->SetRange(min, max);
    MySliderSmallGVP* s = slider->iSlider();
    for (int i = 0; i < s->numberOfTickMarks(); ++i) {
      double tick = s->tickMarkValueAtIndex(i);
      EXPECT_NEAR(tick, std::round(tick), 1e-4) << min << ".." << max << " tick " << i;
    }
    std::set<long> reached;
    // Sweeps the part in half-point steps from edge to edge, including the 6 points at each end
    // that the knob's centre does not reach, and collects the values it settles on.
    for (double x = 0; x <= s->bounds().width(); x += 0.5) {
      s->setDoubleValue(s->valueAtPoint(Point{x, 6}));
      reached.insert(std::lround(s->doubleValue()));
    }
    for (long k = static_cast<long>(min); k <= static_cast<long>(max); ++k)
      EXPECT_TRUE(reached.count(k)) << k << " unreachable on " << min << ".." << max;
    // The loop above proves that no integer is missing; the count proves that nothing else was
    // reached. -5..5 must give exactly 11.
    EXPECT_EQ(reached.size(), static_cast<size_t>(max - min + 1)) << min << ".." << max;
  }
}

TEST_F(SliderTest, TypedNumbersAreClampedShownAndSentOnce) {
  struct Row {
    bool rangeMode;
    std::string typed;
    uint16_t endKey;
    float value;
    size_t actions;
    const char* shown;
  };
  // Return applies the number and sends it if the value changed. Typing differs from SetValue in
  // range mode: 150 becomes the value while the slider part keeps its range of 0..100.
  const Row rows[] = {
      {false, "abc", kKeyReturn, 0, 1, "0.00"},      // no number is 0
      {false, "50", kKeyReturn, 50, 0, "50.00"},     // the current value sends nothing
      {false, "12.5x", kKeyReturn, 12.5, 1, "12.50"},
      {false, "150", kKeyReturn, 100, 1, "100.00"},  // clamped into the range
      {true, "150", kKeyReturn, 150, 1, "150.00"},   // allowed: taken, range unchanged
      {true, "900", kKeyReturn, 300, 1, "300.00"},
      {true, "1e39", kKeyReturn, 300, 1, "300.00"},  // beyond a float: saturates, then clamps
      {false, "1e999", kKeyReturn, 0, 1, "0.00"},    // beyond a double: no number
      {false, "77", kKeyEscape, 50, 0, "50.00"},     // the edit is given up
  };
  for (const Row& row : rows) {
    Rebuild();
    if (row.rangeMode) slider->SetAllowedRange(0, 300);
    typeIntoField(row.typed);
    robot().key(row.endKey);
    app().run();
    EXPECT_EQ(slider->Value(), row.value) << row.typed;
    EXPECT_EQ(owner->sent.size(), row.actions) << row.typed;
    EXPECT_EQ(slider->iText()->stringValue(), row.shown) << row.typed;
    EXPECT_EQ(slider->Max(), 100) << row.typed;
    // A value beyond the part's range leaves the knob at its end: for 150 or 300 it stands at 100.
    EXPECT_EQ(slider->iSlider()->doubleValue(), std::min(row.value, 100.0f)) << row.typed;
  }
}

TEST_F(SliderTest, IntegerAndFloatDisplay) {
  // Integer display cuts towards zero, so -3.7 shows as -3 and -0.5 as 0 without a minus sign.
  // Float display has two decimals.
  const std::tuple<float, bool, const char*> rows[] = {
      {3.7f, true, "3"}, {-0.5f, true, "0"}, {-3.7f, true, "-3"}, {12.5f, false, "12.50"}, {-7.25f, false, "-7.25"}};
  for (auto [v, integer, text] : rows) {
    slider->setIsInteger(integer ? 1 : 0);
    EXPECT_EQ(slider->StringValue(v), text) << v;
  }
}

TEST_F(SliderTest, ACaptionGreysWithTheControl) {
  TextField* caption = win->contentView()->add(std::make_unique<TextField>(MakeRect(20, 160, 100, 17)));
  // The caption is a neighbour in the window and not a part of the slider; this link is what makes
  // it follow SetEnable.
  slider->linkCaption(caption);
  slider->SetEnable(0);
  EXPECT_EQ(caption->textColor(), Color::DisabledText());
  slider->SetEnable(1);
  EXPECT_EQ(caption->textColor(), Color::Black());
  EXPECT_TRUE(slider->iSlider()->isEnabled());
}

TEST_F(SliderTest, TheLineLayoutPlacesThePartsInARow) {
  auto* line = win->contentView()->add(std::make_unique<MySliderGVP>(MakeRect(10, 10, 200, 25)));
  line->SetLineType();
  // The number's left edge, counted back from the right: 200 - 4 - 48 - 13 - 4 = 131. The slider
  // part then covers 4..127, the number 131..179 and the stepper 183..196, with 4 points between
  // neighbours and at both ends.
  const int k = 200 - 4 - 48 - 13 - 4;
  EXPECT_EQ(line->iSlider()->frame(), MakeRect(4, 0, k - 8, 25));
  EXPECT_EQ(line->iText()->frame(), MakeRect(k, 0, 48, 22));
  EXPECT_EQ(line->iStepper()->frame(), MakeRect(200 - 17, 0, 13, 22));
  EXPECT_EQ(line->iSlider()->tickMarkPosition(), TickMarkPosition::Below);
}

TEST_F(SliderTest, RightClickEditsTheRangeOnlyInRangeMode) {
  RangeEditorBundle bundle("SliderRange");
  // Without an allowed range nothing opens.
  robot().rightClick(knobAt(50));
  app().run();
  EXPECT_EQ(app().windows().size(), 1u);
  EXPECT_TRUE(owner->sent.empty());

  slider->SetAllowedRange(0, 300);
  // The editor's fields do not exist while the script is being written, so they are looked up when
  // the step plays.
  auto field = RangeEditorField;
  double okAt = -1;
  robot().rightClick(Robot::CenterOf(slider->iStepper()));
  // The maximum is raised before the value is typed, as 220 lies beyond the old maximum of 100.
  robot().click(field(&RangeEditControllerGVP::maxField)).type("250").key(kKeyReturn);
  robot().click(field(&RangeEditControllerGVP::valueField)).type("220").key(kKeyReturn);
  // Notes the virtual time just before the click on OK. The action must carry that same time: the
  // editor sends at once, without the delay of a click on the knob.
  robot().wait(0.25).then([&] { okAt = now(); }).click(Robot::ControlTitled("OK")).wait(1);
  app().run();
  EXPECT_EQ(slider->Min(), 0);
  EXPECT_EQ(slider->Max(), 250);
  EXPECT_EQ(slider->Value(), 220);
  EXPECT_EQ(slider->iText()->stringValue(), "220.00");
  EXPECT_EQ(slider->iSlider()->maxValue(), 250);
  expectSent({{0, 220}}, okAt, "OK in the range editor");

  // Cancel changes nothing and sends nothing.
  robot().rightClick(knobAt(100)).click(field(&RangeEditControllerGVP::minField)).type("5").key(kKeyReturn);
  robot().click(Robot::ControlTitled("Cancel")).wait(1);
  app().run();
  EXPECT_EQ(slider->Min(), 0);
  EXPECT_EQ(slider->Value(), 220);
  // Still the single action from OK.
  EXPECT_EQ(owner->sent.size(), 1u);
}

TEST_F(SliderTest, AnActionMayCloseTheSlidersWindow) {
  RangeEditorBundle bundle("SliderClose");
  struct Row {
    const char* gesture;
    std::function<void(SliderTest&)> script;
  };
  const Row rows[] = {
      {"single click", [](SliderTest& t) { t.robot().click(t.knobAt(80)); }},
      {"double click", [](SliderTest& t) { t.robot().doubleClick(t.knobAt(80)); }},
      {"stepper", [](SliderTest& t) { t.robot().click(t.stepperUp()); }},
      {"Return in the field", [](SliderTest& t) { t.typeIntoField("70"); t.robot().key(kKeyReturn); }},
      {"Tab out of the field", [](SliderTest& t) { t.typeIntoField("70"); t.robot().key(kKeyTab); }},
      {"OK in the range editor",
       [](SliderTest& t) { t.robot().rightClick(t.knobAt(50)).click(Robot::ControlTitled("OK")); }},
  };
  for (const Row& row : rows) {
    Rebuild();
    // The last row needs range mode, or its right click would open no editor.
    slider->SetAllowedRange(0, 300);
    // Runs inside the slider's own action and destroys the window, and the slider with it, while
    // the slider's code is still on the stack. Afterwards `slider` dangles, so the checks below
    // look at the owner and `win` alone.
    owner->after = [this] { win.reset(); };
    row.script(*this);
    robot().wait(1.5);
    app().run();
    // One action in each row, even for OK pressed with nothing edited.
    EXPECT_EQ(owner->sent.size(), 1u) << row.gesture;
    EXPECT_FALSE(win) << row.gesture;
  }
  // Gone before its single-click timer fires: the timer does nothing.
  Rebuild();
  // The window goes right after the click, and the wait runs past the 0.4 s at which the action
  // would have been sent.
  robot().click(knobAt(80)).then([this] { win.reset(); }).wait(1);
  app().run();
  EXPECT_TRUE(owner->sent.empty());
}

TEST_F(SliderTest, SnapshotsOfTheLayoutsAndStates) {
  // This replaces the fixture's window and destroys its slider; from here on the test uses just
  // the three sliders made below.
  win = keyWindow(260, 170);
  auto* boxed = win->contentView()->add(std::make_unique<MySliderGVP>(MakeRect(10, 110, 160, 50)));
  boxed->SetRange(0, 100);
  boxed->SetValue(30);
  auto* ranged = win->contentView()->add(std::make_unique<MySliderGVP>(MakeRect(10, 55, 160, 50)));
  ranged->SetRange(2, 6);
  ranged->setIsInteger(1);
  ranged->SetAllowedRange(2, 10);
  ranged->SetValue(5);
  auto* line = win->contentView()->add(std::make_unique<MySliderGVP>(MakeRect(10, 15, 240, 25)));
  line->SetLineType();
  line->SetRange(-100, 100);
  line->SetValue(-40);
  MySliderGVP* all[] = {boxed, ranged, line};
  auto shot = [&](const char* name) {
    // The picture is taken as a step of the script, between the moves around it. `name` is
    // captured by value because the step plays after this call has returned.
    robot().then([this, name] { EXPECT_TRUE(win->writeSnapshotPNG(artifact(name))); });
  };
  shot("slider_enabled.png");
  robot().moveTo(Robot::CenterOf(boxed->iSlider()));
  shot("slider_hovered.png");
  robot().press(Robot::CenterOf(boxed->iSlider()));
  shot("slider_pressed.png");
  // The wait lets the 0.4 s timer of the press run out before the sliders are disabled.
  robot().release().wait(1);
  robot().then([&] {
    for (MySliderGVP* s : all) s->SetEnable(0);
  });
  shot("slider_disabled.png");
  // All the steps above play here, while the locals they refer to are still alive.
  app().run();
}

}  // namespace
