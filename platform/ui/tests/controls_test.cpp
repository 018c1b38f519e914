// The standard controls: buttons, fields, steppers, sliders, pop-ups, tabs,
// scrollers, progress bars and alerts, with snapshots of their looks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/Alert.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Drives the standard controls with scripted mouse and key input and checks the values, states and
// actions that come of it. A test first queues steps on the robot, then runs the application or a
// modal alert, which delivers them, so results may be read only after that run. Controls made
// through the add helper share one recorder as their target, whose count keeps growing through a
// test. Rules that need no input, such as clamping and number parsing, are checked on controls
// without a window. The base fixture's teardown fails a test that leaves queued steps undelivered.
class ControlsTest : public HeadlessTest {
 protected:
  // The content view takes ownership of the control; the returned pointer is borrowed and must not
  // be used once the window is gone.
  template <class T>
  T* add(Window& w, Rect frame) {
    auto* c = w.contentView()->add(std::make_unique<T>(frame));
    c->setTarget(&target);
    c->setAction("act:");
    return c;
  }
  // The selector has to equal the one add gives the controls, or their actions would not be
  // counted. As a fixture member it outlives the windows local to a test body, so no control there
  // is left with a dead target.
  Recorder target{"act:"};
};

// The state after a click depends on the type: a switch or toggle flips, a radio button goes to 1
// and stays there, a momentary one stays at 0. The action is sent even when the state does not
// change, as for a radio button already at 1.
TEST_F(ControlsTest, ClicksMoveEachButtonTypeToItsNextState) {
  struct Case {
    ButtonType type;
    int before, after;
  };
  const Case cases[] = {{ButtonType::MomentaryLight, 0, 0}, {ButtonType::Switch, 0, 1}, {ButtonType::Switch, 1, 0},
                        {ButtonType::Toggle, 1, 0},         {ButtonType::Radio, 1, 1},  {ButtonType::Radio, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto win = keyWindow();
    auto* b = add<Button>(*win, MakeRect(10, 10, 100, 30));
    b->setButtonType(c.type);
    b->setState(c.before);
    // The recorder is not reset between cases, so each case compares with the count it started
    // from.
    int before = target.count;
    robot().click(Robot::CenterOf(b));
    app().run();
    EXPECT_EQ(b->state(), c.after);
    EXPECT_EQ(target.count, before + 1);
  }
}

TEST_F(ControlsTest, APressReleasedOutsideOrOnADisabledButtonDoesNothing) {
  auto win = keyWindow();
  auto* b = add<Button>(*win, MakeRect(10, 10, 100, 30));
  b->setButtonType(ButtonType::Switch);
  // The button covers x 10 to 110 and y 10 to 40, so the release at (250, 150) is well outside.
  // Leaving must also take the highlight away, not just hold back the action.
  robot().press(Robot::CenterOf(b)).dragTo(Robot::At({250, 150}), 3).release();
  app().run();
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(b->state(), 0);
  EXPECT_FALSE(b->isHighlighted());
  b->setEnabled(false);
  robot().click(Robot::CenterOf(b));
  app().run();
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(b->state(), 0);
}

// Setters are for the program and actions for the user: a target that sets a control's value from
// its own action would otherwise call itself again.
TEST_F(ControlsTest, SettingValuesNeverSendsTheAction) {
  auto win = keyWindow();
  add<Button>(*win, MakeRect(0, 0, 10, 10))->setState(1);
  add<Slider>(*win, MakeRect(0, 20, 100, 20))->setDoubleValue(0.5);
  add<Stepper>(*win, MakeRect(0, 50, 13, 22))->setDoubleValue(3);
  add<TextField>(*win, MakeRect(0, 80, 50, 20))->setStringValue("7");
  // Adding items selects the first, so choosing index 1 is a real change of selection and still
  // sends nothing.
  auto* p = add<PopUpButton>(*win, MakeRect(0, 110, 100, 26));
  p->addItemsWithTitles({"a", "b"});
  p->selectItemAtIndex(1);
  EXPECT_EQ(target.count, 0);
}

TEST_F(ControlsTest, TextFieldsReadTheLeadingNumber) {
  struct Case {
    const char* text;
    double floatValue;
    int intValue;
  };
  // The two readings parse on their own. The integer one stops at the first character that is not
  // a digit, so "1e3" is 1000 as a double but 1 as an int, and "1e999" is 0 (out of a double's
  // range) but 1. Fractions are cut towards zero, large integers stop at 2147483647, and the words
  // "nan" and "inf" count as no number.
  const Case cases[] = {{"12.7", 12.7, 12}, {"  -3.5x", -3.5, -3}, {"abc", 0, 0},         {"", 0, 0},
                        {"+4", 4, 4},       {"1e3", 1000, 1},      {"nan", 0, 0},         {"inf", 0, 0},
                        {"99999999999", 99999999999.0, 2147483647}, {"1e999", 0, 1}};
  TextField f(MakeRect(0, 0, 10, 10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    f.setStringValue(c.text);
    EXPECT_DOUBLE_EQ(f.doubleValue(), c.floatValue);
    EXPECT_EQ(f.intValue(), c.intValue);
  }
  f.setDoubleValue(0.1);
  EXPECT_EQ(f.stringValue(), "0.1");  // shortest form, locale-free
}

TEST_F(ControlsTest, SteppersClampOrWrap) {
  Stepper s(MakeRect(0, 0, 13, 22));
  s.setMinValue(0);
  s.setMaxValue(360);
  s.setDoubleValue(400);
  EXPECT_EQ(s.doubleValue(), 360);
  // NaN compares false with both limits, so a plain clamp could let it through; it has to end as a
  // number within the range.
  s.setDoubleValue(std::nan(""));
  EXPECT_EQ(s.doubleValue(), 0);
  auto win = keyWindow();
  auto* w = add<Stepper>(*win, MakeRect(10, 10, 13, 22));
  // A value is clamped to the range in force when it is set, so the maximum comes before the
  // value.
  w->setMaxValue(360);
  w->setValueWraps(true);
  w->setDoubleValue(360);
  // The stepper is 22 high: y 18 is in its upper half, which steps up, and y 4 further down is in
  // the lower half, which steps down.
  robot().click(Robot::InView(w, {6, 18}));  // up past the top wraps to the bottom
  app().run();
  EXPECT_EQ(w->doubleValue(), 0);
  robot().click(Robot::InView(w, {6, 4}));  // and down wraps to the top
  app().run();
  EXPECT_EQ(w->doubleValue(), 360);
  EXPECT_EQ(target.count, 2);
}

TEST_F(ControlsTest, SlidersTrackTheMouseAndKeepToTheirTicks) {
  auto win = keyWindow();
  auto* s = add<Slider>(*win, MakeRect(10, 10, 112, 20));  // 100 points of travel
  s->setMinValue(0);
  s->setMaxValue(100);
  // The travel starts 6 points in from the left edge, so x 6 is value 0, x 56 is (56 - 6) / 100 of
  // the range, or 50, and x 106 is 100.
  robot().press(Robot::InView(s, {6, 10})).dragTo(Robot::InView(s, {56, 10}), 5).release();
  app().run();
  EXPECT_DOUBLE_EQ(s->doubleValue(), 50);
  EXPECT_EQ(target.count, 1);  // not continuous: once, on release
  s->setContinuous(true);
  robot().press(Robot::InView(s, {6, 10})).dragTo(Robot::InView(s, {106, 10}), 4).release();
  app().run();
  EXPECT_DOUBLE_EQ(s->doubleValue(), 100);
  // One action from the first drag, then one for the press, four for the drag's steps and one for
  // the release: 7.
  EXPECT_EQ(target.count, 1 + 1 + 4 + 1);

  Slider t(MakeRect(0, 0, 100, 20));
  t.setMinValue(2);
  t.setMaxValue(6);
  // Four ticks over 2 to 6 lie 4/3 apart: 2, 3.3333, 4.6667 and 6. The value 4.2 is 0.87 from the
  // second and 0.47 from the third, so it goes to 4.6667.
  t.setNumberOfTickMarks(4);
  t.setAllowsTickMarkValuesOnly(true);
  EXPECT_NEAR(t.tickMarkValueAtIndex(1), 3.3333, 1e-3);
  t.setDoubleValue(4.2);
  EXPECT_NEAR(t.doubleValue(), 4.6667, 1e-3);
  t.setDoubleValue(std::numeric_limits<double>::infinity());
  EXPECT_EQ(t.doubleValue(), 6);
}

TEST_F(ControlsTest, APopUpChoosesByClickThenClickOrByDragAndRelease) {
  auto win = keyWindow(300, 200);
  auto* p = add<PopUpButton>(*win, MakeRect(10, 100, 120, 26));
  p->addItemsWithTitles({"Line", "Star", "Ring"});
  // The menu opens with the chosen item over the button and its rows are 20 points high. From the
  // button's middle at y 13, two rows down is 13 - 40; a null view converts to window coordinates,
  // which the robot takes.
  Point item2 = p->convertPointToView({20, 13 - 40}, nullptr);  // two rows below the chosen one
  robot().click(Robot::CenterOf(p)).click(Robot::At(item2));
  app().run();
  EXPECT_EQ(p->indexOfSelectedItem(), 2);
  EXPECT_EQ(target.count, 1);
  // Item 2 is now the chosen one and lies over the button, so item 0 is two rows above it.
  Point item0 = p->convertPointToView({20, 13 + 40}, nullptr);
  robot().press(Robot::CenterOf(p)).dragTo(Robot::At(item0), 3).release();
  app().run();
  EXPECT_EQ(p->titleOfSelectedItem(), "Line");
  robot().click(Robot::CenterOf(p)).click(Robot::At({280, 10}));  // outside closes it
  app().run();
  // Closing the menu without a choice keeps the selection and sends no action, so the count stays
  // at 2.
  EXPECT_EQ(p->indexOfSelectedItem(), 0);
  EXPECT_EQ(target.count, 2);
}

TEST_F(ControlsTest, ScrollersReportTheirPartsAndDragTheKnob) {
  auto win = keyWindow(100, 200);
  auto* s = add<Scroller>(*win, MakeRect(10, 0, 15, 115));  // slot 85, arrows 15 each
  s->setKnobProportion(0.2);
  std::vector<int> parts;
  // The part has to be read while the action is being sent, since the next click replaces it;
  // hence a target of its own in place of the shared recorder.
  struct Parts : Responder {
    explicit Parts(std::vector<int>* out) {
      RegisterAction("act:", [out](Object* sender) { out->push_back(dynamic_cast<Scroller*>(sender)->hitPart()); });
    }
  } record(&parts);
  s->setTarget(&record);
  // Both arrows sit at the bottom: increment at y 0 to 15, decrement at 15 to 30, and the slot
  // from there up to 115.
  EXPECT_EQ(s->testPart({7, 22}), kScrollerDecrementLine);
  EXPECT_EQ(s->testPart({7, 7}), kScrollerIncrementLine);
  robot().click(Robot::InView(s, {7, 22})).click(Robot::InView(s, {7, 7})).click(Robot::InView(s, {7, 40}));
  // The knob is 0.2 * 85 = 17 long and starts at the top, y 98 to 115, so the press at 105 takes
  // hold of it. It can travel 85 - 17 = 68 points, just what the drag from 105 to 37 covers, which
  // gives value 1. The two drag steps account for the two knob entries.
  robot().press(Robot::InView(s, {7, 105})).dragTo(Robot::InView(s, {7, 37}), 2).release();
  app().run();
  EXPECT_EQ(parts, (std::vector<int>{kScrollerDecrementLine, kScrollerIncrementLine, kScrollerIncrementPage,
                                     kScrollerKnob, kScrollerKnob}));
  EXPECT_DOUBLE_EQ(s->doubleValue(), 1);  // dragged to the bottom (and no further)
}

TEST_F(ControlsTest, ATabClickSwitchesTheShownContent) {
  auto win = keyWindow(300, 200);
  auto* tabs = win->contentView()->add(std::make_unique<TabView>(MakeRect(0, 0, 300, 200)));
  View* first = tabs->addTabViewItem("One")->view();
  View* second = tabs->addTabViewItem("Two")->view();
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 0);
  EXPECT_TRUE(second->isHidden());
  // Near the top edge of the 200-high view, where the tabs are, and within the second one.
  robot().click(Robot::InView(tabs, {165, 188}));
  app().run();
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 1);
  EXPECT_TRUE(first->isHidden());
  EXPECT_FALSE(second->isHidden());
  tabs->selectTabViewItemAtIndex(7);  // out of range: nothing
  EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), 1);
}

