// What the pointer brings: tracking areas after resizes, cursor rectangles,
// tool tips after a hover; and the looks of the default button and of small
// controls; classes found by bundle and name.
#include <gtest/gtest.h>

#include "platform/mac/Bundle.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Slider.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// The tests queue pointer moves, presses and waits on the robot, then let app().run() or an
// alert's modal loop play them. What the screen shows at a given moment is sampled by steps queued
// between the moves, and checked once the loop has returned. Looks are checked by reading pixels
// from a window's backing surface. The class registry test stands apart: it needs neither a window
// nor the fixture.
class PointerTest : public HeadlessTest {};

// RGB of the window's pixel at a point of its content (y up).
std::array<int, 3> PixelAt(Window& w, Point p) {
  // Drawn first, so that the pixel shows the window as it is now. The point must lie inside the
  // surface: nothing below clamps it.
  w.display();
  cairo_surface_t* s = w.backing();
  const int height = cairo_image_surface_get_height(s);
  // Cairo's rows run down from the top: in a surface of 100 rows, y = 90 is row 100 - 1 - 90 = 9.
  const int x = static_cast<int>(p.x), y = height - 1 - static_cast<int>(p.y);
  // The stride is in bytes, so the row is found on the byte pointer before it is read as 32-bit
  // pixels.
  const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// A view that keeps one tracking area of its own size, remade as it grows
// (the preview does this), and one open-hand cursor rectangle over itself.
class Pannable : public View {
 public:
  // Makes the first area before any resize, so areaUpdates is already at least 1 when a test first
  // looks; tests compare against a count taken beforehand.
  explicit Pannable(Rect f) : View(f) { updateTrackingAreas(); }
  void updateTrackingAreas() override {
    ++areaUpdates;
    // The old area has the old size; left in place, it would go on reporting crossings of an edge
    // the view no longer has.
    if (area_) removeTrackingArea(area_);
    area_ = addTrackingArea(bounds(), kTrackingMouseEnteredAndExited | kTrackingActiveAlways, this);
  }
  void resetCursorRects() override {
    ++cursorResets;
    addCursorRect(bounds(), Cursor::openHandCursor());
  }
  void mouseEntered(const Event&) override { log += "enter "; }
  void mouseExited(const Event&) override { log += "exit "; }
  // Panning: the closed hand while the mouse is held, the open hand after.
  void mouseDown(const Event&) override {
    Cursor::closedHandCursor().set();
    // Takes the drag and release events here until the button comes up, or until no event is
    // returned. Script steps queued between press and release therefore run while this method is
    // still on the stack.
    while (auto e = window()->nextEventMatchingMask(MaskFor(EventType::LeftMouseDragged, EventType::LeftMouseUp)))
      if (e->type == EventType::LeftMouseUp) break;
    Cursor::openHandCursor().set();
  }
  int areaUpdates = 0, cursorResets = 0;
  std::string log;

 private:
  TrackingArea* area_ = nullptr;
};

TEST_F(PointerTest, TrackingAreasAreRemadeOnEveryResizeStep) {
  Window win(MakeRect(0, 0, 200, 100), kTitledWindowMask | kResizableWindowMask);
  win.makeKeyAndOrderFront();
  auto* v = win.contentView()->add(std::make_unique<Pannable>(MakeRect(0, 0, 100, 100)));
  v->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  const int before = v->areaUpdates;
  robot().moveTo(Robot::At({150, 50}));  // outside the view as it is now
  // The window grows by 200 x 100 and the view, sizable both ways, takes all of it: 100 x 100
  // becomes 300 x 200. Three steps should mean three calls of updateTrackingAreas().
  robot().resizeWindow(Size{400, 200}, 3);
  robot().moveTo(Robot::At({250, 150})).moveTo(Robot::At({290, 190}));
  app().run();
  EXPECT_EQ(v->areaUpdates - before, 3);
  EXPECT_EQ(v->frame(), MakeRect(0, 0, 300, 200));
  EXPECT_EQ(v->log, "enter ");  // the grown part is inside, and stays so
}

TEST_F(PointerTest, CursorRectanglesSetTheCursorAsTheMouseComesAndGoes) {
  auto win = keyWindow(300, 200);
  // Covers x from 0 to 200 of a window 300 wide, so x = 250 is off the view and shows the arrow.
  auto* preview = win->contentView()->add(std::make_unique<Pannable>(MakeRect(0, 0, 200, 200)));
  struct Pointer : View {
    using View::View;
    void resetCursorRects() override { addCursorRect(bounds(), Cursor::pointingHandCursor()); }
  };
  auto* handle = preview->add(std::make_unique<Pointer>(MakeRect(90, 90, 20, 20)));  // above the preview
  std::vector<std::string> seen;
  auto look = [&](const char* where) {
    // Queues the reading instead of making it now, so each entry is the cursor at that place in
    // the script.
    robot().then([&seen, where] {
      // Indexed by the cursor's numeric value: the names must stay in the order of that
      // enumeration.
      static const char* kNames[] = {"arrow", "pointing", "open", "closed", "ibeam", "cross"};
      seen.push_back(std::string(where) + ": " + kNames[static_cast<int>(Application::shared().currentCursor())]);
    });
  };
  robot().moveTo(Robot::At({250, 100}));
  look("outside");
  robot().moveTo(Robot::At({50, 50}));
  look("over the preview");
  robot().moveTo(Robot::CenterOf(handle));
  look("over the handle");
  // No release yet: the next look runs inside Pannable's mouseDown loop and finds the closed hand.
  robot().moveTo(Robot::At({40, 40})).press(Robot::At({40, 40})).dragTo(Robot::At({60, 60}));
  look("panning");
  robot().release();
  look("released");
  robot().moveTo(Robot::At({250, 100}));
  look("left");
  app().run();
  EXPECT_EQ(seen, (std::vector<std::string>{"outside: arrow", "over the preview: open", "over the handle: pointing",
                                            "panning: closed", "released: open", "left: arrow"}));

  // Moving the view asks it for its rectangles again.
  const int resets = preview->cursorResets;
  // The view now spans x from 100 to 300, so the point at x = 50 has left it and the one at x =
  // 150 is still on it.
  preview->setFrame(MakeRect(100, 0, 200, 200));
  robot().moveTo(Robot::At({50, 50}));
  look("where the preview was");
  robot().moveTo(Robot::At({150, 50}));
  look("where it is now");
  app().run();
  EXPECT_EQ(preview->cursorResets, resets + 1);
  EXPECT_EQ(seen.back(), "where it is now: open");
  EXPECT_EQ(seen[seen.size() - 2], "where the preview was: arrow");
}

TEST_F(PointerTest, AToolTipFromTheLayoutShowsAfterAHoverAndGoesOnAPress) {
  std::string error;
  auto layout = Layout::loadFromString(
      "Window w frame=100,100,300,120\n"
      "  Button zoom frame=10,60,80,30 title=Zoom toolTip=\"Zoom in\"\n"
      "  Button plain frame=150,60,80,30 title=Plain\n",
      "tips", nullptr, nullptr, &error);
  ASSERT_TRUE(layout) << error;
  Window* w = layout->window("w");
  w->makeKeyAndOrderFront();
  std::vector<std::string> shown;
  auto look = [&] { robot().then([&] { shown.push_back(w->shownToolTip()); }); };
  robot().moveTo(Robot::ControlTitled("Zoom")).wait(ToolTips::kDelay - 0.1);
  look();  // not yet
  // The move is within the button, and the two waits add up to kDelay: the tip appears only if a
  // small move on the same view does not start the delay again.
  robot().moveTo(Robot::At({52, 76})).wait(0.1);  // resting on the same button
  look();
  robot().then([&] {
    View* box = w->toolTipBox();
    ASSERT_TRUE(box);
    const Rect f = box->frame();
    // The tip's box must fit in the window's 300 x 120 content, as it is a view of that window.
    EXPECT_TRUE(f.minX() >= 0 && f.minY() >= 0 && f.maxX() <= 300 && f.maxY() <= 120);
    EXPECT_TRUE(w->writeSnapshotPNG(artifact("tool_tip.png")));
  });
  robot().press(Robot::At({52, 76}));
  look();  // a press takes it away
  robot().release().moveTo(Robot::ControlTitled("Plain")).wait(1);
  look();  // no tip there
  robot().moveTo(Robot::ControlTitled("Zoom")).wait(1);
  look();  // back: after a fresh hover
  app().run();
  // One entry for each look: before the delay, after it, on the press, over the button without a
  // tip, and after the new hover.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "Zoom in", "", "", "Zoom in"}));
}

TEST_F(PointerTest, AViewFreedDuringTheHoverShowsNoTip) {
  auto win = keyWindow();
  auto* v = win->contentView()->add(std::make_unique<View>(MakeRect(10, 10, 50, 50)));
  v->setToolTip("gone soon");
  // Removing the view frees it, so v must not be used after that step. The last wait is as long as
  // the hover that brings up a tip in the test above.
  robot().moveTo(Robot::CenterOf(v)).wait(0.2).then([&] { v->removeFromSuperview(); }).wait(1);
  app().run();
  EXPECT_EQ(win->shownToolTip(), "");
  EXPECT_EQ(win->toolTipBox(), nullptr);
}

TEST_F(PointerTest, TheDefaultButtonOfAnAlertIsDrawnAsTheDefault) {
  Alert alert;
  alert.setMessageText("Plugin Alert");
  alert.addButtonWithTitle("Yes");
  alert.addButtonWithTitle("No");
  std::array<int, 3> yes{}, no{};
  // Queued before runModal(), which blocks until the alert is answered; the step runs inside its
  // loop, when the window exists.
  robot().then([&] {
    Window* w = alert.window();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->writeSnapshotPNG(artifact("alert_default_button.png")));
    for (const auto& v : w->contentView()->subviews())
      if (auto* b = dynamic_cast<Button*>(v.get())) {
        // A point of the face left of the title.
        Rect f = b->convertRectToView(b->bounds(), nullptr);
        (b->title() == "Yes" ? yes : no) = PixelAt(*w, {f.minX() + 7, f.midY()});
      }
  });
  robot().click(Robot::ControlTitled("No"));
  EXPECT_EQ(alert.runModal(), kAlertSecondButtonReturn);
  // Blue less red: a blue face has far more blue, while on a grey one the channels are nearly
  // equal. "Yes" is the default as the first button added.
  EXPECT_GT(yes[2] - yes[0], 40) << "the default face is blue";
  EXPECT_LT(std::abs(no[2] - no[0]), 12) << "the other face is grey";
}

