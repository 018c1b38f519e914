// The engine's cubic B-spline on uniform knots against the blended basis at
// c = 1, its weight tables, region evaluator and coefficient solver.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/BSpline.h"
#include "host/pixels/BSplineBasis.h"
#include "host/pixels/BSplineRegion.h"
#include "host/pixels/BSplineTables.h"
#include "host/pixels/SplineSolvers.h"

namespace {

// Knots t[i] = i + kShift: the engine's basis i starts at t[i] and is centred
// two knots on, so it is the blended basis of knot i + kShift + 2.
constexpr int32_t kCount = 20, kShift = -8;

std::vector<float> UniformKnots(int32_t shift) {
  std::vector<float> t(kCount + 2);
  for (int32_t i = 0; i < kCount + 2; ++i) t[i] = static_cast<float>(i + shift);
  return t;
}

TEST(EngineSplineAgreement, BasisAndWeightTables) {
  const std::vector<float> t = UniformKnots(kShift), values(kCount, 0.0f);
  BSpline spline;
  spline.Construct(kCount, t.data(), values.data());
  // Near the top the engine's lower levels stop at basis n - 1, so the
  // comparison keeps to the functions whose every piece is there.
  for (int32_t i = 0; i <= kCount - 4; ++i)
    for (int q = 0; q < 64; ++q) {
      const float x = t[i] + q / 16.0f;
      ASSERT_NEAR(spline.B3(i, x), Bi(i + kShift + 2, x, 1.0f), 1e-6) << i << " " << x;
      ASSERT_NEAR(spline.B3(i, x), B3(i + kShift + 2, x, 1.0f), 1e-6) << i << " " << x;
    }
  for (int32_t n : {1, 4, 5}) {
    const BsMass table(CreateBMass(n, 1.0f));
    for (int32_t k = -1; k <= 2; ++k)
      for (int32_t s = 0; s < n; ++s)
        EXPECT_NEAR(table[(k + 1) * n + s], spline.B3(k - kShift - 2, float(s) / float(n)), 1e-6) << n << " " << k;
  }
}

TEST(EngineSplineAgreement, CurveAlongARowOfTheRegion) {
  // Coefficients constant down each column make the region a curve in x.
  std::mt19937 rng(6);
  const int32_t W = kCount, H = 6, sx = 4;
  std::vector<float> row(W), coef(static_cast<size_t>(W) * H), out(static_cast<size_t>(W) * sx * H);
  for (float& v : row) v = static_cast<float>(rng() % 200);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) coef[y * W + x] = row[x];
  ASSERT_TRUE(RSplineRegion(W, H, sx, 1, nullptr, coef.data(), nullptr, nullptr, out.data()));
  const std::vector<float> t = UniformKnots(0);
  BSpline spline;
  spline.Construct(kCount, t.data(), row.data());
  spline.CalcBi();
  // From interval 3 on: the engine's curve at interval a needs basis a - 3.
  for (int32_t gx = 3; gx <= W - 4; ++gx)
    for (int32_t s = 0; s < sx; ++s) {
      const float X = gx + float(s) / sx;
      EXPECT_NEAR(out[2 * W * sx + gx * sx + s], spline.Spline(gx, X), 1e-3) << X;
    }
}

TEST(EngineSplineAgreement, InterpolationSolve) {
  // The engine solves knots 2 .. n - 3 with coefficients 1 and n - 2 at 0;
  // a row of n - 2 knots solves the same system shifted by one. The one
  // interior row of a W x 3 grid comes out divided by the pivot 2/3 of its
  // column.
  std::mt19937 rng(12);
  std::vector<float> values(kCount);
  for (float& v : values) v = static_cast<float>(rng() % 256);
  const std::vector<float> t = UniformKnots(0);
  BSpline spline;
  spline.Construct(kCount, t.data(), values.data());
  spline.Progonka();
  const int32_t W = kCount - 2;
  std::vector<float> data(static_cast<size_t>(W) * 3, 0.0f), out(data.size(), 0.0f);
  for (int32_t j = 0; j < W; ++j) data[W + j] = values[j + 1];
  ASSERT_TRUE(PROGONKA1(W, 3, out.data(), data.data()));
  for (int32_t j = 1; j <= W - 2; ++j) {
    const float engine = spline.Coefficients()[j + 1];
    EXPECT_NEAR(out[W + j] * (2.0f / 3.0f), engine, 1e-3f * (1.0f + std::fabs(engine))) << j;
  }
}

}  // namespace
