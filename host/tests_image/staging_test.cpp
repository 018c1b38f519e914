// Staging of the host's tile into the working RGBA buffer, the dialog's
// background crop, the target-layer copy, the whole-area picture, and the
// small conversion and rectangle helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "host/ColorRows.h"
#include "host/Staging.h"
#include "host/tests_image/FakeHost.h"

namespace {

using fake::ColourSpace;
using fake::Host;

// Reads one RGBA pixel of the working buffer, so it needs a successful AdvancedState and no
// EngineDelete since. In a picture 3 wide, row 1, column 2 starts at byte 1 * 12 + 2 * 4 = 20.
std::vector<uint8_t> Staged(int32_t row, int32_t col) {
  const uint8_t* p = _byte1 + row * _rowbytes + 4 * col;
  return {p[0], p[1], p[2], p[3]};
}

class StagingTest : public ::testing::Test {
 protected:
  // Staging works on globals that outlive a test. DialogActive has to return to 0, or the next
  // test would stage from the preview picture instead of the host's tile.
  void TearDown() override {
    EngineDelete();
    FreeStagingPictures();
    DialogActive = 0;
  }
};

TEST(StagingHelpers, Convert16to8AndItsWidening) {
  struct Case {
    unsigned short in;
    // The pairs match division by 128 with the remainder dropped and a cap of 255: 127 gives 0,
    // 16384 gives 128, and 32768 gives 256, capped to 255.
    uint8_t out;
  } cases[] = {{32768, 255}, {32767, 255}, {128, 1}, {127, 0}, {0, 0}, {65535, 255}, {16384, 128}};
  for (const Case& c : cases) EXPECT_EQ(Convert16to8(c.in), c.out) << c.in;
  for (int v = 0; v < 256; ++v) {
    // All 256 byte values are tried, because one that did not survive the round trip would shift a
    // colour slightly whenever it was staged and written back.
    const uint16_t w = Widen8to16(static_cast<uint8_t>(v));
    EXPECT_LE(w, 32768);
    EXPECT_EQ(Convert16to8(w), v) << "widening and narrowing give the value back";
  }
  EXPECT_EQ(Widen8to16(255), 32768);
}

TEST(StagingHelpers, PlainCmykConversions) {
  unsigned char r, g, b;
  // Here larger numbers mean more ink: red is 255 - 100 - 200, held at 0, and green and blue are
  // 255 - 0 - 200 = 55. The host's CMYK below runs the other way, with 255 for no ink.
  CMYKtoRGB(100, 0, 0, 200, r, g, b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 55);
  EXPECT_EQ(b, 55);
  // The plain pair is exact on every RGB colour.
  for (int v = 0; v < 256 * 256 * 256; v += 4099) {
    // The step of 4099 tries about four thousand colours and changes the low bytes along the way,
    // which keeps the test quick.
    const uint8_t rgb[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
    uint8_t cmyk[4], back[3];
    PlainRgbToHostCmyk(rgb, cmyk);
    PlainHostCmykToRgb(cmyk, back);
    ASSERT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(rgb, rgb + 3)) << v;
  }
}

TEST(StagingHelpers, ProxyFactorAndRectangles) {
  Rect image{0, 0, 300, 800}, view{0, 0, 100, 200};
  float f = 0;
  // The height shrinks 300 / 100 = 3 times and the width 800 / 200 = 4 times; the larger factor is
  // taken so that the whole image fits the view.
  CalcProxyScaleFactor(&image, &view, &f);
  EXPECT_FLOAT_EQ(f, 4.0f);
  Rect empty{0, 0, 0, 0};
  CalcProxyScaleFactor(&image, &empty, &f);
  EXPECT_FLOAT_EQ(f, 1.0f) << "an empty view divides nothing by zero";

  VRect r{10, 20, 30, 41};
  // Edges are multiplied by a / b and fractions are dropped, so 41 becomes 20.
  ScaleRect(r, 1, 2);
  EXPECT_EQ((std::vector<int32_t>{r.top, r.left, r.bottom, r.right}), (std::vector<int32_t>{5, 10, 15, 20}));
  ScaleRect(r, 3, 0);
  EXPECT_EQ(r.right, 20) << "b = 0 leaves the rectangle";
  // The first amount moves the left and right edges inwards, the second the top and bottom: left
  // 10 + 2 = 12, top 5 + 1 = 6.
  ShrinkRect(r, 2, 1);
  EXPECT_EQ((std::vector<int32_t>{r.top, r.left, r.bottom, r.right}), (std::vector<int32_t>{6, 12, 14, 18}));
}

TEST(StagingHelpers, SampleIndexClampsEveryFloat) {
  // The index is (position + start) * scale, held within 0 and count - 1: (0 + 10) * 2 = 20, while
  // (45 + 10) * 2 = 110 is cut to 99. NaN and infinities need care because converting them to an
  // integer is undefined in C++.
  EXPECT_EQ(SampleIndex(0, 10, 2.0f, 100), 20);
  EXPECT_EQ(SampleIndex(45, 10, 2.0f, 100), 99);
  EXPECT_EQ(SampleIndex(-50, 10, 1.0f, 100), 0);
  EXPECT_EQ(SampleIndex(3, 0, std::nanf(""), 100), 0);
  EXPECT_EQ(SampleIndex(3, 0, std::numeric_limits<float>::infinity(), 100), 99);
  EXPECT_EQ(SampleIndex(3, 0, -std::numeric_limits<float>::infinity(), 100), 0);
}

TEST_F(StagingTest, RgbWithAndWithoutTransparency) {
  for (int16_t planes : {3, 4}) {
    Host host(3, 2, planes, plugInModeRGBColor);
    host.SetIn(1, 2, {10, 20, 30, 40});
    TFilterParams params{};
    // Points at a local, so it is cleared as soon as staging is done, before params goes out of
    // scope.
    gParams = &params;
    ASSERT_EQ(AdvancedState(), noErr);
    gParams = nullptr;
    EXPECT_EQ(params.RebuildGeometry, 1);
    EXPECT_EQ(_width, 3);
    EXPECT_EQ(_height, 2);
    EXPECT_EQ(_rowbytes, 12);
    EXPECT_EQ(Staged(1, 2), (std::vector<uint8_t>{10, 20, 30, planes == 4 ? uint8_t{40} : uint8_t{255}}));
    EXPECT_EQ(host.progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {5, 100}, {10, 100}}));
    // Releases the working buffer before the next pass builds a new Host and stages again.
    EngineDelete();
  }
}

