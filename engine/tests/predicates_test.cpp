// The exact predicates against __int128 evaluations on near-degenerate input.
#include "engine/ExactPredicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using i128 = __int128;

int Sign(i128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Floats of magnitude 2^-8 .. 2^8 are multiples of 2^-31: exact as integers.
i128 Fix31(float v) { return i128(std::ldexp(double(v), 31)); }

float Nudge(float v, int ulps) {
  for (; ulps > 0; --ulps) v = std::nextafter(v, 1e30f);
  for (; ulps < 0; ++ulps) v = std::nextafter(v, -1e30f);
  return v;
}

TEST(ExactPredicatesTest, OrientationOfNearlyCollinearFloats) {
  // a, b on a 1/256 grid, c = a + (m / 16)(b - a) exactly, then moved by a
  // few ulps: exactly collinear, and as close to it as floats get.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(256, 200 * 256), m(-24, 40), ulp(-2, 2);
  int zeros = 0;
  for (int i = 0; i < 200000; ++i) {
    const float ax = coord(rng) / 256.0f, ay = coord(rng) / 256.0f, bx = coord(rng) / 256.0f, by = coord(rng) / 256.0f;
    const float s = m(rng) / 16.0f;
    const float cx = Nudge(ax + s * (bx - ax), ulp(rng)), cy = Nudge(ay + s * (by - ay), ulp(rng));
    if (!(std::fabs(cx) >= 1.0f / 256 && std::fabs(cx) < 256 && std::fabs(cy) >= 1.0f / 256 && std::fabs(cy) < 256))
      continue;
    const i128 det = (Fix31(bx) - Fix31(ax)) * (Fix31(cy) - Fix31(ay)) - (Fix31(by) - Fix31(ay)) * (Fix31(cx) - Fix31(ax));
    const int expect = Sign(det);
    ASSERT_EQ(Orient2DSign(ax, ay, bx, by, cx, cy), expect) << i;
    ASSERT_EQ(Orient2DSign(bx, by, ax, ay, cx, cy), -expect) << i;
    ASSERT_EQ(Orient2DSign(bx, by, cx, cy, ax, ay), expect) << i;
    zeros += expect == 0;
  }
  EXPECT_GT(zeros, 1000);
}

TEST(ExactPredicatesTest, OrientationWhereDoublesRoundWrong) {
  // Far from the origin the differences of doubles round; the exact sum
  // still gets the sign of a tiny determinant.
  const double big = 1e15;
  struct Case {
    double ax, ay, bx, by, cx, cy;
    int expect;
  } cases[] = {
      {big, big, big + 1, big + 1, big + 2, big + 2, 0},
      {0.5, 0.5, 12, 12, 24, 24, 0},
      {0, 0, 1, 1 + 0x1p-52, 2, 2 + 0x1p-51, 0},
      {0, 0, 1, 1 + 0x1p-52, 2, 2 + 0x1p-50, 1},
      {big, big, big + 2, big + 4, big + 4, big + 8, 0},
      {big, big + 2, big + 2, big + 4, big + 4, big + 8, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Orient2DSign(c.ax, c.ay, c.bx, c.by, c.cx, c.cy), c.expect);
}

TEST(ExactPredicatesTest, InCircleOfNearlyCocircularGridPoints) {
  // Coordinates on a 1/256 grid below 1024: scaled by 256 they are exact
  // integers and the determinant fits in __int128.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> angle(0, 6.283185307179586), centre(300, 700);
  std::uniform_int_distribution<int> jitter(-1, 1);
  auto snap = [&](double v) { return std::round(v * 256 + jitter(rng)) / 256; };
  int zeros = 0;
  for (int i = 0; i < 100000; ++i) {
    const double cx = centre(rng), cy = centre(rng), r = 1 + angle(rng) * 40;
    double px[4], py[4];
    i128 X[4], Y[4];
    for (int k = 0; k < 4; ++k) {
      const double a = angle(rng);
      px[k] = snap(cx + r * std::cos(a));
      py[k] = snap(cy + r * std::sin(a));
      X[k] = i128(px[k] * 256);
      Y[k] = i128(py[k] * 256);
    }
    if (i % 7 == 0) {  // an exact cocircular quadruple: mirror a point through the centre line
      px[3] = px[0];
      py[3] = 2 * std::round(cy) - py[0];
      px[1] = px[2];
      py[1] = 2 * std::round(cy) - py[2];
      for (int k : {1, 3}) {
        X[k] = i128(px[k] * 256);
        Y[k] = i128(py[k] * 256);
      }
    }
    const i128 adx = X[0] - X[3], ady = Y[0] - Y[3], bdx = X[1] - X[3], bdy = Y[1] - Y[3], cdx = X[2] - X[3],
               cdy = Y[2] - Y[3];
    const i128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                     (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    ASSERT_EQ(InCircleSign(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]), Sign(det)) << i;
    ASSERT_EQ(InCircleSign(px[1], py[1], px[0], py[0], px[2], py[2], px[3], py[3]), -Sign(det)) << i;
    zeros += det == 0;
  }
  EXPECT_GT(zeros, 1000);
}

}  // namespace
