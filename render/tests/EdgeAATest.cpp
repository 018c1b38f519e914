#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

#include "render/EdgeAA.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

using EdgeAA = RendererTest;

TEST_F(EdgeAA, CoverageOfBandPixels) {
  // The left edge of a filled triangle, running up at x = 10: outside is x < 10.
  const EdgeLine left = CalcNorm(10, 20, 10, 0);
  struct Case {
    uint8_t mode;
    float x, y, coverage;
  } cases[] = {
      {6, 10.4f, 10, 1.0f},   // 0.4 inside: full
      {6, 10.0f, 10, 1.0f},   // on the edge
      {6, 9.5f, 10, 0.5f},    // 0.5 outside: half
      {6, 9.75f, 10, 0.75f},  //
      {6, 9.0f, 10, 0.0f},    // 1.0 outside: nothing
      {6, 10.6f, 10, 0.0f},   // deeper inside is the interior's job
      {6, 10.0f, 20.5f, 0.5f},  // beyond the end: distance to the end point
      {6, 10.0f, 21.0f, 0.0f},  //
      {1, 9.5f, 10, 0.5f},    // lines: symmetric
      {1, 10.5f, 10, 0.5f},   //
      {1, 10.25f, 10, 0.75f}, //
      {2, 11.0f, 10, 0.0f},   // wire likewise
  };
  for (const Case& c : cases) {
    __SetDrawMode(c.mode);
    EXPECT_NEAR(EdgeCoverage(left, c.x, c.y, kBandWidth), c.coverage, 1e-6) << int(c.mode) << " " << c.x << "," << c.y;
  }
  // A diagonal edge: distance from (0, 1) to the line y = x through (0,0)-(10,10) is 1/sqrt(2).
  __SetDrawMode(6);
  const EdgeLine diag = CalcNorm(10, 10, 0, 0);
  EXPECT_NEAR(EdgeCoverage(diag, 0, 1, kBandWidth), 1 - 0.70710678f, 1e-6);
  EXPECT_FLOAT_EQ(EdgeCoverage(CalcNorm(5, 5, 5.05f, 5), 5, 5, kBandWidth), 0);  // shorter than 0.1 pixel
}

// The fills skip the coverage of a pixel FarOffBand rules out: it must be one
// whose coverage is 0 for fills and lines alike, and it should rule out the
// pixels well off the band. Random edges, short and long, near and far from
// the origin, and pixels all around them.
TEST_F(EdgeAA, FarOffBandOnlyRulesOutUncoveredPixels) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<float> unit(0, 1), around(-6, 6);
  const float origins[] = {0, 1500, 60000, 70000, 3e7f};
  int ruledOut = 0, wellOff = 0;
  for (int edge = 0; edge < 4000; ++edge) {
    const float o = origins[edge % 5], len = edge % 3 == 0 ? 0.3f : 40 * unit(rng);
    const float x0 = o + 100 * unit(rng), y0 = o + 100 * unit(rng), a = 6.2831853f * unit(rng);
    const EdgeLine L = CalcNorm(x0, y0, x0 + len * std::cos(a), y0 + len * std::sin(a));
    for (int k = 0; k < 40; ++k) {
      const float t = unit(rng) * 1.4f - 0.2f;
      const float x = std::floor(x0 + t * (L.x1 - x0) + around(rng));
      const float y = std::floor(y0 + t * (L.y1 - y0) + around(rng));
      if (std::fabs(x) > kNearLine || std::fabs(y) > kNearLine) continue;  // the fills ask only for such pixels
      const bool off = FarOffBand(L, x, y);
      if (off) {
        ++ruledOut;
        ASSERT_EQ(BandCoverage(L, x, y, kBandWidth, false), 0.0f) << edge << " " << x << "," << y;
        ASSERT_EQ(BandCoverage(L, x, y, kBandWidth, true), 0.0f) << edge << " " << x << "," << y;
      }
      if (L.near && L.rootZ > 1 && (L.alpha * x + L.beta * y + L.gamma) / L.rootZ > 2) {
        ++wellOff;
        EXPECT_TRUE(off) << edge << " " << x << "," << y;
      }
    }
  }
  EXPECT_GT(ruledOut, 10000);
  EXPECT_GT(wellOff, 10000);
  EXPECT_FALSE(CalcNorm(0, 0, 0, 70000).near);  // an end beyond kNearLine: never ruled out
}

