// The range editor: each field checked as it is applied, OK and Cancel, the
// ways it can end, and its looks.
#include <gtest/gtest.h>

#include "host/Alerts.h"
#include "host/tests/AlertRecorder.h"
#include <limits>
#include <string>

#include "dialog/RangeEditControllerGVP.h"
#include "dialog/RangeEditor.h"
#include "dialog/RangeRules.h"
#include "dialog/tests/RangeEditorBundle.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

using Which = MyTextFieldRangeGVP* (RangeEditControllerGVP::*)() const;
// Accessors are stored instead of field pointers because scripts are written before ShowRangeDlg
// runs, when rangeEditController may still be null.
constexpr Which kValue = &RangeEditControllerGVP::valueField;
constexpr Which kMin = &RangeEditControllerGVP::minField;
constexpr Which kMax = &RangeEditControllerGVP::maxField;

// Scripts only queue input. ShowRangeDlg then runs the modal loop that plays it back, and the
// checks follow once it has returned. Results seen halfway go through look into seen.
class RangeEditorTest : public HeadlessTest {
 public:  // the tables' scripts reach in
  using HeadlessTest::app;
  using HeadlessTest::robot;

  // Types into a field; Return applies it, else the edit stays open.
  void type(Which field, const std::string& text, bool apply = true) {
    // The typed text replaces what the field held: "60" typed over 50 gives 60, not a mixture.
    robot().click(RangeEditorField(field)).type(text);
    if (apply) robot().key(kKeyReturn);
  }
  // Notes the field's text (or whether the editor is open) as it is then.
  void look(const char* name, Which field = nullptr) {
    // The text is read inside a queued step, after the input queued before it, and not when the
    // script is written. Two looks join with a space, as in "value=50.00 editor=open".
    robot().then([this, name, field] {
      seen += std::string(seen.empty() ? "" : " ") + name + "=";
      if (!rangeEditController) seen += "?";
      else if (field) seen += (rangeEditController->*field)()->stringValue();
      else seen += app().modalWindow() == rangeEditController->window() ? "open" : "closed";
    });
  }
  RangeEditorBundle bundle{"RangeEditor"};
  std::string seen;
};

