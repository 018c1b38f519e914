// The clickable text: its colours, underline and cursor through hover and
// press, the visited state, the disabled look and the factories.
#include <gtest/gtest.h>

#include "dialog/ClickableTextGVP.h"
#include "dialog/tests/ActionLog.h"
#include "host/Globals.h"
#include "platform/ui/tests/HeadlessFixture.h"

namespace {

using ui::Color;
using ui::MakeRect;
using ui::Robot;

// Gives each test a 300 x 100 window holding one clickable text whose target is the log, so a
// click that counts shows up as an entry there. Gestures aim at the text's centre or at (250, 80),
// a point beyond the text, which spans x 20 to 140 and y 40 to 60.
class ClickableTextTest : public HeadlessTest {
 public:
  // For the tables' gestures, which get the fixture.
  ui::Robot& r() { return robot(); }
  // StatesFollowTheMouse also calls this by hand for each of its cases, so it must leave nothing
  // of the case before: it empties the log and replaces the window and the text.
  void SetUp() override {
    HeadlessTest::SetUp();
    log.entries.clear();
    win = keyWindow(300, 100);
    text = CreateTextControl(20, 40, 120, 20, win->contentView(), "Visit the site", 1, 0);
    ASSERT_NE(text, nullptr);
    text->setTarget(&log);
    text->setAction("act:");
  }
  Robot::Locator Over() { return Robot::CenterOf(text); }
  Robot::Locator Away() { return Robot::At({250, 80}); }