// Rows of three samples are staged four pixels at a time: every pixel of
// whole groups and of the rest lands in place, opaque.
TEST_F(StagingTest, ThreeSampleRowsLandWholeInGroupsAndTheRest) {
  // Nine pixels make two groups of four and one left over. The sample values stay below 256, the
  // largest being 100 + 80 + 2 + 1 = 183, so none of them wraps.
  Host host(9, 2, 3, plugInModeRGBColor);
  auto sample = [](int r, int c, int k) { return uint8_t(100 * r + 10 * c + k + 1); };
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 9; ++c) host.SetIn(r, c, {sample(r, c, 0), sample(r, c, 1), sample(r, c, 2)});
  ASSERT_EQ(AdvancedState(), noErr);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 9; ++c)
      EXPECT_EQ(Staged(r, c), (std::vector<uint8_t>{sample(r, c, 0), sample(r, c, 1), sample(r, c, 2), 255}))
          << r << ", " << c;
}

TEST_F(StagingTest, SixteenBitSamplesAreNarrowed) {
  Host host(2, 1, 4, plugInModeRGB48, 16);
  host.SetIn(0, 1, {32768, 16384, 127, 32767});
  ASSERT_EQ(AdvancedState(), noErr);
  EXPECT_EQ(_Deep, 1);
  EXPECT_EQ(Staged(0, 1), (std::vector<uint8_t>{255, 128, 0, 255}));
}

TEST_F(StagingTest, CmykThroughTheSuiteAndWithoutIt) {
  for (bool suite : {true, false}) {
    // Four ink planes and a fifth for transparency, whose 77 must arrive as the staged alpha.
    Host host(2, 1, 5, plugInModeCMYKColor);
    if (suite) host.WithColourSpaceSuite();
    host.SetIn(0, 0, {200, 100, 50, 255, 77});
    ASSERT_EQ(AdvancedState(), noErr);
    EXPECT_EQ(_SOURCECMYKMODE, 1);
    uint8_t expect[3];
    const uint8_t cmyk[4] = {200, 100, 50, 255};
    PlainHostCmykToRgb(cmyk, expect);
    // The fake suite and the plain rule agree on a colour without black.
    EXPECT_EQ(Staged(0, 0), (std::vector<uint8_t>{expect[0], expect[1], expect[2], 77})) << suite;
    EXPECT_EQ(Staged(0, 0), (std::vector<uint8_t>{200, 100, 50, 77}));
    // Shows which route ran; equal colours alone could not tell the suite from the plain rule.
    EXPECT_EQ(ColourSpace::Get().calls > 0, suite);
    EXPECT_EQ(fake::Basic::Get().acquired, fake::Basic::Get().released);
    EngineDelete();
  }
}