TEST_F(RangeEditorTest, FieldsAreCheckedAsTheyAreAppliedAndOKHandsBackTheResult) {
  struct Row {
    const char* name;
    bool integer;
    std::function<void(RangeEditorTest&)> script;
    int32_t result;
    // Rows start from value 50 and bounds 0 to 100, with 0 to 200 allowed, so "300" as the upper
    // bound comes back as 200 with one beep.
    float value, min, max;  // what the caller holds afterwards
    int beeps;
    const char* seen;
  };
  const auto ok = [](RangeEditorTest& t) { t.robot().click(Robot::ControlTitled("OK")); };
  const auto cancel = [](RangeEditorTest& t) { t.robot().click(Robot::ControlTitled("Cancel")); };
  const Row rows[] = {
      {"300 as the upper bound", false, [&](RangeEditorTest& t) { t.type(kMax, "300"); t.look("max", kMax); ok(t); },
       1, 50, 0, 200, 1, "max=200.00"},
      {"50 then 40", false,
       [&](RangeEditorTest& t) { t.type(kMin, "50"); t.type(kMax, "40"); t.look("max", kMax); ok(t); },
       1, 50, 50, 51, 1, "max=51.00"},
      // A bound pushed one step past the other stops at the allowed range's end.
      {"an upper bound under a lower bound at the allowed end", false,
       [&](RangeEditorTest& t) {
         // The upper bound goes up first to make room for 199.5 below it. Then 100 lies under the
         // lower bound, one step past that would be 200.5, and the allowed end holds it at 200.
         t.type(kMax, "200");
         t.type(kMin, "199.5");
         t.type(kMax, "100");
         t.look("max", kMax);
         ok(t);
       },
       1, 199.5f, 199.5f, 200, 2, "max=200.00"},
      {"a lower bound over an upper bound at the allowed start", false,
       [&](RangeEditorTest& t) {
         // The mirror case: 10 lies over the upper bound 0.5, one step below that is -0.5, and the
         // allowed start holds it at 0.
         t.type(kMax, "0.5");
         t.type(kMin, "10");
         t.look("min", kMin);
         ok(t);
       },
       1, 0.5f, 0, 0.5f, 2, "min=0.00"},
      {"-10 as the lower bound", false, [&](RangeEditorTest& t) { t.type(kMin, "-10"); t.look("min", kMin); ok(t); },
       1, 50, 0, 100, 1, "min=0.00"},
      {"150 as the value", false, [&](RangeEditorTest& t) { t.type(kValue, "150"); t.look("value", kValue); ok(t); },
       1, 100, 0, 100, 1, "value=100.00"},
      {"12.7 in integer mode", true, [&](RangeEditorTest& t) { t.type(kValue, "12.7"); t.look("value", kValue); ok(t); },
       1, 12, 0, 100, 0, "value=12"},
      {"not a number", false, [&](RangeEditorTest& t) { t.type(kValue, "x1"); t.look("value", kValue); ok(t); },
       1, 0, 0, 100, 0, "value=0.00"},
      {"OK while a field is edited", false, [&](RangeEditorTest& t) { t.type(kValue, "60", false); ok(t); },
       1, 60, 0, 100, 0, ""},
      // The bound moves below the value at OK: the value follows it.
      {"OK after lowering the upper bound", false,
       [&](RangeEditorTest& t) { t.type(kValue, "90", false); t.type(kMax, "60", false); ok(t); },
       1, 60, 0, 60, 0, ""},
      {"Escape, then Cancel twice", false,
       [&](RangeEditorTest& t) {
         // Escape drops the 77 and shows 50.00 again. The first Cancel still leaves the editor
         // open, and the second ends it with 0.
         t.type(kValue, "77", false);
         t.robot().key(kKeyEscape);
         t.look("value", kValue);
         cancel(t);
         t.look("editor");
         cancel(t);
       },
       0, 50, 0, 100, 0, "value=50.00 editor=open"},
      {"Escape after a correction", false,
       [&](RangeEditorTest& t) {
         // Escape goes back to the last applied text, which is the corrected 200.00 and neither
         // the typed 300 nor the initial 100.
         t.type(kMax, "300");
         t.type(kMax, "7", false);
         t.robot().key(kKeyEscape);
         t.look("max", kMax);
         ok(t);
       },
       1, 50, 0, 200, 1, "max=200.00"},
      {"Cancel while editing", false,
       [&](RangeEditorTest& t) {
         // With an edit open, the first Cancel only undoes it, so the field shows 100.00 and the
         // editor stays. Closing takes the second Cancel.
         t.type(kMax, "150", false);
         cancel(t);
         t.look("max", kMax);
         t.look("editor");
         cancel(t);
       },
       0, 50, 0, 100, 0, "max=100.00 editor=open"},
      {"Return outside the fields", false,
       [&](RangeEditorTest& t) { t.type(kMin, "20"); t.robot().then([] {
           // Taking the focus from the fields sends Return to the window, where it ends the dialog
           // as OK does, and the applied 20 is handed back. This has to be a queued step, since
           // the editor is not open while the script is being written.
           rangeEditController->window()->makeFirstResponder(nullptr); }).keyDown(kKeyReturn); },
       1, 50, 20, 100, 0, ""},
      {"Escape outside the fields", false,
       [&](RangeEditorTest& t) { t.type(kMin, "20"); t.robot().then([] {
           // Here Escape ends the dialog as Cancel does: the caller keeps 0 as its lower bound
           // although 20 had been applied in the field.
           rangeEditController->window()->makeFirstResponder(nullptr); }).keyDown(kKeyEscape); },
       0, 50, 0, 100, 0, ""},
      {"the close box", false, [&](RangeEditorTest& t) { t.type(kMax, "150"); t.robot().closeWindow(); },
       0, 50, 0, 100, 0, ""},
      // Neither OK nor Cancel: the loop ends without an answer, which is no OK.
      {"input runs out", false, [&](RangeEditorTest& t) { t.type(kMax, "150"); }, 0, 50, 0, 100, 0, ""},
  };
  for (const Row& row : rows) {
    seen.clear();
    // The beep count runs on for the whole application, so a row compares only the difference.
    const int beeps = app().beepCount();
    float value = 50, min = 0, max = 100;
    row.script(*this);
    // This call returns only when the modal loop has ended, which is why the script has to be
    // queued before it.
    const int32_t result = ShowRangeDlg(row.integer, value, min, max, 0, 200);
    EXPECT_EQ(result, row.result) << row.name;
    // Exact float comparison works because the expected numbers, 199.5 and 0.5 included, have
    // exact binary forms.
    EXPECT_EQ(value, row.value) << row.name;
    EXPECT_EQ(min, row.min) << row.name;
    EXPECT_EQ(max, row.max) << row.name;
    EXPECT_EQ(app().beepCount() - beeps, row.beeps) << row.name;
    EXPECT_EQ(seen, row.seen) << row.name;
    // Steps left in the queue would be played into the next row's dialog.
    EXPECT_EQ(robot().pending(), 0u) << row.name;
    // The controller is kept and hidden after closing, not freed. ASSERT is needed because the
    // next line dereferences it.
    ASSERT_TRUE(rangeEditController);
    EXPECT_FALSE(rangeEditController->window()->isVisible()) << row.name;
    EXPECT_EQ(app().modalDepth(), 0u) << row.name;
  }
}

