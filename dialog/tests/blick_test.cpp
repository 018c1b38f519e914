// The light-direction and cross-hair picker: its angle tables, gestures on
// the virtual clock, fields and steppers, the sphere picture and its looks.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "dialog/BlickGeometry.h"
#include "dialog/BlickPicture.h"
#include "dialog/DialogClasses.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/tests/ActionLog.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Layout.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

constexpr double kCentre = 82;  // of a 164-point picker: 7 inset + 75

// A picker wired by hand to its two fields and two steppers, as a layout would do it, with a log
// of the actions it sends. The gesture table's functions take the fixture as an argument, so its
// members are public.
class BlickTest : public HeadlessTest {
 public:
  // For the tables' gestures, which get the fixture.
  ui::Robot& r() { return robot(); }
  // The gesture table calls this again for each of its cases, so it has to start from nothing: the
  // log is emptied, and assigning win destroys the previous window with all its views.
  void SetUp() override {
    HeadlessTest::SetUp();
    // The sphere picture is a global shared by all pickers. Without it the shading is plain grey,
    // which the tests of grey levels count on.
    MacBlickByte.reset();
    log.entries.clear();
    win = keyWindow(330, 220);
    View* c = win->contentView();
    picker = c->add(std::make_unique<MyBlickGVP>(MakeRect(10, 40, 164, 164)));
    alphaField = c->add(std::make_unique<MyBlickTextFieldGVP>(MakeRect(190, 160, 70, 22)));
    betaField = c->add(std::make_unique<MyBlickTextFieldGVP>(MakeRect(190, 120, 70, 22)));
    alphaStepper = c->add(std::make_unique<MyBlickStepperGVP>(MakeRect(265, 160, 13, 22)));
    betaStepper = c->add(std::make_unique<MyBlickStepperGVP>(MakeRect(265, 120, 13, 22)));
    std::string error;
    // The outlets are connected before awakeFromNib, because waking sets the steppers' range and
    // needs to reach them.
    for (auto [name, obj] : std::initializer_list<std::pair<const char*, Object*>>{
             {"iAlphaBlickE", alphaField}, {"iBetaBlickE", betaField}, {"iAlphaBlickS", alphaStepper},
             {"iBetaBlickS", betaStepper}})
      ASSERT_TRUE(picker->setOutlet(name, obj, &error)) << error;
    for (MyBlickTextFieldGVP* f : {alphaField, betaField}) {
      f->setEditable(true);
      f->setBezeled(true);
      f->setOwner(picker);
    }
    for (MyBlickStepperGVP* s : {alphaStepper, betaStepper}) {
      // A stepper reports to the picker, which takes over the new angle and then sends its own
      // action to the log.
      s->setTarget(picker);
      s->setAction("SteppersChanged:");
    }
    picker->awakeFromNib();
    picker->SetDrawBorder(0);
    // This grey is what the shading test expects in the bitmap's corner, outside the sphere.
    picker->SetBackgroundColor(213, 213, 213);
    // A double click returns to these two values. In cross-hair mode they are read as a point
    // instead of as angles.
    picker->setIDefAlpha(0);
    picker->setIDefBeta(45);
    picker->setTarget(&log);
    picker->setAction("act:");
    picker->SetValues(0, 45);
  }
  void TearDown() override {
    // A picture loaded by this test would otherwise still be there for the next user of the
    // global.
    MacBlickByte.reset();
    HeadlessTest::TearDown();
  }
  // A view point of the picker at (dx, dy) points from the sphere's centre.
  Robot::Locator At(double dx, double dy) { return Robot::InView(picker, {kCentre + dx, kCentre + dy}); }

  std::unique_ptr<Window> win;
  MyBlickGVP* picker = nullptr;
  MyBlickTextFieldGVP *alphaField = nullptr, *betaField = nullptr;
  MyBlickStepperGVP *alphaStepper = nullptr, *betaStepper = nullptr;
  // The value logged is the azimuth at the moment the action arrives, so a late or early action
  // shows in the value as well as in the time.
  ActionLog log{[](Object* s) { return static_cast<MyBlickGVP*>(s)->AlphaValue(); }};
};

