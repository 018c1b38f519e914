// The Carbon range editor driven by scripted keys and clicks: its key filter,
// when a field is applied, and how it closes.
#include <functional>

#include "carbon/CarbonDialogs.h"
#include "carbon/tests/CarbonFixture.h"

using namespace ui;

namespace {

using CarbonRangeEditTest = CarbonDialogTest;

// One scripted edit and its outcome. In the scripts, control 14 is the value field, 15 the lower
// bound, 16 the upper bound, 1 OK and 2 Cancel.
struct RangeCase {
  const char* name;
  int integer;
  float value;
  std::function<void(CarbonRangeEditTest&, Robot&)> script;
  int32_t result;
  // On Cancel, Escape or the close box these equal the starting numbers, even if a field had
  // already been applied inside the editor.
  float value_, min_, max_;  // what the caller holds afterwards
  int beeps;
};

// Range 0..100 with the value given, allowed 0..200.
const RangeCase kRangeCases[] = {
    {"upper bound 300 then Tab shows 200.00, no field focused", 0, 50,
     [](CarbonRangeEditTest& t, Robot& r) {
       // 300 is over the allowed end, 200, so Tab applies 200. The Cancel that follows leaves the
       // caller's upper bound at 100.
       r.click(CarbonDialogTest::Control(16)).type("300").key(kKeyTab);
       r.then([] {
         EXPECT_EQ(CarbonDialogTest::TextOf(16), "200.00");
         EXPECT_EQ(CarbonDialogTest::FocusID(), 0);
       });
       r.click(CarbonDialogTest::Control(2));
     },
     0, 50, 0, 100, 0},
    {"integer mode shows 200", 1, 50,
     [](CarbonRangeEditTest&, Robot& r) {
       // The same edit as above, but shown without decimals and confirmed with OK, so the caller's
       // upper bound does become 200.
       r.click(CarbonDialogTest::Control(16)).type("300").key(kKeyTab);
       r.then([] { EXPECT_EQ(CarbonDialogTest::TextOf(16), "200"); });
       r.click(CarbonDialogTest::Control(1));
     },
     1, 50, 0, 200, 0},
    {"a letter beeps and is swallowed; Escape restores, a second Escape cancels", 0, 50,
     [](CarbonRangeEditTest&, Robot& r) {
       // The 7 is accepted; the letter is refused and gives the one beep this row expects.
       r.click(CarbonDialogTest::Control(14)).type("7a");
       r.then([] { EXPECT_EQ(CarbonDialogTest::TextOf(14), "7"); });
       r.key(kKeyEscape);
       r.then([] {
         EXPECT_EQ(CarbonDialogTest::TextOf(14), "50.00");
         EXPECT_EQ(CarbonDialogTest::FocusID(), 0);
       });
       r.keyDown(kKeyEscape);  // the editor is gone before the key comes up
     },
     0, 50, 0, 100, 1},
    {"OK applies an upper bound typed and not yet applied", 0, 50,
     [](CarbonRangeEditTest&, Robot& r) { r.click(CarbonDialogTest::Control(16)).type("150").click(CarbonDialogTest::Control(1)); },
     1, 50, 0, 150, 0},
    {"OK clamps the value into the range it applied last", 0, 90,
     [](CarbonRangeEditTest&, Robot& r) { r.click(CarbonDialogTest::Control(16)).type("60").click(CarbonDialogTest::Control(1)); },
     1, 60, 0, 60, 0},
    {"Return applies the field; a second Return presses OK", 0, 50,
     [](CarbonRangeEditTest&, Robot& r) {
       // The value is held to the current range, 0 to 100, not to the allowed 0 to 200, so 120
       // becomes 100.
       r.click(CarbonDialogTest::Control(14)).type("120").key(kKeyReturn);
       r.then([] {
         EXPECT_EQ(CarbonDialogTest::TextOf(14), "100.00");
         EXPECT_EQ(CarbonDialogTest::FocusID(), 0);
       });
       r.keyDown(kKeyReturn);
     },
     1, 100, 0, 100, 0},
    {"a lower bound below the allowed range becomes its start", 0, 50,
     [](CarbonRangeEditTest&, Robot& r) {
       // A minus sign passes the key filter. The number is corrected only when Tab applies the
       // field.
       r.click(CarbonDialogTest::Control(15)).type("-10").key(kKeyTab);
       r.then([] { EXPECT_EQ(CarbonDialogTest::TextOf(15), "0.00"); });
       r.click(CarbonDialogTest::Control(1));
     },
     1, 50, 0, 100, 0},
    {"the close box gives 0", 0, 50,
     [](CarbonRangeEditTest&, Robot& r) { r.click(CarbonDialogTest::Control(16)).type("150").closeWindow(); },
     0, 50, 0, 100, 0},
};

TEST_F(CarbonRangeEditTest, ScriptedEdits) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row left in the application, so that the beep count below belongs
    // to this row alone.
    app().resetForTesting();
    float value = c.value, min = 0, max = 100;
    // The script is queued first because ShowRangeDlg does not return until the editor closes.
    c.script(*this, robot());
    EXPECT_EQ(carbon::ShowRangeDlg(c.integer, value, min, max, 0, 200), c.result);
    // The row with value 90 and a new upper bound of 60 shows the order inside OK: the bound is
    // applied first, then the value is clamped to it, so both end at 60.
    EXPECT_FLOAT_EQ(value, c.value_);
    EXPECT_FLOAT_EQ(min, c.min_);
    EXPECT_FLOAT_EQ(max, c.max_);
    EXPECT_EQ(app().beepCount(), c.beeps);
    EXPECT_EQ(widgetBundle, plugin_);
    EXPECT_EQ(CarbonWindowCount(), 0u);
    ExpectScriptDelivered(robot());
  }
}

TEST_F(CarbonRangeEditTest, ShowsTheKindValueAndRanges) {
  std::string kind, value, range, allowed;
  robot().then([&] {
    // The texts are copied out while the window is open, because its controls are gone once the
    // call returns.
    kind = TextOf(12), value = TextOf(10), range = TextOf(11), allowed = TextOf(13);
    EXPECT_TRUE(Key()->writeSnapshotPNG(artifact("carbon_range_edit.png")));
  });
  robot().click(Control(2));
  // Integer mode cuts the fraction instead of rounding, so 12.7 is shown as 12, not 13.
  float v = 12.7f, lo = -3, hi = 40;
  EXPECT_EQ(carbon::ShowRangeDlg(1, v, lo, hi, -10, 50), 0);
  EXPECT_EQ(kind, "Integer");
  EXPECT_EQ(value, "12");
  EXPECT_EQ(range, "-3..40");
  EXPECT_EQ(allowed, "-10..50");
}

}  // namespace