// Both editors' rules, at and around the ends of the allowed range.
TEST(RangeRules, EveryCorrectedBoundStaysInsideTheAllowedRange) {
  // For an upper bound, other is the lower bound, and the reverse. A correction lands one step
  // from other, or from the nearer allowed end, and is then held inside the allowed range.
  struct Row {
    bool upper;
    float entered, other, allowedMin, allowedMax;
    float kept;
    bool corrected;
  };
  // Comparisons with NaN are false, so it slips through a plain less-than test. The rows expect it
  // to be treated as a bad bound: 10 + 1 = 11 for the upper one, 100 - 1 = 99 for the lower.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {true, 150, 199.5f, 0, 200, 200, true},    // one past the lower bound would be 200.5
      {true, 150, 200, 0, 200, 200, true},       // the lower bound already at the end
      {true, 5, 10, 0, 200, 11, true},           // the rule as it stands inside
      {true, 300, 10, 0, 200, 200, true},
      {true, -5, -20, 0, 200, 1, true},          // at or under the allowed start
      {true, -5, -20, 0, 0.5f, 0.5f, true},      // a step wider than the allowed range
      {true, nan, 10, 0, 200, 11, true},
      {true, 50, 10, 0, 200, 50, false},
      {false, 10, 0.5f, 0, 200, 0, true},        // one under the upper bound would be -0.5
      {false, 10, 0, 0, 200, 0, true},
      {false, 50, 40, 0, 200, 39, true},
      {false, -10, 100, 0, 200, 0, true},
      {false, 250, 300, 0, 200, 199, true},
      {false, 250, 300, 0, 0.5f, 0, true},
      {false, nan, 100, 0, 200, 99, true},
      {false, 50, 100, 0, 200, 50, false},
  };
  for (const Row& r : rows) {
    // The allowed ranges in the table start at 0, so -1 shows up as a failure if the function
    // returns without writing kept. It has to be written for accepted numbers too.
    float kept = -1;
    const bool corrected = r.upper ? CorrectUpperBound(r.entered, r.other, r.allowedMin, r.allowedMax, &kept)
                                   : CorrectLowerBound(r.entered, r.other, r.allowedMin, r.allowedMax, &kept);
    SCOPED_TRACE(std::string(r.upper ? "upper " : "lower ") + std::to_string(r.entered) + " other " +
                 std::to_string(r.other) + " allowed " + std::to_string(r.allowedMin) + ".." + std::to_string(r.allowedMax));
    EXPECT_EQ(kept, r.kept);
    EXPECT_EQ(corrected, r.corrected);
    // These two state the invariant itself, so a new row with a wrong expected number still gets
    // caught outside the range.
    EXPECT_GE(kept, r.allowedMin);
    EXPECT_LE(kept, r.allowedMax);
  }
}

TEST_F(RangeEditorTest, TheWindowShowsKindValueAndRanges) {
  struct Row {
    bool integer;
    const char* texts;
  };
  // The texts follow the order of the captions below, with the edit field's text last. Integer
  // mode shows 50.5 as 50.
  const Row rows[] = {{false, "Float 50.50 0.00..100.00 -10.00..200.00 50.50"}, {true, "Integer 50 0..100 -10..200 50"}};
  for (const Row& row : rows) {
    std::string texts;
    // The step runs inside ShowRangeDlg, while texts is still alive, so capturing by reference
    // works.
    robot().then([&] {
      RangeEditControllerGVP* c = rangeEditController;
      Window* w = c->window();
      for (const char* title : {"Kind:", "Value:", "Range:", "Allowed:"}) {
        // Each caption's value sits to its right on the same line.
        const View* caption = nullptr;
        for (auto& v : w->contentView()->subviews())
          if (auto* t = dynamic_cast<TextField*>(v.get()); t && t->stringValue() == title) caption = t;
        // ASSERT leaves only this lambda. The Cancel queued after it still ends the dialog.
        ASSERT_TRUE(caption) << title;
        // Caption and value are paired by equal minY alone, so a label moved by one point loses
        // its text here.
        for (auto& v : w->contentView()->subviews())
          if (auto* t = dynamic_cast<TextField*>(v.get()); t && t != caption && t->frame().minY() == caption->frame().minY())
            texts += (texts.empty() ? "" : " ") + t->stringValue();
      }
      texts += " " + c->valueField()->stringValue();
    });
    robot().click(Robot::ControlTitled("Cancel"));
    float value = 50.5f, min = 0, max = 100;
    EXPECT_EQ(ShowRangeDlg(row.integer, value, min, max, -10, 200), 0);
    EXPECT_EQ(texts, row.texts);
  }
}

