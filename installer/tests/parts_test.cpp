// Routines of the installer's window side that nothing in the running
// installer calls: the picture control's five-image load and its masks, the
// control background routine and the standard alert.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/tests/TestSupport.h"
#include "installer/GeneratedPict.h"
#include "installer/Globals.h"
#include "installer/PictControl.h"
#include "installer/Steps.h"
#include "installer/core/LRFind.h"
#include "installer/tests/AlertRecorder.h"
#include "installer/tests/WizardFixture.h"
#include "installer/yesnodialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {

using ui::Color;

CGImageRef Solid(int w, int h, Color c) {
  auto img = std::make_shared<ui::Image>(ui::Size{double(w), double(h)});
  ui::ImageFocus f(*img);
  f.context().setFillColor(c);
  f.context().fillRect(ui::MakeRect(0, 0, w, h));
  return img;
}

// Left half white, right half black.
CGImageRef HalfWhite(int w, int h) {
  CGImageRef img = Solid(w, h, Color::Black());
  ui::ImageFocus f(*img);
  f.context().setFillColor(Color::White());
  f.context().fillRect(ui::MakeRect(0, 0, w / 2, h));
  return img;
}

uint8_t AlphaAt(const CGImageRef& img, int x, int y) {
  uint8_t px[4];
  img->pixelAt(x, y, px);
  return px[3];
}

class InstallerPartsTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    volumes.add("Disk");
    ASSERT_EQ(RunWizard(), 0);
    // A bundle of our own images for the picture loads.
    const std::filesystem::path res = std::filesystem::path(dir_.path()) / "Contents/Resources";
    std::filesystem::create_directories(res);
    Solid(40, 20, Color::Red())->writePNG((res / "pict.png").string());
    HalfWhite(40, 20)->writePNG((res / "mask.png").string());
    Solid(8, 8, Color::White())->writePNG((res / "small.png").string());
    Solid(40, 20, Color::Blue())->writePNG((res / "hot.png").string());
    std::ofstream(res / "broken.png") << "not a picture";
    // A picture file whose image is cut off after its header.
    Solid(40, 20, Color::Red())->writePNG((res / "cut.png").string());
    std::filesystem::resize_file(res / "cut.png", 40);
    bundle_.path = dir_.path();
    saved_ = widgetBundle;
    widgetBundle = &bundle_;
  }
  void TearDown() override {
    widgetBundle = saved_;
    WizardTest::TearDown();
  }
  testsupport::TempDir dir_;
  PluginBundle bundle_;
  PluginBundle* saved_ = nullptr;
};

TEST_F(InstallerPartsTest, LoadImgsLoadsMasksAndPlacesOrSaysWhatIsWrong) {
  struct Row {
    const char *normal, *mask, *hot;
    std::vector<std::string> alerts;
    bool normalThere, masked, hotMasked;
  } rows[] = {
      {"pict.png", nullptr, nullptr, {}, true, false, false},
      {"pict.png", "mask.png", "hot.png", {}, true, true, true},
      {"missing.png", nullptr, nullptr, {"note: Cannot load Image Resource"}, false, false, false},
      {"broken.png", nullptr, nullptr, {"note: Cannot Create Image Source"}, false, false, false},
      {"pict.png", "missing.png", nullptr, {"note: Cannot Get Mask URL"}, true, false, false},
      {"pict.png", "broken.png", nullptr, {"note: Cannot get Mask Source"}, true, false, false},
      {"cut.png", nullptr, nullptr, {"note: Cannot Create Image At Index"}, false, false, false},
      {"pict.png", "cut.png", nullptr, {"note: Cannot Get Mask Index"}, true, false, false},
      {"pict.png", "small.png", nullptr, {"note: Cannot CreateWithMask"}, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.normal) + " / " + (row.mask ? row.mask : "-"));
    AlertRecorder alerts;
    TPictCtr pict;
    ASSERT_TRUE(pict.Init(1201, MainDlg, false, nullptr));
    pict.LoadImgs(row.normal, row.mask, row.hot, nullptr, nullptr);
    EXPECT_EQ(alerts.shown, row.alerts);
    ASSERT_EQ(bool(pict.imgNormal), row.normalThere);
    if (row.normalThere) {
      // Placed as a picture is: the control takes the image's size.
      Rect b;
      GetControlBounds(pict.control, &b);
      EXPECT_EQ(b.right - b.left, 40);
      EXPECT_EQ(b.bottom - b.top, 20);
      // White in the mask keeps the pixel, black removes it.
      EXPECT_EQ(AlphaAt(pict.imgNormal, 5, 10), 255);
      EXPECT_EQ(AlphaAt(pict.imgNormal, 35, 10), row.masked ? 0 : 255);
    }
    // The other images by the mask image as it is: the other way round.
    if (row.hotMasked) {
      EXPECT_EQ(AlphaAt(pict.iActivImg, 5, 10), 0);
      EXPECT_EQ(AlphaAt(pict.iActivImg, 35, 10), 255);
    }
    pict.Unbind();
  }
}

