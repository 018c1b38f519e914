// The preset list: its geometry, picking rows by mouse and keys, scrolling,
// the folder icons, very long lists and its looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dialog/ListIcons.h"
#include "dialog/MyListGVP.h"
#include "dialog/tests/ActionLog.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Exercises a scrolling list of 17-point rows through simulated mouse gestures, direct key events
// and pixels read from its pictures. Fill() loads numbered rows, Row() aims at a visible row
// whatever the scroll position, and the log records the selection at the moment an action arrives.
// Mouse steps are queued on robot() and happen in app().run(), whereas Key() acts at once. Offsets
// are fractions from 0 to 1 of the height that does not fit, not points.
class ListTest : public HeadlessTest {
 public:
  // For the tables' gestures, which get the fixture.
  ui::Robot& r() { return robot(); }
  void SetUp() override {
    HeadlessTest::SetUp();
    log.entries.clear();
    win = keyWindow(300, 200);
    list = win->contentView()->add(std::make_unique<MyListGVP>(MakeRect(10, 20, 215, 117)));
    list->SetTitle("Basic settings");
    list->setTarget(&log);
    list->setAction("act:");
  }
  void Fill(int n) {
    names.clear();
    // All names are stored before any pointer is taken, since growing the vector could move the
    // strings and leave earlier c_str() pointers dangling.
    for (int i = 0; i < n; ++i) names.push_back("Preset " + std::to_string(i));
    std::vector<const char*> lines;
    for (auto& s : names) lines.push_back(s.c_str());
    list->CreateImage(n, lines.data());
  }
  // The middle of visible row `i` (0 at the top of the row area).
  Robot::Locator Row(int i) { return Robot::InView(list, {100, 100 - 17.0 * i - 8.5}); }
  // Hands the event straight to the list, so it needs neither keyboard focus nor app().run().
  void Key(uint16_t code) {
    Event e;
    e.type = EventType::KeyUp;
    e.keyCode = code;
    list->keyUp(e);
  }

  std::unique_ptr<Window> win;
  MyListGVP* list = nullptr;
  std::vector<std::string> names;
  ActionLog log{[](Object* s) { return static_cast<MyListGVP*>(s)->iSelected(); }};
};

TEST_F(ListTest, ThePictureHoldsEveryRowAndTheScrollerOnlyWhenTheyDoNotFit) {
  // The 215 by 117 frame leaves 15 points at the right for the scroller and 17 at the top for the
  // header.
  EXPECT_EQ(list->clipWidth(), 200);
  EXPECT_EQ(list->clipHeight(), 100);
  EXPECT_EQ(list->header()->frame().minY(), 100);
  struct Case {
    int lines, height;
    bool scroller;
  };
  // The height is 17 per line but at least the visible 100: 5 lines need 85 and get 100, while 6
  // need 102, two points too many, and switch the scroller on.
  const Case cases[] = {{10, 170, true}, {5, 100, false}, {0, 100, false}, {6, 102, true}};
  for (const Case& c : cases) {
    Fill(c.lines);
    EXPECT_EQ(list->scrollHeight(), c.height) << c.lines;
    EXPECT_EQ(list->scroller()->isEnabled(), c.scroller) << c.lines;
    ASSERT_NE(list->picture(), nullptr);
    EXPECT_EQ(list->picture()->pixelsHigh(), c.height);
  }
}

