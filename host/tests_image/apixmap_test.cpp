// The planar pixel buffer: its geometry, its host storage, and its image
// operations (against plain reference loops where the rule is arithmetic).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/APixmap.h"
#include "host/tests_image/FakeHost.h"

namespace {

using fake::Buffers;

// Gives each test a fresh fake host with a 4 x 4 RGB document, whose buffer procs supply the
// pixmaps' storage. TearDown runs after the test body, when its local pixmaps are already
// destroyed, so a buffer still live or locked at that point is a leak.
class PixmapTest : public ::testing::Test {
 protected:
  fake::Host host_{4, 4, 3, plugInModeRGBColor};
  void TearDown() override {
    EXPECT_EQ(Buffers::Get().live.size(), 0u) << "every host buffer is released";
    EXPECT_EQ(Buffers::Get().locked, 0);
  }
};

// An 8-bit pixmap at the origin with the given samples, row by row, per channel.
std::unique_ptr<APixmap> Make(int32_t w, int32_t h, int channels, int padding = 0, VRect at = {0, 0, 0, 0}) {
  // Only the top and left of at are used; the other two edges follow from h and w. Width 4 and
  // height 3 at (100, 50) give the bounds {100, 50, 103, 54}.
  VRect b{at.top, at.left, at.top + h, at.left + w};
  auto p = std::make_unique<APixmap>(plugInModeRGBColor, b, static_cast<signed char>(channels), 8, padding);
  p->Allocate();
  return p;
}

// v is packed row by row without padding and must hold at least width times height samples.
// InnerRow skips the pixmap's padding, so the same list fits whatever the padding.
void Fill(APixmap& p, int k, const std::vector<uint8_t>& v) {
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) p.InnerRow(k, y)[x] = v[static_cast<size_t>(y * p.Width() + x)];
}

// The counterpart of Fill: the inner samples packed row by row, so pixmaps with different padding
// can be compared directly.
std::vector<uint8_t> Plane(const APixmap& p, int k) {
  std::vector<uint8_t> v;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) v.push_back(p.InnerRow(k, y)[x]);
  return v;
}

// The standard fixes the sequence mt19937 produces for a seed, so a failure can be repeated with
// the same bytes.
std::vector<uint8_t> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Padding of 2 on every side turns 20 x 10 into 24 x 14, so a row has 24 * 8 = 192 bits and a
// channel 24 * 14 = 336 bytes. The first inner sample lies two rows and two columns in, at 2 * 24
// + 2 = 50. A depth of 0 is taken as 8.
TEST_F(PixmapTest, GeometryOfAPaddedPixmap) {
  APixmap p(plugInModeRGBColor, VRect{0, 0, 10, 20}, 3, 0, 2);
  EXPECT_EQ(p.SampleDepth(), 8u);
  EXPECT_EQ(p.PaddedWidth(), 24);
  EXPECT_EQ(p.PaddedHeight(), 14);
  EXPECT_EQ(p.RowBits(), 192);
  EXPECT_EQ(p.ChannelSize(), 336u);
  EXPECT_EQ(Buffers::Get().allocations, 0) << "the constructor allocates nothing";
  const PixelMemoryDesc& d = p.MemoryDescription();
  EXPECT_EQ(d.bitOffset, 50 * 8);
  // The first use of the data pointers allocates the storage; up to here only the geometry
  // existed.
  EXPECT_EQ(p.Data() - p.PaddedData(), 50);
  EXPECT_EQ(p.InnerRow(2, 0) - p.PaddedData(), 2 * 336 + 50);
  // The pixmap's three planes share one host buffer, the only one live in this test. The fake
  // fills new buffers with 0xCD, so the zeros checked next must come from the pixmap.
  EXPECT_EQ(Buffers::Get().live.begin()->second.size(), 3u * 336u);
  for (size_t i = 0; i < 3 * 336; ++i) ASSERT_EQ(p.PaddedData()[i], 0) << "storage is zero-filled";
}