  std::unique_ptr<ui::Window> win;
  ClickableTextGVP* text = nullptr;
  ActionLog log;
};

const Color kNormal = Color::RGB(0, 53 / 255.0, 241 / 255.0);
const Color kTracking = Color::RGB(1, 0, 0);
const Color kVisited = Color::RGB(85 / 255.0, 40 / 255.0, 141 / 255.0);
const Color kDisabled = Color::Gray(127 / 255.0);

// The steps of a case build on each other: each starts from the state the one before left, and its
// action count is the total since the case began, not the number that step sent.
TEST_F(ClickableTextTest, StatesFollowTheMouse) {
  struct Step {
    const char* what;
    std::function<void(ClickableTextTest&)> gesture;
    Color color;
    bool underline;
    ui::CursorKind cursor;
    size_t actions;
  };
  struct Case {
    signed char underlined;
    std::vector<Step> steps;
  };
  using K = ui::CursorKind;
  // Returns a gesture instead of making one, so that the table can hold it. The pressed steps move
  // over the text first, because the underline and the hand come from hovering.
  auto move = [](bool over) { return [over](ClickableTextTest& t) { t.r().moveTo(over ? t.Over() : t.Away()); }; };
  auto press = [](ClickableTextTest& t) { t.r().press(t.Over()); };
  auto dragOut = [](ClickableTextTest& t) { t.r().dragTo(t.Away()); };
  auto dragIn = [](ClickableTextTest& t) { t.r().dragTo(t.Over()); };
  auto release = [](ClickableTextTest& t) { t.r().release(); };
  const Case cases[] = {
      {0,
       {{"at rest", nullptr, kNormal, false, K::Arrow, 0},
        {"hovered", move(true), kNormal, true, K::PointingHand, 0},
        {"left", move(false), kNormal, false, K::Arrow, 0},
        {"pressed", [&](ClickableTextTest& t) { move(true)(t); press(t); }, kTracking, true, K::PointingHand, 0},
        // The press runs its own loop: the tracking area hears of the mouse
        // again only after it, so the underline stays while pressed.
        {"dragged out", dragOut, kNormal, true, K::PointingHand, 0},
        {"released outside", release, kNormal, true, K::PointingHand, 0},
        {"pressed again", [&](ClickableTextTest& t) { move(true)(t); press(t); }, kTracking, true, K::PointingHand, 0},
        {"out and back in", [&](ClickableTextTest& t) { dragOut(t); dragIn(t); }, kTracking, true, K::PointingHand, 0},
        {"released inside", release, kVisited, true, K::PointingHand, 1},
        {"left after the visit", move(false), kVisited, false, K::Arrow, 1}}},
      {-1,
       {{"at rest", nullptr, kNormal, false, K::Arrow, 0},
        {"hovered: red, no underline", move(true), kTracking, false, K::PointingHand, 0},
        {"left", move(false), kNormal, false, K::Arrow, 0}}},
      {1,
       {{"at rest: underlined", nullptr, kNormal, true, K::Arrow, 0},
        {"hovered", move(true), kNormal, true, K::PointingHand, 0}}},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once for this test. Running it again for each case is
    // what keeps the visited colour and the one action of the first case out of the next.
    SetUp();
    text->setAlwaysUnderlined(c.underlined);
    for (const Step& s : c.steps) {
      if (s.gesture) s.gesture(*this);
      // The checks are queued with the robot so that each falls between its own gesture and the
      // next one. They hold s and c by reference, which works because app().run() plays the queue
      // before this pass of the loop ends.
      robot().then([this, &s, &c] {
        EXPECT_EQ(text->textColor(), s.color) << int(c.underlined) << " " << s.what;
        EXPECT_EQ(text->showsUnderline(), s.underline) << int(c.underlined) << " " << s.what;
        EXPECT_EQ(app().currentCursor(), s.cursor) << int(c.underlined) << " " << s.what;
        EXPECT_EQ(log.count(), s.actions) << int(c.underlined) << " " << s.what;
      });
    }
    app().run();
  }
}

TEST_F(ClickableTextTest, ADisabledTextIsGreyKeepsTheArrowAndSendsNothing) {
  text->setEnabled(false);
  EXPECT_EQ(text->textColor(), kDisabled);
  robot().moveTo(Over()).click(Over());
  app().run();
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(app().currentCursor(), ui::CursorKind::Arrow);
  EXPECT_FALSE(text->isActive());
  EXPECT_EQ(text->underlineColor(), kDisabled);
  text->setEnabled(true);
  EXPECT_EQ(text->textColor(), kNormal);
}

TEST_F(ClickableTextTest, TheFactoriesSetColoursFontUnderlineAndBackground) {
  // Without a parent view the factory makes no control and answers null.
  EXPECT_EQ(CreateTextControl(0, 0, 10, 10, nullptr, "x", 1, 0), nullptr);
  const Color green = Color::RGB(0, 0.6, 0), back = Color::Gray(0.9);
  OSXVersion = 0x1070;
  ClickableTextGVP* t = CreateTextControlColoredBack(20, 10, 150, 20, win->contentView(), 7, "Help", 1, 0, green,
                                                     std::nullopt, std::nullopt, std::nullopt, 12, 1, back);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->iID(), 7);
  EXPECT_EQ(t->stringValue(), "Help");
  EXPECT_EQ(t->textColor(), green);
  EXPECT_EQ(t->trackingClickableTextColor(), kTracking);  // unset colours keep their defaults
  EXPECT_EQ(t->font().size, 12);
  EXPECT_EQ(t->underlined(), 1);
  EXPECT_TRUE(t->drawsBackground());
  EXPECT_EQ(t->backgroundColor(), back);
  // A null title reads back as an empty string. This call passes 0 where the one above passes 1
  // after the title, and the text then shows the last of the four colours, Blue, from the start.
  ClickableTextGVP* off = CreateTextControlColored(20, 60, 150, 20, win->contentView(), nullptr, 0, 0, std::nullopt,
                                                   std::nullopt, std::nullopt, Color::Blue(), 200, 0);
  EXPECT_EQ(off->stringValue(), "");
  EXPECT_EQ(off->textColor(), Color::Blue());
}

TEST_F(ClickableTextTest, SnapshotsInEveryState) {
  text->setAlwaysUnderlined(0);
  // The state is captured by value: the picture is taken when the queue runs, long after the
  // string passed to this call is gone.
  auto shot = [&](const std::string& state) {
    robot().then([&, state] { EXPECT_TRUE(win->writeSnapshotPNG(artifact("clickable_text_" + state + ".png"))); });
  };
  shot("enabled");
  robot().moveTo(Over());
  shot("hovered");
  robot().press(Over());
  shot("pressed");
  robot().release().moveTo(Away());
  shot("visited");
  // Disabling has to go through the queue too. Called directly it would take effect before
  // app().run() plays the gestures, and the earlier pictures would show a disabled text.
  robot().then([&] { text->setEnabled(false); });
  shot("disabled");
  app().run();
  // The one press and release over the text sent the single action; the pictures themselves send
  // none.
  EXPECT_EQ(log.count(), 1u);
}

}  // namespace