TEST_F(PointerTest, SmallControlsTakeTheSmallFontAndSmallerMetrics) {
  std::string error;
  auto layout = Layout::loadFromString(
      "Window w frame=0,0,200,100\n"
      "  Slider big frame=0,50,100,22\n"
      "  Slider small frame=0,10,100,22 controlSize=small\n"
      "  Button check frame=100,10,90,22 type=checkbox controlSize=small\n",
      "sizes", nullptr, nullptr, &error);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->find<Control>("small")->controlSize(), ControlSize::Small);
  EXPECT_EQ(layout->find<Control>("check")->font().size, Font::smallSystemFontSize());
  EXPECT_EQ(layout->find<Control>("big")->font().size, Font::systemFontSize());
  // The knob's height, in the column through its centre.
  Window* w = layout->window("w");
  // Right of both sliders and above the check box, so nothing but the window's own background is
  // there.
  const std::array<int, 3> background = PixelAt(*w, {150, 90});
  auto knobHeight = [&](const char* name) {
    const Rect f = layout->find<Slider>(name)->frame();
    // The slider is at its lowest value, so the knob sits at the left end and its centre is half a
    // knob in from the edge.
    const double centre = f.minX() + layout->find<Slider>(name)->scaledMetric(12) / 2;  // 12: the regular knob;
    int n = 0;
    // Adds one for each row whose pixel differs from the background; the 0.5 samples the middle of
    // the row.
    for (double y = f.minY(); y < f.maxY(); ++y) n += PixelAt(*w, {centre, y + 0.5}) != background;
    return n;
  };
  EXPECT_GE(knobHeight("big") - knobHeight("small"), 2);
  EXPECT_FALSE(Layout::loadFromString("Window w frame=0,0,10,10\n  Button b frame=0,0,5,5 controlSize=tiny\n", "bad",
                                      nullptr, nullptr, &error));
  EXPECT_NE(error.find("controlSize wants regular or small"), std::string::npos) << error;
}