TEST_F(BlickTest, PointerPositionsGiveAzimuthAndElevation) {
  // The elevation is the arc cosine of the distance from the centre over the radius of 75. At 40
  // points that is acos(0.533), about 57.8 degrees; the centre gives 90 and the rim 0, and
  // anything beyond the rim counts as the rim.
  const double side = std::acos(40.0 / 75) * kDegreesPerRadian;
  struct Case {
    const char* where;
    double dx, dy, alpha, beta;
  };
  // On the left axis itself the azimuth is -180, while a hundredth of a point above it gives
  // nearly +180.
  const Case cases[] = {
      {"centre", 0, 0, 0, 90},          {"right", 40, 0, 0, side},      {"above", 0, 40, 90, side},
      {"below", 0, -40, -90, side},     {"left", -40, 0, -180, side},   {"rim", 75, 0, 0, 0},
      {"beyond the rim", 200, 0, 0, 0}, {"just above the left axis", -40, 0.01, 179.99, side},
  };
  for (const Case& c : cases) {
    // A new picker for each case: the azimuth runs on from the previous position, so a shared one
    // could answer a whole turn off.
    MyBlickGVP p(MakeRect(0, 0, 164, 164));
    p.MoveBlick(static_cast<float>(kCentre + c.dx), static_cast<float>(kCentre + c.dy));
    EXPECT_NEAR(p.AlphaValue(), c.alpha, 0.02) << c.where;
    EXPECT_NEAR(p.iBetaValue(), c.beta, 0.01) << c.where;
  }
}

