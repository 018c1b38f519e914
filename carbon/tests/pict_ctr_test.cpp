// The picture control on a window of its own: placement by kind, the states
// the mouse gives it, its drawing, colours and link text; the masked images
// and the bitmap drawer.
#include "carbon/BitmapDrawer.h"
#include "carbon/MaskedImages.h"
#include "carbon/PictCtr.h"
#include "carbon/PictCtrFactories.h"
#include "carbon/tests/CarbonFixture.h"
#include "platform/ui/Image.h"

#include <cstring>

using namespace ui;
using carbon::TPictCtr;

namespace {

// Each tag is the control id that Init receives. The sizes matter to the tests: pane 1 is 60 by
// 60, larger than small.png, while pane 2 is 80 by 40, smaller than tall.png.
const char kPictLayout[] =
    "CarbonWindow pict nibName=\"Pict\" signature=McWD frame=200,200,400,400 title=\"Pict\"\n"
    "  UserPane a tag=1 frame=10,10,60,60\n"
    "  UserPane b tag=2 frame=100,300,80,40\n"
    "  View box frame=200,100,150,150\n"
    "    UserPane c tag=3 frame=20,30,100,20\n";

void WritePNG(const std::filesystem::path& p, int w, int h, Color c) {
  Image img(Size{double(w), double(h)});
  {
    // The focus sits in a block of its own so that it has ended before the image is written to
    // disk.
    ImageFocus f(img);
    f.context().setFillColor(c);
    f.context().fillRect(MakeRect(0, 0, w, h));
  }
  img.writePNG(p.string());
}

// Returning eventNotHandledErr after counting lets the event travel on to other handlers, so
// counting does not change how a click is processed.
OSStatus CountHits(EventHandlerCallRef, EventRef e, void* hits) {
  if (GetEventKind(e) == kEventControlHit) ++*static_cast<int*>(hits);
  return eventNotHandledErr;
}

class PictCtrTest : public CarbonDialogTest {
 protected:
  void SetUp() override {
    CarbonDialogTest::SetUp();
    // The layout and the images must be in the nested bundle before the calls below look for them.
    // The file's stem, PictTest, is the nib name, and "Pict" picks the window inside it.
    std::ofstream(nested() / "Contents/Resources/PictTest.layout") << kPictLayout;
    const std::filesystem::path res = nested() / "Contents/Resources";
    WritePNG(res / "tall.png", 120, 300, Color::RGB(0.2, 0.6, 0.2));
    WritePNG(res / "small.png", 20, 10, Color::Red());
    WritePNG(res / "hot.png", 20, 10, Color::Blue());
    WritePNG(res / "down.png", 20, 10, Color::Black());
    carbon::FindNestedBundle();
    // The swap is made before widgetBundle is used to find the nib, and it is held until TearDown,
    // so the tests load their images while it is in force.
    swap_ = std::make_unique<carbon::BundleSwap>();
    IBNibRef nib = nullptr;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(widgetBundle, "PictTest", &nib), noErr);
    ASSERT_EQ(CreateWindowFromNib(nib, "Pict", &window_), noErr);
    DisposeNibReference(nib);
    static const EventTypeSpec hit{kEventClassControl, kEventControlHit};
    // The handler keeps the address of hits_. That stays valid because TearDown disposes of the
    // window before the fixture's members go.
    InstallWindowEventHandler(window_, NewEventHandlerUPP(CountHits), 1, &hit, &hits_, nullptr);
    ShowWindow(window_);
  }
  // Undoes SetUp in reverse: the window first, then the bundle swap, then the base fixture.
  void TearDown() override {
    DisposeWindow(window_);
    swap_.reset();
    CarbonDialogTest::TearDown();
  }
  Robot::Locator Pane(int id) { return CarbonDialogTest::Control(id); }
  std::unique_ptr<carbon::BundleSwap> swap_;
  WindowRef window_ = nullptr;
  int hits_ = 0;
};

