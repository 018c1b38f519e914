/*
 * Checks the cubic B-spline class against closed-form values and against the data it is built
 * from. Construct comes first in every test; the basis functions can then be evaluated directly,
 * while Spline also needs coefficients, filled in by Progonka or CalcBi. Most cases use knots at
 * 0, 1, 2 and so on, where the expected weights are simple fractions.
 */
#include "engine/BSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> UniformKnots(int n) {
  // n values go with n + 2 knots: n = 12 gives knots 0 to 13.
  std::vector<float> t(size_t(n) + 2);
  for (size_t i = 0; i < t.size(); ++i) t[i] = float(i);
  return t;
}

// The uniform cubic B-spline centred on 2 (support [0, 4)), in double.
double UniformCubic(double u) {
  // The four cubic pieces meet at the knots: 1/6 at u = 1, 2/3 at u = 2 and 1/6 at u = 3.
  if (u < 0 || u >= 4) return 0;
  if (u < 1) return u * u * u / 6;
  if (u < 2) return (-3 * std::pow(u - 1, 3) + 3 * std::pow(u - 1, 2) + 3 * (u - 1) + 1) / 6;
  if (u < 3) return (3 * std::pow(u - 2, 3) - 6 * std::pow(u - 2, 2) + 4) / 6;
  return std::pow(4 - u, 3) / 6;
}

TEST(BSplineTest, UniformWeightsAndClosedForm) {
  const int n = 12;
  const std::vector<float> t = UniformKnots(n);
  std::vector<float> v(n, 0.0f);
  BSpline s;
  s.Construct(n, t.data(), v.data());
  // Basis i spans knots i to i + 4, so n - 3 is the last one that fits: for n = 12, basis 9 ends
  // at knot 13.
  for (int i = 0; i <= n - 3; ++i) {
    EXPECT_NEAR(s.B3(i, float(i + 1)), 1.0 / 6, 1e-6) << i;
    EXPECT_NEAR(s.B3(i, float(i + 2)), 2.0 / 3, 1e-6) << i;
    if (i + 3 < n) {  // t[n] is outside every basis
      EXPECT_NEAR(s.B3(i, float(i + 3)), 1.0 / 6, 1e-6) << i;
    }
    EXPECT_EQ(s.B3(i, float(i)), 0.0f) << i;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0.0f, float(n));
  for (int k = 0; k < 500; ++k) {
    const float x = pos(rng);
    for (int i = 0; i <= n - 3; ++i) EXPECT_NEAR(s.B3(i, x), UniformCubic(double(x) - i), 2e-6) << i << " " << x;
  }
}

TEST(BSplineTest, BasisEdges) {
  const int n = 8;
  const std::vector<float> t = UniformKnots(n);
  BSpline s;
  s.Construct(n, t.data(), nullptr);
  // B0 is 1 on a half-open interval: its left knot belongs to it, its right knot to the next one.
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(s.B0(i, t[size_t(i)]), 1.0f);
    EXPECT_EQ(s.B0(i, t[size_t(i) + 1]), 0.0f);
  }
  // Starts at -1 and ends at n to cover indices just outside the row as well.
  for (int i = -1; i <= n; ++i) {
    EXPECT_EQ(s.B0(i, t[size_t(n)]), 0.0f);
    EXPECT_EQ(s.B1(i, t[size_t(n)]), 0.0f);
    EXPECT_EQ(s.B2(i, t[size_t(n)]), 0.0f);
    EXPECT_EQ(s.B3(i, t[size_t(n)]), 0.0f);
  }
  // Functions whose support runs past the n + 2 knots read nothing beyond them.
  EXPECT_EQ(s.B3(n - 2, 6.5f), 0.0f);
  EXPECT_EQ(s.B3(n - 1, 7.5f), 0.0f);
  EXPECT_EQ(s.Spline(1, 1.5f), 0.0f);  // no coefficients yet
}

TEST(BSplineTest, ProgonkaInterpolatesCalcBiSmooths) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> val(-5.0f, 5.0f), gap(0.5f, 2.0f);
  for (bool uniform : {true, false}) {
    const int n = 20;
    std::vector<float> t = UniformKnots(n);
    if (!uniform)
      for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] + gap(rng);
    std::vector<float> v(n);
    for (float& x : v) x = val(rng);
    BSpline s;
    s.Construct(n, t.data(), v.data());
    s.Progonka();
    ASSERT_NE(s.Coefficients(), nullptr);
    // Two coefficients at each end stay zero, so the values are only reproduced from index 2 to n
    // - 3.
    for (int i : {0, 1, n - 2, n - 1}) EXPECT_EQ(s.Coefficients()[i], 0.0f) << i;
    for (int i = 2; i <= n - 3; ++i) EXPECT_NEAR(s.Spline(i, t[size_t(i)]), v[size_t(i)], 1e-4) << uniform << " " << i;
    s.CalcBi();
    double worst = 0;
    for (int i = 3; i <= n - 4; ++i) {
      // With the values themselves as coefficients, uniform knots weight them 1/6, 4/6, 1/6:
      // neighbours 1, 4, 1 give 3, not 4.
      const double expect = (v[size_t(i) - 1] + 4.0 * v[size_t(i)] + v[size_t(i) + 1]) / 6;
      if (uniform) {
        EXPECT_NEAR(s.Spline(i, t[size_t(i)]), expect, 1e-4) << i;
      }
      worst = std::max(worst, std::fabs(double(s.Spline(i, t[size_t(i)])) - v[size_t(i)]));
    }
    EXPECT_GT(worst, 0.1) << "a copy of the values smooths rather than interpolates";
  }
}

TEST(BSplineTest, ShortRowsSolveToZeros) {
  // The solved range 2 to n - 3 is empty for both sizes; n = 5 would be the first with an inner
  // index.
  for (int n : {3, 4}) {
    const std::vector<float> t = UniformKnots(n);
    const std::vector<float> v(size_t(n), 3.0f);
    BSpline s;
    s.Construct(n, t.data(), v.data());
    s.Progonka();
    for (int i = 0; i < n; ++i) EXPECT_EQ(s.Coefficients()[i], 0.0f) << n << " " << i;
  }
}

}  // namespace