// A point's y runs downwards, so (25, -25) lies up and to the right at azimuth 45. The elevation
// depends on the larger coordinate, not on the distance: acos(25 / 100) is 75.52 degrees. For
// (-60, 30) it is acos(0.6), or 53.13.
TEST_F(BlickTest, CrossHairPointsAndAnglesConvertBothWays) {
  struct Case {
    float x, y, alpha, beta, backX, backY;
  };
  // The edge of the square is 100, so (150, 0) comes back as (100, 0).
  const Case cases[] = {
      {25, -25, 45, 75.5225f, 25, -25}, {100, 100, -45, 0, 100, 100}, {0, 0, 0, 90, 0, 0},
      {150, 0, 0, 0, 100, 0},           {0, -100, 90, 0, 0, -100},     {-60, 30, -153.435f, 53.1301f, -60, 30},
  };
  for (const Case& c : cases) {
    picker->SetCrossHairValues(c.x, c.y);
    EXPECT_NEAR(picker->AlphaValue(), c.alpha, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(picker->iBetaValue(), c.beta, 1e-2) << c.x << "," << c.y;
    // Starting from 1 shows that the call really writes both, also when the answer is (0, 0).
    float x = 1, y = 1;
    picker->GetCrossHairValues(&x, &y);
    EXPECT_NEAR(x, c.backX, 1e-3);
    EXPECT_NEAR(y, c.backY, 1e-3);
  }
  picker->SetCrossHair(1);
  picker->SetCrossHairValues(25, -25);
  EXPECT_EQ(alphaField->stringValue(), "25.00");  // the fields show the point,
  EXPECT_EQ(betaField->stringValue(), "-25.00");
  EXPECT_NEAR(alphaStepper->doubleValue(), 45, 1e-4);  // the steppers the angles
}

TEST_F(BlickTest, DraggingAcrossTheLeftSideKeepsTheAzimuthRunning) {
  // Puts the pointer on a circle of 50 points around the centre, at the angle given, and returns
  // the azimuth the picker then holds.
  auto to = [&](double degrees) {
    const double r = degrees * kBlickPi / 180;
    picker->MoveBlick(static_cast<float>(kCentre + 50 * std::cos(r)), static_cast<float>(kCentre + 50 * std::sin(r)));
    return picker->AlphaValue();
  };
  // The azimuth takes the turn nearest to its previous value. Each jump in this test is under half
  // a turn, the widest being the first, from 0 to 170, so the nearest turn is never in doubt.
  EXPECT_NEAR(to(170), 170, 0.01);
  EXPECT_NEAR(to(190), 190, 0.01);  // not -170
  EXPECT_NEAR(to(350), 350, 0.01);
  EXPECT_NEAR(to(370), 370, 0.01);  // a turn and a bit
  for (double back : {250, 170, 90, -20}) EXPECT_NEAR(to(back), back, 0.01);  // and back again
  // At this size a float can't hold single degrees, and looking for the nearest turn must still
  // end in a finite angle. A NaN is replaced by 0.
  picker->SetValues(std::numeric_limits<float>::max(), 45);  // whatever a record held
  EXPECT_TRUE(std::isfinite(to(10)));
  picker->SetValues(std::nanf(""), 45);
  EXPECT_EQ(picker->AlphaValue(), 0);
}

// A release in the picture is held back 0.4 s in case a double click follows, so the drag released
// at 1 s is sent at 1.4. A double click and the steppers send at once. Times count from the start
// of each case.
TEST_F(BlickTest, GesturesSendOneActionWhenTheChangeIsFinished) {
  struct Case {
    const char* gesture;
    std::function<void(BlickTest&)> run;
    std::vector<double> times;
    double value;
  };
  const Case cases[] = {
      {"single click", [](BlickTest& t) { t.r().click(t.At(0, 40)); }, {0.4}, 90},
      {"double click", [](BlickTest& t) {
         // Moved off the default first, so that going back to azimuth 0 can be seen.
         t.picker->SetValues(30, 30);
         t.r().doubleClick(t.At(0, 40));
       }, {0}, 0},
      {"drag", [](BlickTest& t) {
         t.r().moveTo(t.At(0, 0)).press(t.At(0, 0)).dragTo(t.At(40, 0), 4);
         t.r().then([&t] { EXPECT_EQ(t.log.count(), 0u) << "during the drag"; }).wait(1).release();
       }, {1.4}, 0},
      {"three stepper clicks 0.2 s apart", [](BlickTest& t) {
         // At 0.2 s apart the clicks fall inside the picture's double-click window, yet each is
         // sent by itself: the wait doesn't apply to steppers.
         for (int i = 0; i < 3; ++i) t.r().click(Robot::InView(t.alphaStepper, {6, 16})).wait(0.2);
       }, {0, 0.2, 0.4}, 3},
      {"held stepper", [](BlickTest& t) {
         // A held stepper repeats without sending anything until it is released: 2 after 0.55 s, 7
         // after 1.05 s, and then a single action with the final value.
         t.r().moveTo(Robot::InView(t.alphaStepper, {6, 16})).press(Robot::InView(t.alphaStepper, {6, 16}));
         t.r().wait(0.55).then([&t] {
           EXPECT_EQ(t.picker->AlphaValue(), 2);  // the picture and the field follow each step
           EXPECT_EQ(t.alphaField->stringValue(), "2.00");
           EXPECT_EQ(t.log.count(), 0u);
         });
         t.r().wait(0.5).release();
       }, {1.05}, 7},
      {"right click", [](BlickTest& t) { t.r().rightClick(t.At(0, 40)); }, {}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.run(*this);
    // Longer than the 0.4 s window, so an action sent twice or too late would still be counted.
    robot().wait(1.5);
    app().run();
    // Fatal, because the loop below indexes the entries by the expected count.
    ASSERT_EQ(log.count(), c.times.size()) << c.gesture;
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_NEAR(log.entries[i].time, c.times[i], 1e-9) << c.gesture;
    if (!c.times.empty()) {
      EXPECT_NEAR(log.entries.back().value, c.value, 0.01) << c.gesture;
    }
    EXPECT_FALSE(picker->clickTimerPending()) << c.gesture;
  }
}

TEST_F(BlickTest, ASingleClickIsSentAfterItsWindowUnlessADoubleClickCame) {
  // The click is sent at 0.4 s and counted at 0.5 s, before the double click begins.
  robot().click(At(0, 40)).wait(0.5);
  robot().then([&] { EXPECT_EQ(log.count(), 1u); });
  robot().doubleClick(At(40, 0)).wait(1);
  app().run();
  ASSERT_EQ(log.count(), 2u);  // the double click's first release sends nothing later
  EXPECT_NEAR(log.entries[0].time, 0.4, 1e-9);
  EXPECT_EQ(picker->AlphaValue(), 0);
  // The elevation tells the two outcomes apart. Azimuth 0 fits both the default and the point
  // clicked, but that point would give about 57.8 instead of the default 45.
  EXPECT_EQ(picker->iBetaValue(), 45);
}

TEST_F(BlickTest, TheCrossHairDoubleClickGoesToItsDefaultPoint) {
  picker->SetCrossHair(1);
  // The defaults are now 0 and 0, read as the point in the middle of the square. That is why the
  // elevation ends at 90, where a default angle of 0 would have put it on the rim.
  picker->setIDefBeta(0);
  picker->SetCrossHairValues(25, -25);
  robot().doubleClick(At(30, 30)).wait(1);
  app().run();
  EXPECT_EQ(log.count(), 1u);
  EXPECT_NEAR(picker->iBetaValue(), 90, 1e-4);
  EXPECT_EQ(alphaField->stringValue(), "0.00");
}

TEST_F(BlickTest, FieldsApplyOnReturnAndEscapeShowsTheValueAgain) {
  // Return applies the field twice, as editing ends and on the key-up. In light mode an unchanged
  // value sends nothing, so one action is logged.
  robot().click(Robot::CenterOf(alphaField)).type("12.5").key(kKeyReturn);
  robot().then([&] {
    EXPECT_EQ(picker->AlphaValue(), 12.5f);
    EXPECT_EQ(alphaStepper->doubleValue(), 12.5);
    EXPECT_EQ(log.count(), 1u);  // the key-up's second apply finds nothing changed
  });
  robot().key(kKeyReturn);  // unchanged in light mode: no action
  robot().type("99").key(kKeyEscape);
  robot().then([&] { EXPECT_EQ(alphaField->stringValue(), "12.50"); });
  // Text that isn't a number counts as 0, which differs from the current 45 and so sends the
  // second action.
  robot().click(Robot::CenterOf(betaField)).type("abc").key(kKeyReturn);  // no number: 0
  app().run();
  EXPECT_EQ(log.count(), 2u);
  EXPECT_EQ(picker->AlphaValue(), 12.5f);
  EXPECT_EQ(picker->iBetaValue(), 0);
}

TEST_F(BlickTest, ATypedCrossHairPointOutsideTheSquareLandsOnItsEdge) {
  picker->SetCrossHair(1);
  picker->SetCrossHairValues(25, -25);
  // The typed point is (150, -25). Both coordinates are scaled by 100 / 150, which keeps the
  // direction and gives (100, -16.67).
  robot().click(Robot::CenterOf(alphaField)).type("150").key(kKeyReturn);
  app().run();
  float x = 0, y = 0;
  picker->GetCrossHairValues(&x, &y);
  EXPECT_NEAR(x, 100, 1e-3);
  EXPECT_NEAR(y, -100.0 / 6, 0.02);  // the same direction, on the edge
  EXPECT_EQ(alphaField->stringValue(), "100.00");
  // Unlike in light mode, the second apply is sent although nothing changed.
  EXPECT_EQ(log.count(), 2u);  // once as editing ends, once on the key-up
}

TEST_F(BlickTest, ACrossHairStepperShowsThePointInTheFields) {
  picker->SetCrossHair(1);
  picker->SetCrossHairValues(100, 0);  // azimuth 0, elevation 0
  // The stepper moves the angle by one degree even in this mode. At azimuth 1 and elevation 0 the
  // point is on the right edge, at about (100, -1.75), and those are the numbers the fields must
  // show.
  robot().click(Robot::InView(alphaStepper, {6, 16}));
  app().run();
  EXPECT_EQ(picker->AlphaValue(), 1);
  float x = 0, y = 0;
  picker->GetCrossHairValues(&x, &y);
  EXPECT_EQ(alphaField->stringValue(), MyBlickGVP::StringValue(x));  // the point, not the angle "1.00"
  EXPECT_EQ(betaField->stringValue(), MyBlickGVP::StringValue(y));
}

TEST_F(BlickTest, ADisabledPickerIgnoresEveryInput) {
  picker->SetValues(30, 60);
  picker->SetEnable(0);
  EXPECT_FALSE(alphaField->isEnabled());
  EXPECT_FALSE(alphaStepper->isEnabled());
  // The pauses let a click's delayed action come due, so one that slipped through would be logged.
  robot().moveTo(At(0, 0)).click(At(0, 40)).wait(1).doubleClick(At(0, 40));
  robot().click(Robot::InView(alphaStepper, {6, 16})).wait(1);
  app().run();
  // The robot's input may stop at the disabled controls. Calling the field's key-up and the
  // picker's stepper action directly shows that the picker itself refuses the change too.
  Event ret;
  ret.type = EventType::KeyUp;
  ret.keyCode = kKeyReturn;
  alphaField->setStringValue("5");
  alphaField->keyUp(ret);
  picker->SteppersChanged(alphaStepper);
  EXPECT_EQ(log.count(), 0u);
  EXPECT_EQ(picker->AlphaValue(), 30);
  EXPECT_EQ(picker->iBetaValue(), 60);
  EXPECT_FALSE(picker->isActive());
  picker->SetEnable(1);
  // Hovering works again after enabling, which shows that the earlier pointer moves were ignored
  // because of the disabled state.
  robot().moveTo(At(0, 0));
  app().run();
  EXPECT_TRUE(picker->isActive());
}

TEST_F(BlickTest, AWindowLayoutConnectsThePickersFieldsAndSteppers) {
  RegisterDialogClasses();
  // Just the azimuth's half is connected. The elevation's outlets stay empty, so enabling,
  // disabling and stepping must also work without them.
  const char* text =
      "Window w frame=0,0,300,200\n"
      "  MyBlickGVP light frame=10,10,164,164\n"
      "  MyBlickTextFieldGVP alpha frame=190,150,60,22 editable=yes\n"
      "  MyBlickStepperGVP alphaS frame=255,150,13,22 target=light action=SteppersChanged:\n"
      "  TextField caption frame=190,175,60,18 text=Azimuth\n"
      "connect light.iAlphaBlickE alpha\n"
      "connect light.iAlphaBlickS alphaS\n"
      "connect light.hAlphaEditL caption\n";
  Object owner;
  std::string error;
  auto layout = Layout::loadFromString(text, "blick.layout", &owner, nullptr, &error);
  ASSERT_NE(layout, nullptr) << error;
  auto* light = layout->find<MyBlickGVP>("light");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->iAlphaBlickE(), layout->find<MyBlickTextFieldGVP>("alpha"));
  EXPECT_EQ(light->iAlphaBlickS()->minValue(), -3600);  // set as the layout woke
  // The caption is connected as hAlphaEditL and has to be greyed together with the controls.
  light->SetEnable(0);
  EXPECT_EQ(layout->find<TextField>("caption")->textColor(), Color::DisabledText());
  light->SetEnable(1);
  light->setTarget(&log);
  light->setAction("act:");
  // The fixture's own window is open as well, so this one is made key before the click.
  layout->window("w")->makeKeyAndOrderFront();
  robot().click(Robot::InView(light->iAlphaBlickS(), {6, 16}));
  app().run();
  EXPECT_EQ(light->AlphaValue(), 1);
  EXPECT_EQ(log.count(), 1u);
}

// Writes an 8- or 16-bit PNG of `w` x `h` with the colour type given.
void WritePng(const std::string& path, int w, int h, int colorType, int depth) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal failure returns from this function alone; the calling test goes on and sees a missing
  // file.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGBA ? 4
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // A sample takes one byte at depth 8 and two at depth 16, so a 72-pixel RGB row has 216 or 432
  // bytes.
  std::vector<uint8_t> row(static_cast<size_t>(w) * channels * (depth / 8));
  for (int y = 0; y < h; ++y) {
    // Each byte follows from its row and its offset in the row, so the loader test can work out
    // what to expect: row 1, offset 4 holds 7 + 12 = 19.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((y * 7 + i * 3) & 255);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// An empty bundle skeleton in the temporary folder, cleared when made and deleted when it goes.
// The bundle it hands out is a description by path, so it is useful only while this object lives.
class ScopedDir {
 public:
  explicit ScopedDir(const std::string& name) : path_(std::filesystem::path(::testing::TempDir()) / name) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_ / "Contents" / "Resources");
  }
  ~ScopedDir() { std::filesystem::remove_all(path_); }
  std::string resource(const std::string& name) const { return (path_ / "Contents" / "Resources" / name).string(); }
  PluginBundle bundle() const { return PluginBundle{path_.string(), "", {}}; }

 private:
  std::filesystem::path path_;
};