TEST_F(PictCtrTest, APictureTakesItsImagesSizeAtItsTopLeft) {
  TPictCtr p;
  p.Init(2, window_, 0);
  // Taken after Init, which fills iBounds from the pane. LoadImgs may then move the right and
  // bottom edges, from 80 by 40 to 120 by 300, but not the top or left.
  const ::Rect before = p.iBounds;
  p.LoadImgs("tall.png", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(p.iWidth, 120);
  EXPECT_EQ(p.iHeight, 300);
  ::Rect got;
  GetControlBounds(carbon::ControlByID(window_, 2), &got);
  EXPECT_EQ(got.top, before.top);
  EXPECT_EQ(got.left, before.left);
  EXPECT_EQ(got.right - got.left, 120);
  EXPECT_EQ(got.bottom - got.top, 300);
}

TEST_F(PictCtrTest, AnImageButtonKeepsItsSizeAndFollowsTheMouse) {
  TPictCtr p;
  // The kind is set before Init and LoadImgs, as in the other tests that need one. With this kind
  // the 20 by 10 image leaves the pane at 60 by 60 and is centred in it.
  p.iKind = carbon::kPictKindImageButton;
  p.Init(1, window_, 0);
  p.LoadImgs("small.png", nullptr, "hot.png", "down.png", nullptr);
  EXPECT_EQ(p.iWidth, 60);
  EXPECT_DOUBLE_EQ(p.iDrawRect.origin.x, p.iBounds.left + 20);  // (60 - 20) / 2
  std::vector<int16_t> states;
  auto note = [&] { states.push_back(p.iState); };
  // These steps are only queued here and run inside the modal loop. Each note records the state
  // left by the step before it: 1 with the mouse over the pane, 2 while pressed, 1 again on
  // release inside, 0 once the mouse has left.
  robot().moveTo(Pane(1)).then(note).press(Pane(1)).then(note).release().then(note).moveTo(Robot::At(ui::Point{300, 20})).then(note);
  // The last step has to end the loop, or RunAppModalLoopForWindow would not return to the checks.
  robot().then([&] { QuitAppModalLoopForWindow(window_); });
  RunAppModalLoopForWindow(window_);
  EXPECT_EQ(states, (std::vector<int16_t>{1, 2, 1, 0}));
  EXPECT_EQ(hits_, 1);  // the window's handler saw the click
}

TEST_F(PictCtrTest, ASelectedButtonKeepsItsLookAndOnlyNotesTheMouse) {
  TPictCtr p;
  p.iKind = carbon::kPictKindImageButton;
  p.Init(1, window_, 0);
  p.LoadImgs("small.png", nullptr, "hot.png", "down.png", nullptr);
  // Selected is state 3. Hovering, clicking and leaving do not change it, and only iMouseIn
  // follows the mouse: 1, 1, then 0.
  p.SetState(carbon::kPictStateSelected);
  std::vector<std::pair<int16_t, int16_t>> seen;
  auto note = [&] { seen.emplace_back(p.iState, p.iMouseIn); };
  robot().moveTo(Pane(1)).then(note).click(Pane(1)).then(note).moveTo(Robot::At(ui::Point{300, 20})).then(note);
  robot().then([&] { QuitAppModalLoopForWindow(window_); });
  RunAppModalLoopForWindow(window_);
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{3, 1}, {3, 1}, {3, 0}}));
}