TEST_F(StagingTest, RowsWiderThanTheSuiteTakesAreConvertedInRuns) {
  // More than the 32767 pixels one suite call may take, so the row needs at least two runs. Column
  // 32767 is the first pixel after a full run, where an offset error would show, and the total of
  // converted pixels rules out gaps and overlaps.
  const int32_t w = 40000;
  Host host(w, 1, 4, plugInModeCMYKColor);
  host.WithColourSpaceSuite();
  host.SetIn(0, w - 1, {10, 20, 30, 255});
  host.SetIn(0, 32767, {40, 50, 60, 255});
  ASSERT_EQ(AdvancedState(), noErr);
  EXPECT_LE(ColourSpace::Get().largestCount, 32767);
  EXPECT_EQ(ColourSpace::Get().converted, w);
  EXPECT_EQ(Staged(0, w - 1), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(Staged(0, 32767), (std::vector<uint8_t>{40, 50, 60, 255}));
}

TEST_F(StagingTest, TilesTooBigOrBuffersTooShortFailCleanly) {
  {
    Host host(4, 4, 3, plugInModeRGBColor);
    host.big.outRect32 = VRect{0, 0, 100000, 100000};  // 40 GB of RGBA
    EXPECT_EQ(AdvancedState(), memFullErr);
    EXPECT_EQ(host.result, memFullErr);
    // A failed call must leave both pointers null, so that later code cannot mistake an old or
    // partial buffer for a staged tile.
    EXPECT_EQ(_byte, nullptr);
    EXPECT_EQ(_byte1, nullptr);
  }
  {
    Host host(4, 4, 3, plugInModeRGBColor);
    host.record.inRowBytes = 11;  // a row of 4 RGB pixels needs 12
    EXPECT_EQ(AdvancedState(), paramErr);
    EXPECT_EQ(_byte1, nullptr);
  }
  {
    Host host(4, 4, 3, plugInModeCMYKColor);  // CMYK needs four planes
    EXPECT_EQ(AdvancedState(), paramErr);
  }
}

TEST_F(StagingTest, MaskFlagWithoutDataIsNoMask) {
  Host host(2, 2, 3, plugInModeRGBColor);
  host.record.haveMask = 1;
  ASSERT_EQ(AdvancedState(), noErr);
  EXPECT_EQ(_haveMask, 0);
  uint8_t mask[4] = {};
  host.record.maskData = mask;
  host.record.maskRowBytes = 2;
  ASSERT_EQ(AdvancedState(), noErr);
  EXPECT_EQ(_haveMask, 1);
  // The mask is used in place: staging keeps the host's pointer and row length, so the data must
  // stay valid while the mask is in use.
  EXPECT_EQ(_bytemsk, mask);
  EXPECT_EQ(_rowbytesmsk, 2);
}

// A background picture of w x h with channel values given per pixel.
APixmap* Background(int32_t w, int32_t h, int channels) {
  // The caller owns the result. The tests store it in _Background or _PreviewPixmap, where
  // FreeStagingPictures releases it or the test deletes it before putting in another.
  auto* p = new APixmap(plugInModeRGBColor, VRect{0, 0, h, w}, static_cast<signed char>(channels), 8, 0);
  p->Allocate();
  return p;
}

TEST_F(StagingTest, CropSamplesTheBackgroundAtTheZoomAndOverTheCheckerboard) {
  Host host(4, 1, 3, plugInModeRGBColor);
  _Background = Background(30, 1, 3);
  for (int x = 0; x < 30; ++x)
    for (int k = 0; k < 3; ++k) _Background->InnerRow(k, 0)[x] = static_cast<uint8_t>(x * 3 + k);
  // The crop takes its zoom, origin and size from these globals, which are set by hand because no
  // staging has run in this test.
  DialogActive = 1;
  ScaleF = 2;
  Starti = 10;
  Startj = 0;
  _width = 4;
  _height = 1;
  CropBackground();
  ASSERT_NE(_byteBackground, nullptr);
  EXPECT_EQ(_rowbytesBackground, 12);
  // Columns 2 * (i + 10): 20, 22, 24, 26 -> clamped at 29 only past the end.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(_byteBackground[3 * i], (20 + 2 * i) * 3) << i;
  // The last of the four pixels now asks for column 2 * (3 + 14) = 34, beyond the last column, 29.
  Starti = 14;
  CropBackground();
  EXPECT_EQ(_byteBackground[9], 29 * 3) << "clamped at the last column";

  // With alpha the background is laid over a 7-pixel checkerboard.
  delete _Background;
  _Background = Background(16, 1, 4);
  for (int x = 0; x < 16; ++x) _Background->InnerRow(0, 0)[x] = 100;  // alpha stays 0
  _Background->InnerRow(3, 0)[0] = 255;
  ScaleF = 1;
  Starti = 0;
  // Eight pixels reach one past the first 7-pixel square, so column 7 shows the other checkerboard
  // shade.
  _width = 8;
  CropBackground();
  EXPECT_EQ(_byteBackground[0], 100) << "opaque: the background itself";
  EXPECT_EQ(_byteBackground[3 * 1], 204) << "transparent, even square";
  EXPECT_EQ(_byteBackground[3 * 7], 255) << "transparent, odd square";

  // A background still without storage is black: the same crop as a zeroed one.
  for (int channels : {3, 4}) {
    delete _Background;
    _Background = Background(16, 1, channels);
    CropBackground();
    ASSERT_NE(_byteBackground, nullptr);
    // Copied out because the next CropBackground works on the same global buffer.
    const std::vector<uint8_t> zeroed(_byteBackground, _byteBackground + 3 * _width);
    delete _Background;
    // The same picture but without Allocate, so the crop has to cope with missing storage.
    _Background = new APixmap(plugInModeRGBColor, VRect{0, 0, 1, 16}, static_cast<signed char>(channels), 8, 0);
    CropBackground();
    ASSERT_NE(_byteBackground, nullptr) << channels;
    EXPECT_EQ(std::vector<uint8_t>(_byteBackground, _byteBackground + 3 * _width), zeroed) << channels;
    EXPECT_FALSE(_Background->HasStorage()) << "reading makes no storage";
  }
}

TEST_F(StagingTest, TheDialogStagesFromTheTargetLayer) {
  Host host(2, 1, 4, plugInModeRGBColor);
  _PreviewPixmap = Background(4, 1, 4);
  for (int x = 0; x < 4; ++x)
    for (int k = 0; k < 4; ++k) _PreviewPixmap->InnerRow(k, 0)[x] = static_cast<uint8_t>(10 * x + k);
  DialogActive = 1;
  ScaleF = 2;
  Starti = Startj = 0;
  ASSERT_EQ(AdvancedState(), noErr);
  // At zoom 2 the pixel in column 1 comes from column 2 of the preview, whose values are 10 * 2 +
  // k.
  EXPECT_EQ(Staged(0, 1), (std::vector<uint8_t>{20, 21, 22, 23}));
  // Carries the staged pixels on to the host's output, where the fourth plane receives the alpha
  // of 23.
  PreviewPixToByte(1);
  EXPECT_EQ(host.Out(0, 1, 3), 23);
}

TEST_F(StagingTest, WholeAreaAlphaIsThePlaneWithAndWithoutTheSuite) {
  for (bool suite : {true, false}) {
    Host host(3, 2, 5, plugInModeCMYKColor);
    TFilterData data{};
    gData = &data;
    if (suite) host.WithColourSpaceSuite();
    // Reports success without touching the record, so the tile set up here is what the picture is
    // built from.
    host.record.advanceState = [] { return OSErr{noErr}; };
    // The inks are all 255 and the fifth plane is 90, so an alpha taken from the wrong plane would
    // be noticed.
    host.SetIn(1, 2, {255, 255, 255, 255, 90});
    ASSERT_TRUE(GetWholeAllPicture());
    gData = nullptr;
    EXPECT_EQ(data.ProxyRect.bottom, 2);
    EXPECT_EQ(data.ProxyRect.right, 3);
    EXPECT_EQ(host.record.inputRate, 0x10000);
    EXPECT_EQ(_WholeAllRowbytes, 12);
    const uint8_t* p = _WholeAllByte + 1 * 12 + 2 * 4;
    EXPECT_EQ(p[3], 90) << (suite ? "with" : "without") << " the suite";
    EXPECT_EQ(_WholeAllCreated, 1);
    FreeStagingPictures();
  }
}

TEST_F(StagingTest, WholeAreaFailsWhenTheHostGivesNoData) {
  Host host(3, 2, 3, plugInModeRGBColor);
  host.record.advanceState = [] { return OSErr{noErr}; };
  // The host's advance call succeeds but supplies no pixels. That has to count as a failure, with
  // the created flag left at 0 so that nobody uses the picture.
  host.record.inData = nullptr;
  EXPECT_FALSE(GetWholeAllPicture());
  EXPECT_EQ(host.result, userCanceledErr);
  EXPECT_EQ(_WholeAllCreated, 0);
}

}  // namespace