TEST_F(BlickTest, ThePictureLoaderTakesOnlyRgbPicturesOfAtLeast72Pixels) {
  ScopedDir dir("BlickPictures");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool ok;
  };
  const Case cases[] = {
      {"72 x 72 RGB", [](const std::string& p) { WritePng(p, 72, 72, PNG_COLOR_TYPE_RGB, 8); }, true},
      {"larger RGB", [](const std::string& p) { WritePng(p, 100, 80, PNG_COLOR_TYPE_RGB, 8); }, true},
      {"16-bit RGB", [](const std::string& p) { WritePng(p, 72, 72, PNG_COLOR_TYPE_RGB, 16); }, true},
      {"60 x 60", [](const std::string& p) { WritePng(p, 60, 60, PNG_COLOR_TYPE_RGB, 8); }, false},
      {"71 x 72", [](const std::string& p) { WritePng(p, 71, 72, PNG_COLOR_TYPE_RGB, 8); }, false},
      {"one sample (grey)", [](const std::string& p) { WritePng(p, 72, 72, PNG_COLOR_TYPE_GRAY, 8); }, false},
      {"four samples (RGBA)", [](const std::string& p) { WritePng(p, 72, 72, PNG_COLOR_TYPE_RGBA, 8); }, false},
      {"truncated", [](const std::string& p) {
         WritePng(p, 72, 72, PNG_COLOR_TYPE_RGB, 8);
         // The 120 bytes reach past the PNG signature (8) and the header chunk (25), so the size
         // and colour type still look right and the loader has to notice that the rest is cut.
         std::filesystem::resize_file(p, 120);
       }, false},
      {"not a PNG", [](const std::string& p) { std::ofstream(p) << "blick"; }, false},
      {"missing", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.resource("blick.png");
    // The cases share one path. Without this the "missing" case would find the previous case's
    // file.
    std::filesystem::remove(path);
    c.make(path);
    std::vector<uint8_t> out(kBlickBytes);
    std::string why;
    EXPECT_EQ(ReadBlickPicture(path, out.data(), &why), c.ok) << c.what << ": " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
    PluginBundle b = dir.bundle();
    // A failed load must also drop the picture that an earlier case put into the global, so the
    // null check covers more than the file just read.
    MyBlickGVP::InitPicture(&b);
    EXPECT_EQ(MacBlickByte != nullptr, c.ok) << c.what;
    // With two bytes a sample the same pixel starts at another offset, so the expected values
    // below don't hold for the 16-bit picture.
    if (c.ok && std::string(c.what) != "16-bit RGB") {
      EXPECT_EQ(MacBlickByte[0], 0);  // row 0, column 0, red
      // For the 100-pixel-wide picture this also shows that rows are cut to kBlickSide pixels;
      // uncut, this offset would still lie in row 0.
      EXPECT_EQ(MacBlickByte[kBlickSide * 3 + 4], (7 + 4 * 3) & 255);  // row 1, column 1, green
    }
  }
}