TEST_F(PictCtrTest, ALinkDrawsBlueUnderlinedTextAndBlackWhenDisabled) {
  TPictCtr p;
  p.iKind = carbon::kPictKindLink;
  p.Init(3, window_, 1);  // inside a box: window coordinates
  // The box starts at 200 and the pane at 20 inside it, which gives 220 in the window.
  EXPECT_EQ(p.iBounds.left, 220);
  p.SetLink("www.example.org");
  // The window's backing is top-down ARGB: QuickDraw rows are its rows.
  auto blueAndDark = [&](bool* blue, bool* dark) {
    // Draws the window afresh so that the pixels show the control's present state. The surface
    // must then be flushed before cairo's pixel memory is read directly.
    window_->display();
    cairo_surface_t* s = window_->backing();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    *blue = *dark = false;
    // The right and bottom edges are left out, since a Rect's far edges lie just past its last
    // pixels.
    for (int y = p.iBounds.top; y < p.iBounds.bottom; ++y)
      for (int x = p.iBounds.left; x < p.iBounds.right; ++x) {
        uint32_t px;
        // A pixel is one native-endian 32-bit word, so the shifts below find red, green and blue
        // on either byte order. Copying it avoids an unaligned or wrongly typed read.
        std::memcpy(&px, data + y * stride + x * 4, 4);
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        // The two tests cannot both hold for one pixel: blue must exceed 180 here and stay under
        // 60 below. Pure blue sets only the first flag, black only the second, and light pixels
        // neither.
        if (b > 180 && r < 90 && g < 90) *blue = true;
        if (r < 60 && g < 60 && b < 60) *dark = true;
      }
  };
  bool blue, dark;
  blueAndDark(&blue, &dark);
  EXPECT_TRUE(blue);
  EXPECT_FALSE(dark);
  p.SetEnable(0);
  blueAndDark(&blue, &dark);
  EXPECT_FALSE(blue);
  EXPECT_TRUE(dark);
  EXPECT_TRUE(window_->writeSnapshotPNG(artifact("carbon_pict_link.png")));
}

TEST_F(PictCtrTest, ASwatchWhosePickerIsCancelledChangesNothing) {
  TPictCtr p;
  p.iKind = carbon::kPictKindSwatch;
  p.Init(1, window_, 0);
  p.SetColor(0x00336699);
  // The click and the quit are queued before the loop starts. Unlike the image button's click,
  // this one must not reach the window's hit counter.
  robot().click(Pane(1)).then([&] { QuitAppModalLoopForWindow(window_); });
  RunAppModalLoopForWindow(window_);
  EXPECT_EQ(p.GetColor(), 0x00336699);
  EXPECT_EQ(hits_, 0);
}

TEST(PictCtrValues, GetColorGivesBackWhatWasSet) {
  TPictCtr p;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 3)
      for (int b : {0, 1, 127, 128, 254, 255}) {
        // Red is the low byte, then green, then blue, so 0x00336699 means red 0x99, green 0x66 and
        // blue 0x33. The steps of 5 and 3 both land on 0 and 255, so the extremes are covered.
        const int colour = r | (g << 8) | (b << 16);
        p.SetColor(colour);
        ASSERT_EQ(p.GetColor(), colour);
        // The parts are 16 bits wide, so values above 127 come back positive and can be joined
        // again with shifts.
        int16_t r8, g8, b8;
        p.GetColor8(r8, g8, b8);
        ASSERT_EQ(r8 | (g8 << 8) | (b8 << 16), colour);
      }
}

TEST(PictCtrValues, ALongLinkTextIsCutAt63Bytes) {
  TPictCtr p;
  const std::string longText(200, 'x');
  // 200 characters go in and 63 stay, followed by the terminating null. SetLink also turns the
  // control into a link, as no kind was set before.
  p.SetLink(longText.c_str());
  EXPECT_EQ(p.iKind, carbon::kPictKindLink);
  EXPECT_EQ(std::string(p.iLinkText), std::string(63, 'x'));
  p.SetLink(nullptr);  // keeps the text
  EXPECT_EQ(std::strlen(p.iLinkText), 63u);
}

TEST(PictCtrValues, PointOnControlIncludesEveryEdge) {
  TPictCtr p;
  // A Rect lists top, left, bottom, right, so this one spans 20 to 40 across and 10 to 30 down.
  // The point 40,30 on the far corner counts as inside, while 41 across or 31 down does not.
  p.iBounds = ::Rect{10, 20, 30, 40};
  const struct { int h, v; bool on; } cases[] = {{20, 10, true}, {40, 30, true}, {30, 20, true}, {19, 20, false}, {41, 20, false}, {30, 31, false}};
  for (const auto& c : cases) EXPECT_EQ(p.PointOnControl(c.h, c.v), c.on) << c.h << "," << c.v;
}