TEST(InstallerMasks, CreateMaskedImage2CreateMaskedImageAndTheirBytes) {
  struct Row {
    const char* what;
    CGImageRef image, mask;
    bool made;
    uint8_t left, right;  // alpha at the left and right halves
  } rows[] = {
      {"a half white mask", Solid(10, 4, Color::Red()), HalfWhite(10, 4), true, 255, 0},
      {"an all black mask", Solid(10, 4, Color::Red()), Solid(10, 4, Color::Black()), true, 0, 0},
      {"sizes differ", Solid(10, 4, Color::Red()), Solid(4, 4, Color::White()), false, 0, 0},
      {"no mask", Solid(10, 4, Color::Red()), nullptr, false, 0, 0},
      {"no image", nullptr, HalfWhite(10, 4), false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each mask's bytes are freed once (the sanitizer build says if not).
    CGImageRef masked = CreateMaskedImage2(row.image, row.mask);
    ASSERT_EQ(bool(masked), row.made);
    if (!row.made) continue;
    EXPECT_EQ(AlphaAt(masked, 1, 1), row.left);
    EXPECT_EQ(AlphaAt(masked, 8, 1), row.right);
  }
  // An image masked by itself: its own light parts stay.
  CGImageRef self = CreateMaskedImage(HalfWhite(10, 4));
  ASSERT_TRUE(self);
  EXPECT_EQ(AlphaAt(self, 1, 1), 255);
  EXPECT_EQ(AlphaAt(self, 8, 1), 0);
  EXPECT_FALSE(CreateMaskedImage(nullptr));

  // The opaqueness fix leaves a grey mask's bytes as drawn; the release
  // routine frees bytes of new[] (and a null pointer safely).
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{0, 128, 255, 7}, std::vector<uint8_t>(12, 255)}) {
    const std::vector<uint8_t> before = bytes;
    FixOpaqueness(bytes.data(), bytes.size() / 2, 2, bytes.size() / 2);
    EXPECT_EQ(bytes, before);
  }
  FreePixelData(nullptr, new uint8_t[16], 16);
  FreePixelData(nullptr, nullptr, 0);
}

TEST_F(InstallerPartsTest, MyControlColorProcBeepsAndSetsTheBackground) {
  const RGBColor grey{0x8000, 0x8000, 0x8000};
  RGBBackColor(&grey);
  const Pattern grid{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  BackPat(&grid);
  const int beeps = ui::Application::shared().beepCount();
  ControlBackgroundRec device{32, true};
  EXPECT_EQ(MyControlColorProc(WizardControl(1201), &device), noErr);
  EXPECT_EQ(ui::Application::shared().beepCount(), beeps + 1);
  RGBColor back{1, 1, 1};
  GetBackColor(&back);
  EXPECT_EQ(back.red, 0);
  EXPECT_EQ(back.green, 0);
  EXPECT_EQ(back.blue, 0);
  Pattern pattern{};
  GetBackPattern(&pattern);
  for (uint8_t row : pattern.pat) EXPECT_EQ(row, 0);  // white: no bit set
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
}

TEST_F(InstallerPartsTest, DebugAlertStringShowsTheTextUnderItsOwnHeadline) {
  {
    AlertRecorder alerts;
    DebugAlertString("A text object's words");
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"standard: A text object's words"});
  }
  // The real panel, answered by its button.
  std::string title;
  robot().then([&] {
    if (ui::Window* w = ui::Application::shared().keyWindow()) title = w->title();
  });
  robot().click(ui::Robot::ControlTitled("OK"));
  DebugAlertString("A text object's words");
  EXPECT_EQ(title, "Installer");
}

TEST_F(InstallerPartsTest, FindFolderSincronouslySearchesOnThisThread) {
  ShowStep(3);
  ASSERT_FALSE(SelectedVolumePath().empty());
  {
    AlertRecorder alerts;  // nothing there yet: the default folder
    ShowStep(4);
  }
  EXPECT_EQ(std::string(_Path), SelectedVolumePath() + "/Applications/Quillmark");
  const std::string plugins = SelectedVolumePath() + "/Users/Adobe Photoshop CS3/Plug-Ins/Filters";
  std::filesystem::create_directories(plugins);
  FindFolderSincronously();
  EXPECT_EQ(_FindState.load(), 1);
  EXPECT_EQ(std::string(_Path), plugins);
  EXPECT_EQ(GetControlText(FindPathCtr), plugins);
  EXPECT_EQ(GetControlText(FindIndicCtr), "Photoshop Plug-in's folder has been successfully located");
  EXPECT_FALSE(IsControlVisible(FindProgressCtr));
  EXPECT_FALSE(IsControlVisible(FindStopCtr));
}

Point16 gMouse{0, 0};
OSStatus RecordMouse(EventHandlerCallRef, EventRef e, void*) {
  gMouse = static_cast<CarbonEvent*>(e)->mouseLocation;
  return eventNotHandledErr;
}

// The pointer leaving the window is a move far outside it: its QuickDraw
// point stays at the edge of the 16-bit range.
TEST_F(InstallerPartsTest, APointerThatLeavesTheWizardGivesAPointAtTheRangesEdge) {
  const EventTypeSpec moved{kEventClassMouse, kEventMouseMoved};
  InstallWindowEventHandler(MainDlg, NewEventHandlerUPP(RecordMouse), 1, &moved, nullptr, nullptr);
  Point16 inside{0, 0};
  robot().moveTo(ui::Robot::At(ui::Point{100, 300}));
  robot().then([&] { inside = gMouse; });
  robot().leaveWindow();
  ui::Application::shared().runUntil([&] { return robot().pending() == 0; }, 1);
  const Point16 origin = MainDlg->globalOrigin();
  EXPECT_EQ(inside.h, origin.h + 100);
  EXPECT_EQ(inside.v, origin.v + 410 - 300);
  EXPECT_EQ(gMouse.h, -32768);
  EXPECT_EQ(gMouse.v, 32767);
}

}  // namespace