TEST_F(BlickTest, TheBuiltBundleCarriesAUsablePicture) {
  // The bundle as the build left it, so this fails if its picture is absent or of a kind the
  // loader refuses.
  PluginBundle built{TESSERLACE_BUNDLE_DIR, "", {}};
  MyBlickGVP::InitPicture(&built);
  ASSERT_NE(MacBlickByte, nullptr);
  MyBlickGVP::InitPicture(nullptr);  // a later set-up without a bundle drops it
  EXPECT_EQ(MacBlickByte, nullptr);
}

// The bitmap's pixel at (column, row) as one grey level, or -1 when the
// channels differ.
int Grey(const MyBlickGVP& p, int x, int y) {
  unsigned int rgb[3];
  p.bitmap().getPixel(rgb, x, y);
  return rgb[0] == rgb[1] && rgb[1] == rgb[2] ? static_cast<int>(rgb[0]) : -1;
}

TEST_F(BlickTest, TheGreyShadingLightsTheSphereAndHalvesItsContrastWhenDisabled) {
  struct Case {
    bool crossHair, enabled;
    float alpha, beta;
    int col, row, grey;
  };
  // Disabling moves a grey halfway to 128: 255 becomes (255 + 128) / 2 = 191, and 50 becomes 89.
  // The background and the cross don't follow this rule. Bitmap rows count from the top, so the
  // cross for azimuth 90 is at row 1.
  const Case cases[] = {
      {false, true, 0, 90, 75, 75, 255},    // facing the light: full highlight
      {false, false, 0, 90, 75, 75, 191},   // pulled towards 128
      {false, true, 0, 0, 5, 75, 50},       // the far side: the ambient grey
      {false, false, 0, 0, 5, 75, 89},
      {false, true, 0, 90, 0, 0, 213},      // the corner: background
      {true, true, 0, 90, 75, 75, 0},       // the cross, black
      {true, false, 0, 90, 75, 75, 127},    // the cross, grey
      {true, true, 90, 0, 75, 75 - 74, 0},  // the cross at the top for azimuth 90
  };
  for (const Case& c : cases) {
    picker->SetCrossHair(c.crossHair);
    picker->SetEnable(c.enabled);
    picker->SetValues(c.alpha, c.beta);
    // The bitmap is read without the window being drawn, so it has to be shaded here after the
    // settings change.
    picker->shade();
    EXPECT_EQ(Grey(*picker, c.col, c.row), c.grey) << c.crossHair << c.enabled << " at " << c.col << "," << c.row;
  }
}