TEST_F(PixmapTest, AllocationFailuresThrowTheHostCodeAndLeaveNothing) {
  Buffers::Get().failAfter = 0;
  APixmap p(plugInModeRGBColor, VRect{0, 0, 8, 8}, 4, 8, 0);
  try {
    p.Allocate();
    FAIL() << "expected a throw";
  } catch (const HostAllocError& e) {
    EXPECT_EQ(e.code(), memFullErr);
  }
  EXPECT_FALSE(p.HasStorage());

  // Also lifts the forced failure, so that the next throw can come only from the limit on space.
  Buffers::Get().Reset();
  Buffers::Get().space = 100;  // less than 4 x 64 bytes
  EXPECT_THROW(p.Allocate(), HostAllocError);
  EXPECT_EQ(Buffers::Get().allocations, 0) << "a request over the host's space is not even made";

  // Geometry that cannot be represented fails the same way.
  APixmap huge(plugInModeRGBColor, VRect{0, 0, 1, INT32_MAX}, 1, 16, 0);
  EXPECT_THROW(huge.Allocate(), HostAllocError);
  APixmap inverted(plugInModeRGBColor, VRect{10, 10, 0, 0}, 1, 8, 0);
  EXPECT_THROW(inverted.Allocate(), HostAllocError);
}

// host_.record is the record gFilterRecord points to, so clearing the field here takes the procs
// away from the pixmap code.
TEST_F(PixmapTest, WithoutBufferProcsNothingIsAllocated) {
  host_.record.bufferProcs = nullptr;
  APixmap p(plugInModeRGBColor, VRect{0, 0, 2, 2}, 1, 8, 0);
  EXPECT_THROW(p.Allocate(), HostAllocError);
}

// The rule is dst + (src - dst) * mask / 255 with the division truncating toward zero. From 200 to
// 0 at mask 128 the step is -25600 / 255 = -100, giving 100 where rounding down would give 99.
// From 10 to 11 at mask 254 the step is 254 / 255 = 0, so nothing moves.
TEST_F(PixmapTest, CopyWithMaskMovesTowardTheSourceByTheMask) {
  struct Case {
    uint8_t dst, src, mask, want;
  } cases[] = {{77, 200, 0, 77}, {77, 200, 255, 200}, {0, 255, 128, 128}, {200, 0, 128, 100}, {10, 11, 254, 10}};
  for (const Case& c : cases) {
    auto dst = Make(1, 1, 3), src = Make(1, 1, 3), mask = Make(1, 1, 1);
    for (int k = 0; k < 3; ++k) {
      Fill(*dst, k, {c.dst});
      Fill(*src, k, {c.src});
    }
    Fill(*mask, 0, {c.mask});
    ASSERT_TRUE(CopyWithMask(dst.get(), src.get(), mask.get(), dst->Bounds()));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Plane(*dst, k)[0], c.want) << int(c.dst) << " " << int(c.src);
  }
}

