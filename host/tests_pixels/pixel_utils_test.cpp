/*
 * Checks the pixel helpers against answers worked out by hand or by a slower method. The median
 * filters are compared with SlowMedian, which sorts each window: first on one-channel images of
 * random size, then byte by byte on four-channel pixels. The other tests pin results for fills,
 * colour conversion, bit operations, geometry, file names, exposure and spline text. The tests
 * share no state, and the random ones start from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "host/PixelUtils.h"

namespace {

// The obvious median: sort the clipped window and take the middle sample
// (the lower of the two middle samples for an even count).
std::vector<uint8_t> SlowMedian(const std::vector<uint8_t>& src, int w, int h, int window) {
  if (window <= 0) return src;
  // Halving makes an even window as wide as the next odd one: 4 and 5 both give r = 2, five
  // samples across away from the edges.
  const int r = window / 2;
  std::vector<uint8_t> out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::vector<uint8_t> v;
      for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) v.push_back(src[yy * w + xx]);
      std::sort(v.begin(), v.end());
      const size_t n = v.size();
      out[y * w + x] = n % 2 ? v[n / 2] : v[n / 2 - 1];
    }
  return out;
}

TEST(Median, MatchesSortedWindowOnRandomImages) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + static_cast<int>(rng() % 17), h = 1 + static_cast<int>(rng() % 13);
    const int window = static_cast<int>(rng() % 14);  // even windows and 0 included
    const int levels = round % 3 == 0 ? 3 : 256;      // few levels: many ties
    std::vector<uint8_t> src(static_cast<size_t>(w * h));
    // With 3 levels the step is 255 / 2 = 127, so the samples are 0, 127 and 254; with 256 levels
    // the step is 1.
    for (auto& v : src) v = static_cast<uint8_t>(rng() % levels * (255 / (levels - 1)));
    // The 0xAB fill makes a pixel the filter forgot to write show up as a mismatch.
    std::vector<uint8_t> dst(src.size(), 0xAB);
    median_general1(dst.data(), src.data(), w, h, window);
    ASSERT_EQ(dst, SlowMedian(src, w, h, window)) << w << "x" << h << " window " << window;
  }
}

TEST(Median, OddCountGivesTheMiddleValue) {
  // (0, 100, 200), window 3: the ends see two samples, the middle sees three.
  const uint8_t src[3] = {0, 100, 200};
  uint8_t dst[3];
  median_general1(dst, src, 3, 1, 3);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 100);
  EXPECT_EQ(dst[2], 100);
}

TEST(Median, LoneSpeckIsRemovedAndConstantKept) {
  std::vector<uint8_t> src(15 * 15, 84), dst(src.size());
  // The speck sits in the centre. With window 11 even a corner pixel still sees 6 x 6 = 36
  // samples, so a single odd value can never reach the middle.
  src[7 * 15 + 7] = 252;
  median_general1(dst.data(), src.data(), 15, 15, 11);
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 84; }));
  const uint8_t one = 42;
  uint8_t out = 0;
  median_general1(&out, &one, 1, 1, 11);
  EXPECT_EQ(out, 42);
}

TEST(Median, DegenerateArgumentsAreSafe) {
  // The nines show whether a rejected call wrote anything.
  uint8_t buf[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
  median_general1(nullptr, buf, 2, 2, 3);
  median_general1(out, nullptr, 2, 2, 3);
  median_general1(out, buf, 0, 2, 3);
  median_general1(out, buf, 2, -1, 3);
  EXPECT_EQ(out[0], 9);
  median_general1(out, buf, 2, 2, 0x7FFFFFFF);  // a window far beyond the image
  EXPECT_EQ(out[0], 2);                         // lower middle of 1, 2, 3, 4
}

TEST(Median, FourChannelFiltersEachByteAlone) {
  std::mt19937 rng(3);
  const int w = 9, h = 7;
  std::vector<RGBQUAD> src(w * h), dst(w * h);
  for (auto& p : src) p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  median_general(dst.data(), src.data(), w, h, 5);
  for (int c = 0; c < 4; ++c) {
    std::vector<uint8_t> plane(w * h);
    // Reading the pixel as raw bytes keeps the check independent of the order of the colour
    // fields.
    for (int i = 0; i < w * h; ++i) plane[i] = reinterpret_cast<const uint8_t*>(&src[i])[c];
    auto expect = SlowMedian(plane, w, h, 5);
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&dst[i])[c], expect[i]);
  }
}

TEST(Fill, ByteColorAndAlpha) {
  uint8_t px[3 * 2 * 4];
  // The lowest byte of the colour goes to the first byte of the pixel and the fourth byte becomes
  // 255. 0x332211 below shows the order in full: 0x11, 0x22, 0x33.
  FillByteColor(px, 3, 2, 0x0000FF);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(px[4 * i], 255);
    EXPECT_EQ(px[4 * i + 1], 0);
    EXPECT_EQ(px[4 * i + 2], 0);
    EXPECT_EQ(px[4 * i + 3], 255);
  }
  FillByteColor(px, 1, 1, 0x332211);
  EXPECT_EQ(px[0], 0x11);
  EXPECT_EQ(px[1], 0x22);
  EXPECT_EQ(px[2], 0x33);
  FillByteColor(nullptr, 3, 2, 0);  // nothing for a null buffer
  // Starting from zeros shows that only alpha changes: byte 2 stays 0, while byte 23, the alpha of
  // the sixth and last pixel, becomes 255.
  std::memset(px, 0, sizeof px);
  FillAlphaChannelAs255(px, 3, 2);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[23], 255);
}

TEST(Colour, HlsKnownValuesAndRoundTrip) {
  // Lightness and saturation run to 240 here, and pure green has hue 80. Grey has no hue of its
  // own; 160 is the value expected for it.
  struct Case {
    int r, g, b, h, l, s;
  } cases[] = {{255, 0, 0, 0, 120, 240}, {0, 255, 0, 80, 120, 240}, {128, 128, 128, 160, 120, 0}};
  for (const auto& c : cases) {
    int h, l, s;
    RGB2HLS(c.r, c.g, c.b, h, l, s);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(s, c.s);
  }
  int r, g, b;
  HLS2RGB(0, 120, 240, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // The integer scale loses little: every colour comes back within a few steps.
  std::mt19937 rng(11);
  for (int i = 0; i < 500; ++i) {
    const int r0 = rng() % 256, g0 = rng() % 256, b0 = rng() % 256;
    int h, l, s;
    RGB2HLS(r0, g0, b0, h, l, s);
    HLS2RGB(h, l, s, r, g, b);
    EXPECT_NEAR(r, r0, 6);
    EXPECT_NEAR(g, g0, 6);
    EXPECT_NEAR(b, b0, 6);
  }
}

TEST(Colour, Cmyk) {
  short c, m, y, k;
  RGBtoCMYK(255, 0, 0, c, m, y, k);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 255);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(k, 0);
  RGBtoCMYK(10, 20, 30, c, m, y, k);
  // Black is 255 minus the largest channel, 255 - 30 = 225. The others are plain distances from
  // that largest channel, not scaled by it: 30 - 10 = 20, 30 - 20 = 10, 30 - 30 = 0.
  EXPECT_EQ(k, 225);
  EXPECT_EQ(c, 20);
  EXPECT_EQ(m, 10);
  EXPECT_EQ(y, 0);
}

TEST(Bits, SetResetAndScan) {
  unsigned words[2] = {0, 0};
  // Bit 35 is bit 3 of the second 32-bit word, hence the value 8.
  SET(words, 35);
  EXPECT_EQ(words[1], 8u);
  RES(words, 35);
  EXPECT_EQ(words[1], 0u);
  unsigned index = 99;
  // The result is 1 when no bit is set and 0 when one is found; the index is written in both
  // cases, as the overwritten 99 shows.
  EXPECT_EQ(bsf(index, 0), 1);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(bsf(index, 8), 0);
  EXPECT_EQ(index, 3u);
  unsigned w = 0xFF;
  // The bit number wraps at 32: 33 clears bit 1, and 0xFF becomes 0xFD.
  btrMy(w, 33);
  EXPECT_EQ(w, 0xFDu);
#ifndef _rotl
  EXPECT_EQ(_rotl(3, 2), 12);
#endif
}

TEST(Misc, RectsNormsNamesAndExposure) {
  const Rect r{10, 20, 30, 40};
  // The far edges belong to the rectangle: 30, 40 is inside and 31 is outside.
  EXPECT_TRUE(PointInRect(Point{30, 40}, r));
  EXPECT_FALSE(PointInRect(Point{31, 40}, r));
  const VRect v = VRectFromRect(r);
  EXPECT_EQ(v.bottom, 30);
  float dx, dy;
  // The step (3, 4) has length 5, which gives 0.6 and 0.8. Two equal points have no direction and
  // must give 0, not a division by zero.
  CalcNorm2D(1, 1, 4, 5, dx, dy);
  EXPECT_FLOAT_EQ(dx, 0.6f);
  EXPECT_FLOAT_EQ(dy, 0.8f);
  CalcNorm2D(1, 1, 1, 1, dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_STREQ(WrapFullName("a.txt", "/tmp/"), "/tmp/a.txt");
  // A folder without a closing slash gets a backslash before the name.
  EXPECT_STREQ(WrapFullName("a.txt", "dir"), "dir\\a.txt");
  float cr = 100, cg = 50, cb = 0;
  exposure(cr, cg, cb, 2);
  EXPECT_NEAR(cr, 50, 1e-3);
  EXPECT_NEAR(cg, 25, 1e-3);
  EXPECT_EQ(cb, 0);
  cr = cg = cb = 0;
  exposure(cr, cg, cb, 2);
  EXPECT_EQ(cr, 0);
}

TEST(Misc, SplineTextReadsOnlyWhatTheRecordHolds) {
  // Room for the count and two points of two floats each. The text repeats the claimed count but
  // must stop after the points that fit in the 20 bytes.
  uint8_t rec[4 + 2 * 8];
  const int32_t claimed = 1000;  // lies about its size
  const float xy[4] = {1, 2, 3.5f, 4};
  std::memcpy(rec, &claimed, 4);
  std::memcpy(rec + 4, xy, sizeof xy);
  char text[128];
  MakeSplineStr(text, sizeof text, rec, sizeof rec);
  EXPECT_STREQ(text, "N=1000 x=1.00 y=2.00 x=3.50 y=4.00 ");
  char tiny[8];
  MakeSplineStr(tiny, sizeof tiny, rec, sizeof rec);
  // Eight bytes hold seven characters and the terminator, so the text is cut, not overrun.
  EXPECT_EQ(std::strlen(tiny), 7u);
}

}  // namespace