TEST_F(BlickTest, ThePictureShowsOnTheUnlitSideAndInGreenWhenDisabled) {
  PluginBundle built{TESSERLACE_BUNDLE_DIR, "", {}};
  MyBlickGVP::InitPicture(&built);
  ASSERT_NE(MacBlickByte, nullptr);
  picker->SetValues(0, 0);  // lit from the right: the left half is unlit
  picker->shade();
  // Column 30 is 45 left of the centre. The sphere's radius of 75 maps to 0.95 of the picture's
  // half side of 36, so k is 0.456 and the picture's column is 36 - 20.52, cut to 15; the row is
  // 36.
  const int col = 30, row = 75, i = col - 75, j = 0;
  const double k = 0.95 * 36 / 75;
  const uint8_t* p = &MacBlickByte[(static_cast<size_t>(36 + k * j) * kBlickSide + static_cast<int>(36 + k * i)) * 3];
  unsigned int rgb[3];
  picker->bitmap().getPixel(rgb, col, row);
  EXPECT_EQ(rgb[0], p[0]);
  EXPECT_EQ(rgb[1], p[1]);
  EXPECT_EQ(rgb[2], p[2]);
  picker->SetEnable(0);
  picker->shade();
  picker->bitmap().getPixel(rgb, col, row);
  // When disabled, the picture's green byte stands in all three channels, which makes a grey.
  EXPECT_EQ(rgb[0], p[1]);
  EXPECT_EQ(rgb[2], p[1]);
}