TEST(MaskedImages, WhiteKeepsAndBlackRemoves) {
  auto image = std::make_shared<Image>(Size{2, 1});
  auto mask = std::make_shared<Image>(Size{2, 1});
  {
    ImageFocus f(*image);
    f.context().setFillColor(Color::Red());
    f.context().fillRect(MakeRect(0, 0, 2, 1));
  }
  {
    ImageFocus f(*mask);
    f.context().setFillColor(Color::White());
    // The left mask pixel is white and the right one black, so one row shows both outcomes: alpha
    // 255 with the red kept, and alpha 0.
    f.context().fillRect(MakeRect(0, 0, 1, 1));
    f.context().setFillColor(Color::Black());
    f.context().fillRect(MakeRect(1, 0, 1, 1));
  }
  CGImageRef masked = carbon::CreateMaskedImage2(image, mask);
  ASSERT_TRUE(masked);
  uint8_t left[4], right[4];
  masked->pixelAt(0, 0, left);
  masked->pixelAt(1, 0, right);
  EXPECT_EQ(left[3], 255);
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(right[3], 0);
  EXPECT_FALSE(carbon::CreateMaskedImage2(image, std::make_shared<Image>(Size{3, 1})));  // sizes differ

  // Colour-range masking: the red pixels go, bad ranges are refused.
  CGImageRef keyed = image;
  // The six numbers are a minimum and a maximum for red, green and blue in turn. The pixel 255,0,0
  // falls inside all three ranges and becomes transparent.
  const float reds[6] = {200, 255, 0, 10, 0, 10};
  TPictCtr::SetColorMsk(keyed, reds);
  keyed->pixelAt(0, 0, left);
  EXPECT_EQ(left[3], 0);
  CGImageRef kept = image;
  // The red minimum, 10, is above its maximum, 0. The call must then leave the reference pointing
  // at the same image.
  const float bad[6] = {10, 0, 0, 0, 0, 0};
  TPictCtr::SetColorMsk(kept, bad);
  EXPECT_EQ(kept, image);
}

TEST(BitmapDrawer, TheBitmapIsCutAtTheRectangleAndMoved) {
  carbon::TBmpColor bmp;
  bmp.width = 3;
  bmp.height = 2;
  // Three 16-bit parts for each of the 3 by 2 pixels, 18 values in all. A full 0xFFFF must arrive
  // as 255 in the 8-bit target.
  bmp.rgb.assign(3 * 3 * 2, 0);
  for (size_t i = 0; i < bmp.rgb.size(); i += 3) bmp.rgb[i] = 0xFFFF;  // red
  Image target(Size{10, 10});
  {
    ImageFocus f(target);
    carbon::DrawBMPS_IDB(::Rect{0, 0, 2, 2}, bmp, 0, 0, 0);  // 2 x 2 of the 3 x 2
  }
  uint8_t px[4];
  target.pixelAt(1, 1, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  // Column 2 exists in the bitmap but lies outside the 2 by 2 rectangle, so it shows the cut.
  target.pixelAt(2, 0, px);
  EXPECT_EQ(px[3], 0);  // outside the rectangle: untouched
  carbon::TBmpColor shortBuffer = bmp;
  // Five values cannot fill the 18 that the width and height call for, and nothing may be drawn
  // from such a buffer.
  shortBuffer.rgb.resize(5);
  Image untouched(Size{4, 4});
  {
    ImageFocus f(untouched);
    carbon::DrawBMPS_IDB(::Rect{0, 0, 4, 4}, shortBuffer, 0, 0, 0);
  }
  untouched.pixelAt(0, 0, px);
  EXPECT_EQ(px[3], 0);
}

}  // namespace