TEST_F(ControlsTest, AProgressBarFillsSafelyWhateverItsValue) {
  ProgressIndicator p(MakeRect(0, 0, 100, 12));
  p.setMaxValue(200);
  const double values[] = {50, -5, 500, std::nan(""), std::numeric_limits<double>::infinity()};
  // With the maximum at 200, 50 gives 0.25, while -5 and 500 stop at the ends. Infinity counts as
  // no value, like NaN, and gives 0 rather than a full bar.
  const double fractions[] = {0.25, 0, 1, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    p.setDoubleValue(values[i]);
    EXPECT_DOUBLE_EQ(p.fraction(), fractions[i]) << values[i];
  }
  // An empty range would mean dividing by zero; the fraction is 0 instead.
  p.setMaxValue(0);
  p.setDoubleValue(1);
  EXPECT_EQ(p.fraction(), 0);
}

TEST_F(ControlsTest, AlertsAnswerWithTheButtonThatEndedThem) {
  struct Case {
    const char* name;
    std::function<void(Robot&)> answer;
    int code;
  };
  const Case cases[] = {
      {"Return picks the first button", [](Robot& r) { r.key(kKeyReturn); }, kAlertFirstButtonReturn},
      {"a click on the second", [](Robot& r) { r.click(Robot::ControlTitled("No")); }, kAlertSecondButtonReturn},
      {"no answer at all", [](Robot&) {}, kModalResponseStarved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Alert alert;
    alert.setMessageText("Plugin Alert");
    alert.setInformativeText("First line\nsecond line");
    alert.addButtonWithTitle("Yes");
    alert.addButtonWithTitle("No");
    // The answer is queued first because runModal does not return until the alert has ended. With
    // nothing queued, the modal loop ends by itself with the starved code instead of hanging.
    c.answer(robot());
    EXPECT_EQ(alert.runModal(), c.code);
    EXPECT_EQ(alert.window(), nullptr);
  }
}

TEST_F(ControlsTest, AnAlertsFieldsHoldEveryLineOfALongText) {
  Alert alert;
  alert.setMessageText("Tesserlace Installer");
  alert.setInformativeText("Cannot copy \"/media/A volume with a long name/Applications/Adobe Photoshop CC 2015/"
                           "Plug-ins/Tesserlace/Tesserlace.plugin/Contents/Linux/Tesserlace.so\": No space left on device");
  // Counted so that the test cannot pass by finding no fields to check; the message and the
  // informative text make two.
  int fields = 0;
  // The check runs as a step of the script, while the alert is up, because its window is gone once
  // runModal returns.
  robot().then([&] {
    for (const auto& view : alert.window()->contentView()->subviews()) {
      const auto* field = dynamic_cast<const TextField*>(view.get());
      if (!field) continue;
      ++fields;
      const Rect text = InsetRect(field->frame(), 1, 1);  // where the field draws
      const size_t lines = WrapLines(field->stringValue(), field->font(), text.width()).size();
      // The field must be as high as its wrapped lines together; the tiny addend absorbs
      // floating-point rounding.
      EXPECT_GE(text.height() + 1e-9, LineHeight(field->font()) * static_cast<double>(lines)) << field->stringValue();
    }
  });
  // No button was added, so the alert supplies an OK of its own, which answers as the first
  // button.
  robot().click(Robot::ControlTitled("OK"));
  EXPECT_EQ(alert.runModal(), kAlertFirstButtonReturn);
  EXPECT_EQ(fields, 2);
}

TEST_F(ControlsTest, SnapshotsOfTheStandardControls) {
  Window win(MakeRect(0, 0, 420, 300));
  win.makeKeyAndOrderFront();
  View* c = win.contentView();
  const char* titles[] = {"Push", "Pressed", "Disabled"};
  for (int i = 0; i < 3; ++i) {
    auto* b = c->add(std::make_unique<Button>(MakeRect(10 + 100.0 * i, 250, 90, 32)));
    // One button for each look: plain, highlighted and disabled.
    b->setTitle(titles[i]);
    b->highlight(i == 1);
    b->setEnabled(i != 2);
  }
  for (int i = 0; i < 3; ++i) {
    auto* b = c->add(std::make_unique<Button>(MakeRect(10 + 100.0 * i, 215, 95, 22)));
    b->setButtonType(i == 2 ? ButtonType::Radio : ButtonType::Switch);
    b->setTitle(i == 0 ? "Off" : "On");
    b->setState(i == 0 ? 0 : 1);
  }
  auto* field = c->add(std::make_unique<TextField>(MakeRect(10, 180, 120, 22)));
  field->setEditable(true);
  field->setBezeled(true);
  field->setStringValue("12.50");
  c->add(std::make_unique<Stepper>(MakeRect(135, 180, 13, 22)));
  auto* slider = c->add(std::make_unique<Slider>(MakeRect(160, 180, 200, 24)));
  slider->setNumberOfTickMarks(10);
  slider->setDoubleValue(0.3);
  auto* pop = c->add(std::make_unique<PopUpButton>(MakeRect(10, 140, 150, 26)));
  pop->addItemsWithTitles({"Star", "Ring"});
  auto* box = c->add(std::make_unique<Box>(MakeRect(170, 60, 240, 110)));
  box->setTitle("Box");
  auto* progress = c->add(std::make_unique<ProgressIndicator>(MakeRect(10, 110, 150, 14)));
  progress->setDoubleValue(60);
  auto* scroller = c->add(std::make_unique<Scroller>(MakeRect(390, 70, 15, 90)));
  scroller->setDoubleValue(0.5);
  auto* tabs = c->add(std::make_unique<TabView>(MakeRect(10, 10, 150, 90)));
  tabs->addTabViewItem("One");
  tabs->addTabViewItem("Two");
  // The picture is written for people to look at and is not compared with a stored one; the test
  // fails only if it cannot be written.
  ASSERT_TRUE(win.writeSnapshotPNG(artifact("standard_controls.png")));
}

}  // namespace