TEST_F(BlickTest, SnapshotsOfBothModesInEveryState) {
  PluginBundle built{TESSERLACE_BUNDLE_DIR, "", {}};
  MyBlickGVP::InitPicture(&built);
  for (int crossHair = 0; crossHair < 2; ++crossHair) {
    const std::string mode = crossHair ? "blick_crosshair_" : "blick_light_";
    picker->SetCrossHair(static_cast<unsigned char>(crossHair));
    picker->SetValues(40, 50);
    // The snapshot is a queued step that runs later, so the state's name is captured by value; the
    // parameter is gone by then. The mode is captured by reference and lasts until the run at the
    // end of this pass.
    auto shot = [&](const std::string& state) {
      robot().then([&, state] { EXPECT_TRUE(win->writeSnapshotPNG(artifact(mode + state + ".png"))); });
    };
    shot("enabled");
    robot().moveTo(At(0, 0));
    shot("hovered");
    robot().press(At(-30, 30));
    shot("pressed");
    // Waiting past the 0.4 s window lets the click's action go out before the picker is disabled.
    robot().release().leaveWindow().wait(1);
    // Queued as a step: a direct call would take effect before the steps above have run, and all
    // the snapshots would show a disabled picker.
    robot().then([&] { picker->SetEnable(0); });
    shot("disabled");
    robot().then([&] { picker->SetEnable(1); });
    app().run();
  }
  // Image rows count from the top and view coordinates from the bottom, so the picker's centre, at
  // 40 + 82 in the 220-point window, is read at row 98.
  EXPECT_EQ(PixelOf(artifact("blick_light_disabled.png"), 10 + 82, 220 - (40 + 82)).size(), 3u);
}

}  // namespace