// The fills work their band pixels' coverage ahead, in lanes: the values must
// be BandCoverage's (0 where the image is near and FarOffBand holds), bit for
// bit, four lanes or eight, for fills and lines, and the covered bits must
// say which are above 0. Random edges short and long, near and far from the
// origin, upright, thin and shorter than 0.1 pixel, and spans of every
// length about them.
TEST_F(EdgeAA, CoverageLanesAreBandCoverage) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<float> unit(0, 1);
  const float origins[] = {0, 1500, 60000, 70000, 3e7f};
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  int covered = 0, ruledOut = 0;
  const int edges = rt::EmulatedRounds(3000, 770);  // 770: each kind of edge at each origin
  for (int edge = 0; edge < edges; ++edge) {
    const float o = origins[edge % 5];
    const float len = edge % 7 == 0 ? 0.05f : edge % 3 == 0 ? 0.3f : 40 * unit(rng);
    const float x0 = o + 100 * unit(rng), y0 = o + 100 * unit(rng), a = 6.2831853f * unit(rng);
    float x1 = x0 + len * std::cos(a), y1 = y0 + len * std::sin(a);
    if (edge % 11 == 0) x1 = x0;                           // upright
    if (edge % 13 == 0) y1 = y0 + 0.00005f * unit(rng);   // along the rows, thinner than 0.0001
    const EdgeLine L = CalcNorm(x0, y0, x1, y1);
    constexpr int kSpans = 6, kLong = 40;
    CoverSpan spans[kSpans];
    float out[kSpans][kLong + 8];
    for (int j = 0; j < kSpans; ++j) {
      const int n = 1 + int(unit(rng) * kLong) % kLong;
      const int xs = int(std::floor(std::min(x0, x1) - 8 + unit(rng) * (std::fabs(x1 - x0) + 16)));
      const int y = int(std::floor(std::min(y0, y1) - 3 + unit(rng) * (std::fabs(y1 - y0) + 6)));
      spans[j] = {xs, n, y, out[j], ~uint64_t(0)};
    }
    for (int mode = 0; mode < 4; ++mode) {
      const bool farOff = (mode & 1) != 0, symmetric = (mode & 2) != 0;
      for (int lanes : {4, 8}) {
        for (auto& o : out) std::fill(std::begin(o), std::end(o), std::nanf(""));
        if (lanes == 4)
          BandCoverageLanes<4>(L, spans, kSpans, farOff, symmetric);
        else
          BandCoverageLanes<8>(L, spans, kSpans, farOff, symmetric);
        for (const CoverSpan& sp : spans)
          for (int i = 0; i < sp.n; ++i) {
            ASSERT_EQ((sp.covered >> i & 1) != 0, sp.out[i] > 0) << edge << " " << mode << " " << lanes << " " << i;
            const float x = float(sp.x0 + i), y = float(sp.y);
            const bool off = farOff && FarOffBand(L, x, y);
            const float want = off ? 0.0f : BandCoverage(L, x, y, kBandWidth, symmetric);
            ASSERT_EQ(bits(sp.out[i]), bits(want)) << edge << " " << mode << " " << lanes << " " << x << "," << y;
            covered += want > 0, ruledOut += off;
          }
      }
    }
  }
  EXPECT_GT(covered, 50000 * edges / 3000);
  EXPECT_GT(ruledOut, 50000 * edges / 3000);
}

namespace {
// The border layer and its two memories over one pixel.
class BorderMerge : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Zwidth = Zheight = 1;
    dest = Image(1, 1), border = Image(1, 1), compare = Image(1, 1), back = Image(1, 1);
    byteBORDER = border.data(), byteCOMPARE = compare.data(), byteBACK = back.data();
    dest.fill(100, 100, 100, 255);
  }
  void TearDown() override {
    byteBORDER = byteCOMPARE = byteBACK = nullptr;
    RendererTest::TearDown();
  }
  void Merge(int r, int g, int b, int a) {
    fillrect0(0, 0, 1, 1);
    border.fill(r, g, b, a);
    mixrect(dest.data(), 0, 0, 1, 1);
  }
  Image dest, border, compare, back;
};
}  // namespace

TEST_F(BorderMerge, TwoHalvesOfOneSurfaceLeaveNoSeam) {
  Merge(200, 0, 0, 128);
  // 200 * 128/255 + 100 * 127/255 = 150.2; 100 * 127/255 = 49.8
  EXPECT_EQ(dest.get(0, 0, 0), 150);
  EXPECT_EQ(dest.get(0, 0, 1), 50);
  Merge(200, 0, 0, 128);  // the other half of the same edge: still half over the old background
  EXPECT_EQ(dest.get(0, 0, 0), 150);
  EXPECT_EQ(dest.get(0, 0, 1), 50);
  EXPECT_EQ(dest.get(0, 0, 3), 255);
  Merge(219, 0, 0, 128);  // within 20 levels: the same surface again
  EXPECT_EQ(dest.get(0, 0, 0), 160);  // 219 * 128/255 + 100 * 127/255 = 159.7
}

TEST_F(BorderMerge, ADifferentSurfaceBlendsOverTheFirst) {
  Merge(200, 0, 0, 128);
  Merge(230, 0, 0, 128);  // 30 levels apart: a new edge over the first blend
  EXPECT_EQ(dest.get(0, 0, 0), 190);  // 230 * 128/255 + 150 * 127/255 = 190.2
  EXPECT_EQ(dest.get(0, 0, 1), 25);   // 50 * 127/255 = 24.9
}

TEST_F(BorderMerge, FullCoverReplacesAndPartialOverTransparentKeepsItsAlpha) {
  dest.fill(10, 20, 30, 0);
  Merge(200, 0, 0, 64);
  EXPECT_EQ(dest.get(0, 0, 0), 200);
  EXPECT_EQ(dest.get(0, 0, 3), 64);
  Merge(1, 2, 3, 255);
  EXPECT_EQ(dest.get(0, 0, 0), 1);
  EXPECT_EQ(dest.get(0, 0, 2), 3);
  EXPECT_EQ(dest.get(0, 0, 3), 255);
  EXPECT_EQ(back.get(0, 0, 1), 2);
  Merge(0, 0, 0, 0);  // nothing covered: nothing changes
  EXPECT_EQ(dest.get(0, 0, 0), 1);
}