TEST_F(PixmapTest, RectangleOperationsUseDocumentCoordinatesAndClip) {
  // Pixmaps of a filter rectangle that starts at (100, 50) of the document.
  const VRect at{100, 50, 0, 0};
  // dst has a padding of 1 and a fourth plane while src has neither, so the copy must use each
  // pixmap's own row length and only the colour planes.
  auto dst = Make(4, 3, 4, 1, at), src = Make(4, 3, 3, 0, at), mask = Make(4, 3, 1, 0, at);
  Fill(*src, 0, std::vector<uint8_t>(12, 90));
  Fill(*mask, 0, std::vector<uint8_t>(12, 255));
  ASSERT_TRUE(CopyWithMask(dst.get(), src.get(), mask.get(), dst->Bounds()));
  EXPECT_EQ(Plane(*dst, 0), std::vector<uint8_t>(12, 90));
  EXPECT_EQ(Plane(*dst, 3), std::vector<uint8_t>(12, 0)) << "the alpha plane is not a colour channel";

  // A rectangle hanging over the right and bottom edges is cut at them.
  auto small = Make(2, 2, 1, 0, at);
  Fill(*small, 0, {1, 2, 3, 4});
  auto target = Make(3, 3, 1, 0, at);
  // The source's first sample goes to the rectangle's top left corner, whatever the source's own
  // bounds. The target covers rows 100 to 102 and columns 50 to 52, so only (102, 52) is left, and
  // it receives the 1.
  ASSERT_TRUE(Copy(target.get(), small.get(), VRect{102, 52, 104, 54}));
  EXPECT_EQ(Plane(*target, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // And one that starts above and left of the buffer loses its first rows and columns.
  auto target2 = Make(3, 3, 1, 0, at);
  // Row 99 and column 49 are cut off, and the source must skip as many samples as the target:
  // (100, 50) receives the 4 from the source's second row and column, not the 1.
  ASSERT_TRUE(Copy(target2.get(), small.get(), VRect{99, 49, 101, 51}));
  EXPECT_EQ(Plane(*target2, 0), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Large enough (several megabytes a job) that the rows are shared among
// threads, with a clipped rectangle: every sample as the plain rule gives it.
// Planes go in and out a row at a time: this test's own code is unoptimised.
TEST_F(PixmapTest, CompositingALargePictureMatchesThePlainLoops) {
  const int32_t w = 1600, h = 1400;
  const size_t n = static_cast<size_t>(w) * h;
  auto put = [&](APixmap& p, int k, const uint8_t* v) {
    for (int32_t y = 0; y < h; ++y) std::memcpy(p.InnerRow(k, y), v + static_cast<size_t>(y) * w, w);
  };
  auto take = [&](const APixmap& p, int k) {
    std::vector<uint8_t> v(n);
    for (int32_t y = 0; y < h; ++y) std::memcpy(v.data() + static_cast<size_t>(y) * w, p.InnerRow(k, y), w);
    return v;
  };
  // The 64 extra bytes leave room for the offsets, the largest being 40 for the mask. The source
  // planes start at 8, 13, 18 and 23.
  const std::vector<uint8_t> noise = Random(n + 64, 7);  // each plane a different slice of it
  auto dst = Make(w, h, 4), src = Make(w, h, 4), mask = Make(w, h, 1);
  for (int k = 0; k < 4; ++k) {
    put(*dst, k, noise.data() + k);
    put(*src, k, noise.data() + 8 + k * 5);
  }
  put(*mask, 0, noise.data() + 40);
  std::vector<std::vector<uint8_t>> want(4);
  for (int k = 0; k < 4; ++k) want[k] = take(*dst, k);
  const std::vector<uint8_t> m = take(*mask, 0);
  const VRect r{7, 5, h - 3, w - 9};  // rows 7..h-4 and columns 5..w-10 of dst, from src's origin
  for (int k = 0; k < 3; ++k) {
    const std::vector<uint8_t> s = take(*src, k);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        // i addresses dst at its real position; j addresses source and mask counted from the
        // rectangle's corner. At y = 7 and x = 5, j is 0.
        const size_t i = static_cast<size_t>(y) * w + x, j = static_cast<size_t>(y - r.top) * w + (x - r.left);
        const int d = want[k][i];
        want[k][i] = static_cast<uint8_t>(d + (s[j] - d) * m[j] / 255);
      }
  }
  ASSERT_TRUE(CopyWithMask(dst.get(), src.get(), mask.get(), r));
  for (int k = 0; k < 4; ++k) ASSERT_EQ(take(*dst, k), want[k]) << k;

  // want[3] was left out of the loop above, so the comparison before this line also proved that
  // CopyWithMask leaves alpha alone. Merging takes the larger of alpha and mask over the whole
  // picture.
  for (size_t i = 0; i < n; ++i) want[3][i] = std::max(want[3][i], m[i]);
  MergeWithMask(dst.get(), mask.get());
  EXPECT_EQ(take(*dst, 3), want[3]);
  for (auto& a : want[3]) a = std::max<uint8_t>(a, 200);
  JustFillWithMask(dst.get(), 200);
  EXPECT_EQ(take(*dst, 3), want[3]);

  auto copy = Make(w, h, 4);
  ASSERT_TRUE(Copy(copy.get(), dst.get()));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(take(*copy, k), want[k]) << k;
}

// With three channels the last plane is colour, so merging must leave it alone. With four, alpha
// only ever rises: 100 against 30 stays 100, 100 against 200 becomes 200, and filling with 150
// then lifts only the first.
TEST_F(PixmapTest, AlphaMergesOnlyWithFourChannels) {
  auto three = Make(2, 1, 3), four = Make(2, 1, 4), mask = Make(2, 1, 1);
  Fill(*mask, 0, {30, 200});
  Fill(*four, 3, {100, 100});
  const auto before = Plane(*three, 2);
  MergeWithMask(three.get(), mask.get());
  EXPECT_EQ(Plane(*three, 2), before);
  MergeWithMask(four.get(), mask.get());
  EXPECT_EQ(Plane(*four, 3), (std::vector<uint8_t>{100, 200}));
  JustFillWithMask(four.get(), 150);
  EXPECT_EQ(Plane(*four, 3), (std::vector<uint8_t>{150, 200}));
}

// 3 x 2 and 2 x 3 hold equally many samples, yet the copy is refused: width and height must each
// match. The plane count may differ if the destination has more.
TEST_F(PixmapTest, CopyNeedsTheSameShape) {
  auto a = Make(3, 2, 3), b = Make(3, 2, 3), c = Make(2, 3, 3), d = Make(3, 2, 4);
  Fill(*a, 1, {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(Copy(b.get(), a.get()));
  EXPECT_EQ(Plane(*b, 1), Plane(*a, 1));
  EXPECT_FALSE(Copy(c.get(), a.get()));
  EXPECT_TRUE(Copy(d.get(), a.get())) << "a destination with more planes takes what the source has";
  EXPECT_EQ(Plane(*d, 3), std::vector<uint8_t>(6, 0));
  // Destinations still without storage (the host's fresh buffers hold no zeros).
  APixmap same(plugInModeRGBColor, a->Bounds(), 3, 8, 0), more(plugInModeRGBColor, a->Bounds(), 4, 8, 0);
  ASSERT_TRUE(Copy(&same, a.get()));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Plane(same, k), Plane(*a, k)) << k;
  ASSERT_TRUE(Copy(&more, a.get()));
  EXPECT_EQ(Plane(more, 1), Plane(*a, 1));
  EXPECT_EQ(Plane(more, 3), std::vector<uint8_t>(6, 0)) << "the plane the source lacks is cleared";
}

// The names refer to the axis of the mirror. FlipVertically reverses each row left to right, and
// FlipHorizontally swaps the order of the rows.
TEST_F(PixmapTest, FlipsMirrorTheRightWay) {
  auto src = Make(3, 2, 1), lr = Make(3, 2, 1), tb = Make(3, 2, 1);
  Fill(*src, 0, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(FlipVertically(lr.get(), src.get()));
  EXPECT_EQ(Plane(*lr, 0), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  ASSERT_TRUE(FlipHorizontally(tb.get(), src.get()));
  EXPECT_EQ(Plane(*tb, 0), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  auto other = Make(2, 3, 1);
  EXPECT_FALSE(FlipVertically(other.get(), src.get()));
}

// A 2 x 2 cut in a 4 x 4 destination starts at (4 - 2) / 2 = 1 in both directions, so the source
// samples 1, 2, 5 and 6 land at indexes 5, 6, 9 and 10.
TEST_F(PixmapTest, CropCentresTheRectangle) {
  auto src = Make(4, 4, 1), dst = Make(4, 4, 1);
  std::vector<uint8_t> v(16);
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(i + 1);
  Fill(*src, 0, v);
  ASSERT_TRUE(Crop(dst.get(), src.get(), VRect{0, 0, 2, 2}));
  EXPECT_EQ(Plane(*dst, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 0, 0, 5, 6, 0, 0, 0, 0, 0}));
  // A rectangle partly outside the source copies only what the source holds.
  auto dst2 = Make(4, 4, 1);
  ASSERT_TRUE(Crop(dst2.get(), src.get(), VRect{3, 3, 5, 5}));
  // Only the source sample at row 3, column 3 exists, and it keeps its place in the centred
  // rectangle; the other three positions stay zero.
  EXPECT_EQ(Plane(*dst2, 0)[5], 16);
  EXPECT_EQ(Plane(*dst2, 0)[6] + Plane(*dst2, 0)[9] + Plane(*dst2, 0)[10], 0);
}

// One channel above 100 is enough to set the mask. The first pixel has 100 in all three and stays
// 0, which shows that the channels are not added up.
TEST_F(PixmapTest, MaskFromRgbThresholdsAt101) {
  auto src = Make(4, 1, 3);
  Fill(*src, 0, {100, 101, 0, 0});
  Fill(*src, 1, {100, 0, 0, 0});
  Fill(*src, 2, {100, 0, 0, 255});
  APixmap* mask = nullptr;
  ASSERT_TRUE(CreateMaskFromRgb(&mask, src.get()));
  // The function hands over a new pixmap through the pointer, and the caller must delete it.
  std::unique_ptr<APixmap> owned(mask);
  EXPECT_EQ(mask->Channels(), 1);
  EXPECT_EQ(mask->ImageMode(), plugInModeGrayScale);
  EXPECT_EQ(Plane(*mask, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
}

// Clockwise, the left column read upwards becomes the first row (4, 1); counterclockwise, the
// right column read downwards does (3, 6). Unequal sides expose a mix-up of width and height.
TEST_F(PixmapTest, RotationsOfANonSquarePixmap) {
  auto src = Make(3, 2, 1);  // 3 wide, 2 high
  Fill(*src, 0, {1, 2, 3, 4, 5, 6});
  APixmap* cw = nullptr;
  APixmap* ccw = nullptr;
  ASSERT_TRUE(Rotate90Clockwise(&cw, src.get()));
  ASSERT_TRUE(Rotate90CounterClockwise(&ccw, src.get()));
  std::unique_ptr<APixmap> o1(cw), o2(ccw);
  EXPECT_EQ(cw->Width(), 2);
  EXPECT_EQ(cw->Height(), 3);
  EXPECT_EQ(Plane(*cw, 0), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(Plane(*ccw, 0), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  APixmap* back = nullptr;
  ASSERT_TRUE(Rotate90CounterClockwise(&back, cw));
  std::unique_ptr<APixmap> o3(back);
  EXPECT_EQ(Plane(*back, 0), Plane(*src, 0));
}

// The box filter against a direct sum over the clipped window.
TEST_F(PixmapTest, BoxBlurMatchesADirectWindowSum) {
  // The windows are 3, 5 and 11 samples wide; the last is larger than the height of 9, so it hangs
  // over both edges at once.
  for (int r : {1, 2, 5}) {
    const int w = 13, h = 9;
    auto p = Make(w, h, 2, 1);
    const auto v0 = Random(w * h, 7 + r), v1 = Random(w * h, 70 + r);
    Fill(*p, 0, v0);
    Fill(*p, 1, v1);
    ASSERT_TRUE(BoxBlur(p.get(), r));
    for (int k = 0; k < 2; ++k) {
      const auto& v = k ? v1 : v0;
      // Horizontal pass truncates before the vertical pass sums.
      std::vector<int> across(w * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int s = 0;
          for (int dx = -r; dx <= r; ++dx)
            if (x + dx >= 0 && x + dx < w) s += v[y * w + x + dx];
          // Samples outside the picture add nothing, yet the divisor stays the full window, so
          // values fall off toward the edges. Dividing already here matters, since one division by
          // the squared window could round differently.
          across[y * w + x] = s / (2 * r + 1);
        }
      const auto got = Plane(*p, k);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int s = 0;
          for (int dy = -r; dy <= r; ++dy)
            if (y + dy >= 0 && y + dy < h) s += across[(y + dy) * w + x];
          ASSERT_EQ(got[y * w + x], s / (2 * r + 1)) << "r " << r << " at " << x << "," << y;
        }
    }
  }
  auto p = Make(2, 2, 1);
  EXPECT_FALSE(BoxBlur(p.get(), -1));
}

// A 3 x 3 picture has a single inner sample, so the centre is the only one that may change.
TEST_F(PixmapTest, SmoothLeavesTheOuterRingAndFeedsForward) {
  auto p = Make(3, 3, 1);
  Fill(*p, 0, {100, 100, 100, 100, 200, 100, 100, 100, 100});
  SmoothMy(p.get());
  // 0.05 * 400 + 0.1 * 400 + 0.4 * 200 = 140
  EXPECT_EQ(Plane(*p, 0), (std::vector<uint8_t>{100, 100, 100, 100, 140, 100, 100, 100, 100}));
}

// Halving averages 2 x 2 blocks: (0 + 100 + 100 + 0) / 4 = 50 and (200 + 200 + 40 + 40) / 4 = 120.
// Enlarging 3 by 2.5 gives 7.5, which becomes 8, hence the 64 samples.
TEST_F(PixmapTest, ScaleAveragesDownAndKeepsConstantsUp) {
  auto src = Make(4, 2, 1);
  Fill(*src, 0, {0, 100, 200, 200, 100, 0, 40, 40});
  APixmap* half = nullptr;
  ASSERT_TRUE(Scale(&half, src.get(), 0.5, false));
  std::unique_ptr<APixmap> o1(half);
  EXPECT_EQ(half->Width(), 2);
  EXPECT_EQ(half->Height(), 1);
  EXPECT_EQ(Plane(*half, 0), (std::vector<uint8_t>{50, 120}));

  auto flat = Make(3, 3, 1);
  Fill(*flat, 0, std::vector<uint8_t>(9, 77));
  APixmap* big = nullptr;
  ASSERT_TRUE(Scale(&big, flat.get(), 2.5, false));
  std::unique_ptr<APixmap> o2(big);
  EXPECT_EQ(big->Width(), 8);
  EXPECT_EQ(Plane(*big, 0), std::vector<uint8_t>(64, 77));

  APixmap* none = nullptr;
  // Zero, negative, NaN, infinite and hugely large factors are all refused before a result is
  // handed out, so the pointer stays null and there is nothing to delete.
  for (double f : {0.0, -1.0, std::nan(""), HUGE_VAL, 1e12}) EXPECT_FALSE(Scale(&none, src.get(), f, false)) << f;
  EXPECT_EQ(none, nullptr);
}

// Colour services that turn RGB into (255 - r, 255 - g, 255 - b, 7) and back.
OSErr InvertingServices(ColorServicesInfo* info) {
  if (info->selector != plugIncolorServicesConvertColor) return paramErr;
  if (info->sourceSpace == info->resultSpace) return noErr;
  // Subtracting from 255 undoes itself, so the same step serves both directions; only the fourth
  // component depends on the target space.
  for (int k = 0; k < 3; ++k) info->colorComponents[k] = static_cast<int16_t>(255 - info->colorComponents[k]);
  info->colorComponents[3] = info->resultSpace == plugIncolorServicesCMYKSpace ? 7 : 0;
  return noErr;
}

TEST_F(PixmapTest, FillAndModeConversionGoThroughTheHostColourServices) {
  host_.record.colorServices = &InvertingServices;
  APixmap cmyk(plugInModeCMYKColor, VRect{0, 0, 2, 2}, 4, 8, 1);
  // RGBColor has 16 bits per component and the high byte is what counts: 0x1000 becomes 0x10,
  // which the services turn into 255 - 16 = 239.
  ASSERT_TRUE(FillWithColor(&cmyk, RGBColor{0x1000, 0x2000, 0x3000}));
  EXPECT_EQ(cmyk.PaddedPlane(0)[0], 255 - 0x10) << "the padding is filled too";
  EXPECT_EQ(Plane(cmyk, 2), std::vector<uint8_t>(4, 255 - 0x30));
  EXPECT_EQ(Plane(cmyk, 3), std::vector<uint8_t>(4, 7));
  // Black is zeros (what fresh storage holds) only where the conversion gives zeros.
  APixmap rgb(plugInModeRGBColor, VRect{0, 0, 2, 2}, 4, 8, 0);
  EXPECT_TRUE(FillsWithZeros(&rgb, RGBColor{0, 0, 0}));
  EXPECT_FALSE(FillsWithZeros(&rgb, RGBColor{0, 0x100, 0}));
  // In this pixmap black converts to 255, 255, 255, 7, so zeroed storage would show the wrong
  // colour.
  EXPECT_FALSE(FillsWithZeros(&cmyk, RGBColor{0, 0, 0}));
  EXPECT_FALSE(rgb.HasStorage()) << "asking makes no storage";

  APixmap* p = new APixmap(plugInModeRGBColor, VRect{0, 0, 1, 2}, 3, 8, 0);
  std::unique_ptr<APixmap> guard;
  Fill(*p, 0, {10, 20});
  // Takes the address of the pointer because the call may put another pixmap in its place. That is
  // why guard takes ownership only afterwards.
  ASSERT_TRUE(ConvertColorMode(&p, plugInModeCMYKColor));
  guard.reset(p);
  EXPECT_EQ(p->Channels(), 4);
  EXPECT_EQ(p->ImageMode(), plugInModeCMYKColor);
  EXPECT_EQ(Plane(*p, 0), (std::vector<uint8_t>{245, 235}));

  // A gray pixmap has one plane: turning it into RGB needs three.
  APixmap* gray = new APixmap(plugInModeGrayScale, VRect{0, 0, 1, 1}, 1, 8, 0);
  ASSERT_TRUE(ConvertColorMode(&gray, plugInModeRGBColor));
  std::unique_ptr<APixmap> g2(gray);
  EXPECT_EQ(gray->Channels(), 3);

  host_.record.colorServices = nullptr;
  // Ownership leaves guard so that the call is free to change the pointer; the pixmap is then
  // deleted by hand.
  APixmap* fails = guard.release();
  EXPECT_FALSE(ConvertColorMode(&fails, plugInModeRGBColor));
  EXPECT_EQ(fails->ImageMode(), plugInModeCMYKColor) << "a failed conversion keeps the pixmap";
  delete fails;
}

// These operations work on 8-bit samples with storage. An empty source or a 16-bit pixmap gives
// false instead of a throw, and a 16-bit mask is refused even when both pictures are fine.
TEST_F(PixmapTest, OperationsRefuseMissingStorageAndOtherDepths) {
  APixmap empty(plugInModeRGBColor, VRect{0, 0, 0, 0}, 3, 8, 0);
  auto full = Make(2, 2, 3);
  EXPECT_FALSE(Copy(full.get(), &empty));
  APixmap deep(plugInModeRGBColor, VRect{0, 0, 2, 2}, 3, 16, 0);
  EXPECT_FALSE(FillWithBlack(&deep));
  EXPECT_FALSE(BoxBlur(&deep, 1));
  EXPECT_FALSE(CopyWithMask(full.get(), full.get(), &deep, full->Bounds()));
}

}  // namespace