TEST(ClassRegistry, AClassIsFoundByItsBundleAndName) {
  struct Controller : Object {};
  // The registry is shared by the whole process: the test uses a bundle name of its own and
  // unregisters it at the end, so that no class stays behind for other tests.
  ClassRegistry& r = ClassRegistry::shared();
  const std::string nested = "com.tesserlace.test.nested";
  EXPECT_TRUE(r.registerClass<Controller>(nested, "DialogController"));
  struct Case {
    const char* name;
    std::string bundle, className;
    bool found;
  };
  const Case cases[] = {
      {"registered", nested, "DialogController", true},
      {"another bundle", "com.tesserlace.test.other", "DialogController", false},
      {"another class", nested, "Other", false},
      {"empty names", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Object> made = r.instantiate(c.bundle, c.className);
    EXPECT_EQ(made != nullptr, c.found);
    if (made) { EXPECT_TRUE(dynamic_cast<Controller*>(made.get())); }
  }
  EXPECT_FALSE(r.registerClass<Controller>(nested, "DialogController")) << "a second registration is refused";
  // An empty class name is refused even with a working factory.
  EXPECT_FALSE(r.registerClass(nested, "", [] { return std::make_unique<Object>(); }));
  PluginBundle bundle;
  bundle.identifier = nested;
  // The bundle's identifier is the key here; a null bundle gives no object.
  EXPECT_TRUE(NewObjectOfClassFromBundle(&bundle, "DialogController"));
  EXPECT_FALSE(NewObjectOfClassFromBundle(nullptr, "DialogController"));
  r.unregisterBundle(nested);
  EXPECT_FALSE(r.hasClass(nested, "DialogController"));
}

}  // namespace