TEST_F(ListTest, ClickingARowPicksItAndSendsTheAction) {
  Fill(5);
  struct Case {
    const char* click;
    std::function<void(ListTest&)> run;
    int selected;
    size_t actions;
  };
  const Case cases[] = {
      {"row 2", [](ListTest& t) { t.r().click(t.Row(2)); }, 2, 1},
      {"the same row again", [](ListTest& t) { t.r().click(t.Row(2)).click(t.Row(2)); }, 2, 2},
      {"below the last line", [](ListTest& t) { t.r().click(Robot::InView(t.list, {100, 6})); }, -1, 0},
      {"pressed on a row, released over the header", [](ListTest& t) {
         t.r().moveTo(t.Row(0)).press(t.Row(0)).dragTo(Robot::InView(t.list, {100, 108})).release();
       }, -1, 0},
      {"released over the scroller", [](ListTest& t) {
         t.r().moveTo(t.Row(1)).press(t.Row(1)).dragTo(Robot::InView(t.list, {207, 80})).release();
       }, -1, 0},
  };
  for (const Case& c : cases) {
    log.entries.clear();
    // Without this reset a selection left by the previous case could hide a gesture that wrongly
    // picks nothing, or spoil one that should.
    list->SetSelected(-1);
    c.run(*this);
    app().run();
    EXPECT_EQ(list->iSelected(), c.selected) << c.click;
    EXPECT_EQ(log.count(), c.actions) << c.click;
  }
  Fill(0);
  list->SetSelected(3);
  robot().click(Row(0));
  app().run();
  EXPECT_EQ(list->iSelected(), -1);  // an empty list selects nothing
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(ListTest, ArrowKeysMoveTheSelectionAndScrollItIntoView) {
  Fill(10);
  Key(kKeyDownArrow);
  EXPECT_EQ(list->iSelected(), 0);  // from no selection: row 0
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(log.entries[0].value, 0);
  Key(kKeyUpArrow);
  EXPECT_EQ(list->iSelected(), 0);  // not above the first row
  for (int i = 0; i < 4; ++i) Key(kKeyDownArrow);
  EXPECT_EQ(list->offset(), 0);  // row 4 ends at 85 of 100: still in view
  // Row 5 overshoots by just 2 points, yet the list moves by a whole row: 17 of the 70 hidden
  // points (170 - 100).
  Key(kKeyDownArrow);
  EXPECT_FLOAT_EQ(list->offset(), 17.0f / 70);  // row 5 ends at 102: one row on
  for (int i = 0; i < 10; ++i) Key(kKeyDownArrow);
  EXPECT_EQ(list->iSelected(), 9);  // not past the last row
  EXPECT_FLOAT_EQ(list->offset(), 1);
  Key(kKeyA);
  EXPECT_EQ(list->iSelected(), 9);
  // 1 down, 1 up, then 4, 1 and 10 downs make 17; the letter key adds none.
  EXPECT_EQ(log.count(), 17u);  // every arrow, even one that stays put
}

TEST_F(ListTest, TheWheelAndTheScrollerMoveTheWindowOfRows) {
  Fill(10);
  robot().scroll(Row(0), -1);
  robot().then([&] { EXPECT_FLOAT_EQ(list->offset(), 0.1f); });
  robot().click(Robot::InView(list, {207, 8}));  // the line-down arrow
  robot().then([&] { EXPECT_FLOAT_EQ(list->offset(), 0.2f); });
  // Far more than the list can scroll, so the offset must stop at 1.
  robot().scroll(Row(0), -50);
  // The click lands 8.5 points into the view, 78.5 into the list, and 78.5 / 17 rounds down to 4.
  robot().click(Row(0));  // the top visible row is now row 4 (70 points down)
  app().run();
  EXPECT_FLOAT_EQ(list->offset(), 1);
  EXPECT_EQ(list->iSelected(), 4);
  // Three rows fit, so the offset must fall back from 1 to 0.
  Fill(3);
  EXPECT_EQ(list->offset(), 0);
  robot().scroll(Row(0), -1);  // nothing to scroll
  app().run();
  EXPECT_EQ(list->offset(), 0);
}

TEST_F(ListTest, FoldersShowTheirIconAndDotDotTheBackArrow) {
  // A leading tab marks a folder line.
  const char* lines[] = {"\tFolder", "\t..", "Preset"};
  list->CreateImage(3, lines);
  const Image* pic = list->picture();
  ASSERT_NE(pic, nullptr);
  uint8_t folder[4], back[4];
  pic->pixelAt(5 + 12, 8, folder);  // inside each icon, away from its outline
  // Picture rows count down from the top, so the second row's icon is 17 pixels further on.
  pic->pixelAt(5 + 12, 17 + 8, back);
  EXPECT_GT(folder[2], folder[0] + 60);  // blue folder
  EXPECT_NE(back[0], 255);
  EXPECT_NE(std::vector<int>(folder, folder + 3), std::vector<int>(back, back + 3));
}

TEST_F(ListTest, AListTallerThanAPictureIsDrawnAsItScrolls) {
  Fill(2000);
  EXPECT_EQ(list->scrollHeight(), 34000);
  EXPECT_EQ(list->picture(), nullptr);
  robot().scroll(Row(0), -4000);
  robot().click(Row(0));
  robot().then([&] { EXPECT_TRUE(win->writeSnapshotPNG(artifact("list_long_end.png"))); });
  app().run();
  // The end of the list hides 34000 - 100 = 33900 points; the click is at 33908.5, and divided by
  // 17 that falls in row 1994.
  EXPECT_EQ(list->iSelected(), 1994);
  // The selection bar darkens the top row blue; the row below has its text.
  auto bar = PixelOf(artifact("list_long_end.png"), 10 + 190, 200 - (20 + 92));
  ASSERT_EQ(bar.size(), 3u);
  EXPECT_GT(bar[2], bar[0] + 60);
  bool ink = false;
  // Height 75 is 25 points down, inside row 1995, which spans 15 to 32. Letters have gaps, so the
  // scan looks for one dark pixel along the line.
  for (int x = 10 + 5; x < 10 + 80 && !ink; ++x) {
    auto p = PixelOf(artifact("list_long_end.png"), x, 200 - (20 + 75));
    ink = p.size() == 3 && p[0] < 128;
  }
  EXPECT_TRUE(ink);
}

TEST_F(ListTest, TheListKeepsItsOwnCopyOfTheLines) {
  std::vector<char*> lines;
  for (const char* s : {"\tA", "B", "C"}) lines.push_back(strdup(s));
  list->CreateImage(3, lines.data());
  for (char* s : lines) std::free(s);  // the preset list is freed and reloaded
  list->setFrameSize(Size{215, 60});
  // Runs after the strings are freed, so a list that had kept the caller's pointers would be
  // reading freed memory. The new clip height is 60 - 17 = 43, less than the 51 points of three
  // rows.
  list->Resizing();
  EXPECT_EQ(list->clipHeight(), 43);
  EXPECT_EQ(list->scrollHeight(), 51);
  EXPECT_TRUE(list->scroller()->isEnabled());
  EXPECT_EQ(list->header()->frame().minY(), 43);
  EXPECT_TRUE(win->writeSnapshotPNG(artifact("list_resized.png")));
}

TEST_F(ListTest, ADisabledListIgnoresEveryInput) {
  Fill(10);
  list->setEnabled(0);
  robot().click(Row(1)).scroll(Row(1), -3);
  app().run();
  Key(kKeyDownArrow);
  // Calls the scroller's handler directly, to show that the list itself refuses the change and
  // does not merely rely on a disabled scroller.
  list->ScrollerChanged(list->scroller());
  EXPECT_EQ(list->iSelected(), -1);
  EXPECT_EQ(list->offset(), 0);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(ListTest, SnapshotsInEveryState) {
  const char* lines[] = {"Default", "\t..", "\tWinter", "Hoarfrost", "Ice flowers", "Needles", "Rime", "Snow"};
  list->CreateImage(8, lines);
  list->SetSelected(3);
  auto shot = [&](const std::string& state) {
    // `state` is captured by value because the closure runs in app().run(), long after the
    // argument has gone.
    robot().then([&, state] { EXPECT_TRUE(win->writeSnapshotPNG(artifact("list_" + state + ".png"))); });
  };
  shot("enabled");
  robot().moveTo(Row(4));
  shot("hovered");
  robot().press(Row(4));
  shot("pressed");
  robot().release();
  // Queued, because a direct call would disable the list before any of the earlier steps had
  // played.
  robot().then([&] { list->setEnabled(0); });
  shot("disabled");
  app().run();
  EXPECT_EQ(list->iSelected(), 4);
}

}  // namespace