TEST_F(RangeEditorTest, ClosingTheEditorWhileHiddenLeavesOtherLoopsRunning) {
  float value = 50, min = 0, max = 100;
  // One round of open and Cancel creates the controller and leaves it hidden, which is the state
  // under test.
  robot().click(Robot::ControlTitled("Cancel"));
  ASSERT_EQ(ShowRangeDlg(0, value, min, max, 0, 200), 0);
  // Another modal window; the hidden editor's close and buttons must not end it.
  auto other = keyWindow(200, 100);
  Button* done = other->contentView()->add(std::make_unique<Button>(MakeRect(10, 10, 80, 30)));
  done->setTitle("Done");
  struct Stopper : Responder {
    // The code 7 differs from the 0 and 1 that ShowRangeDlg returns, so a loop ended by the editor
    // cannot pass for one ended by Done.
    Stopper() { RegisterAction("done:", [](Object*) { Application::shared().stopModalWithCode(7); }); }
  } stopper;
  done->setTarget(&stopper);
  done->setAction("done:");
  // Runs while the other window's modal loop is active. If either call stopped the innermost loop,
  // runModalForWindow would return before the Done click was played.
  robot().then([] {
    rangeEditController->windowWillClose(rangeEditController->window());
    rangeEditController->OKPress(nullptr);
  });
  robot().click(Robot::ControlTitled("Done"));
  EXPECT_EQ(app().runModalForWindow(other.get()), 7);
}

TEST_F(RangeEditorTest, WithoutTheBundleTheEditorSaysSoAndChangesNothing) {
  AlertRecorder alerts;
  float value = 5, min = 1, max = 9;
  // The bundle pointer is global, so it is put back after each null spell. The checks in between
  // are EXPECT, not ASSERT, so a failure cannot skip the restoring.
  PluginBundle* saved = pluginBundle;
  pluginBundle = nullptr;
  EXPECT_EQ(ShowRangeDlg(0, value, min, max, 0, 10), 0);  // nothing loaded yet
  pluginBundle = saved;
  // One Cancel is enough, because of the three calls only the second opens the window.
  robot().click(Robot::ControlTitled("Cancel"));
  EXPECT_EQ(ShowRangeDlg(0, value, min, max, 0, 10), 0);  // loads it
  pluginBundle = nullptr;
  EXPECT_EQ(ShowRangeDlg(0, value, min, max, 0, 10), 0);  // loaded, but no bundle
  pluginBundle = saved;
  // One alert comes from the first call and one from the third, so a loaded controller does not do
  // away with the need for a bundle.
  EXPECT_EQ(alerts.texts, (std::vector<std::string>{"Error get Bundle with Identifier", "Error get Bundle with Identifier"}));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 9);
}

TEST_F(RangeEditorTest, SnapshotsOfTheStates) {
  // Pictures are taken in queued steps, between the inputs that bring about each state.
  auto shot = [this](const char* name) {
    robot().then([name] { EXPECT_TRUE(rangeEditController->window()->writeSnapshotPNG(artifact(name))); });
  };
  shot("range_editor_enabled.png");
  robot().moveTo(Robot::ControlTitled("OK"));
  shot("range_editor_hovered.png");
  // The 140 is left unapplied, and the button is held down for the picture. Letting go then
  // completes OK, which applies the open edit and returns max as 140.
  type(kMax, "140", false);
  robot().press(Robot::ControlTitled("OK"));
  shot("range_editor_pressed.png");
  robot().release();
  float value = 40, min = 0, max = 100;
  EXPECT_EQ(ShowRangeDlg(0, value, min, max, 0, 200), 1);
  EXPECT_EQ(max, 140);
  robot().then([] {
    RangeEditControllerGVP* c = rangeEditController;
    for (auto& v : c->window()->contentView()->subviews())
      if (auto* control = dynamic_cast<Control*>(v.get())) control->setEnabled(false);
  });
  shot("range_editor_disabled.png");
  // With the buttons disabled the close box is the way left to end the dialog, and it counts as
  // Cancel.
  robot().closeWindow();
  EXPECT_EQ(ShowRangeDlg(0, value, min, max, 0, 200), 0);
}

}  // namespace
