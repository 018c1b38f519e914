/*
 * Checks the spline coefficient solvers against a slow reference and against the evaluators that
 * turn coefficients back into samples. The reference builds each line's system in full and
 * eliminates it in double precision, first along the rows, then along the columns of the row
 * results. Another test solves for coefficients and evaluates them at the knots, where the input
 * must come back. The last one pins border entries, the copy mode and tiny or missing grids.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "host/pixels/BSplineRegion.h"
#include "host/pixels/SplineSolvers.h"

namespace {

// Fills output buffers beforehand, so an exact comparison shows which entries a solver left alone.
constexpr float kUntouched = -777.0f;

// Solves a dense system by Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (size_t r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (size_t k = col; k < n; ++k) a[r][k] -= f * a[col][k];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  // Counts from n - 1 down to 0; the comparison sees the value before the decrement, so the
  // unsigned index ends the loop instead of wrapping.
  for (size_t r = n; r-- > 0;) {
    double s = b[r];
    for (size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

// One line's interpolation system: knot k (1 .. n - 2) has the weights
// c/6, (c + 3)/6, (3 - 2c)/6 on the unknowns k - 1, k, k + 1, with the end
// unknowns held at 0.
std::vector<double> SolveLine(const std::vector<double>& rhs, const std::vector<double>& c) {
  // Callers pass at least three entries, the shortest line with an interior knot. Row r of the
  // matrix stands for knot r + 1, so the first and last entries of rhs and c are not read.
  const size_t m = rhs.size() - 2;
  std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
  std::vector<double> b(m);
  for (size_t r = 0; r < m; ++r) {
    const double f = c[r + 1];
    if (r > 0) a[r][r - 1] = f / 6;
    a[r][r] = (f + 3) / 6;
    if (r + 1 < m) a[r][r + 1] = (3 - 2 * f) / 6;
    b[r] = rhs[r + 1];
  }
  std::vector<double> x = DenseSolve(a, b);
  x.insert(x.begin(), 0.0);
  x.push_back(0.0);
  return x;
}

TEST(SplineSolvers, SweepMatchesADenseSolveOnRandomSystems) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < 30; ++round) {
    const int32_t W = 3 + static_cast<int32_t>(rng() % 10), H = 3 + static_cast<int32_t>(rng() % 10);
    const size_t n = static_cast<size_t>(W) * H;
    std::vector<float> data(n), cx(n), cy(n), out(n, kUntouched);
    // Factors from 0 to 1 keep the diagonal (c + 3)/6 at least as large as the other two weights
    // together, (3 - c)/6, so elimination meets no pivot near zero.
    for (size_t i = 0; i < n; ++i) data[i] = 255 * unit(rng), cx[i] = unit(rng), cy[i] = unit(rng);
    if (round % 5 == 0) std::fill(cx.begin(), cx.end(), 0.0f);  // the quadratic end: every pivot 1/2
    ASSERT_TRUE(PROGONKA(W, H, out.data(), data.data(), cx.data(), cy.data()));

    std::vector<std::vector<double>> rows(H, std::vector<double>(W, 0.0));
    for (int32_t y = 1; y <= H - 2; ++y) {
      std::vector<double> rhs(W), c(W);
      for (int32_t x = 0; x < W; ++x) rhs[x] = data[y * W + x], c[x] = cx[y * W + x];
      rows[y] = SolveLine(rhs, c);
    }
    for (int32_t x = 0; x < W; ++x)
      for (int32_t y = 0; y < H; ++y) {
        const float got = out[y * W + x];
        // Row 0 is not in this list: between the side columns the solver writes 0 there, the end
        // value SolveLine returns for y = 0.
        if (x == 0 || x == W - 1 || y == H - 1) {
          ASSERT_EQ(got, kUntouched) << x << "," << y;
          continue;
        }
        std::vector<double> rhs(H), c(H);
        for (int32_t m = 0; m < H; ++m) rhs[m] = rows[m][x], c[m] = cy[m * W + x];
        const double want = SolveLine(rhs, c)[y];
        ASSERT_NEAR(got, want, 1e-3 * (1 + std::fabs(want))) << W << "x" << H << " at " << x << "," << y;
      }
  }
}

TEST(SplineSolvers, SplineThroughItsDataReturnsItsData) {
  std::mt19937 rng(8);
  const int32_t W = 9, H = 8, n = W * H;
  std::vector<uint8_t> bytes(n);
  std::vector<float> data(n);
  for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(rng()), data[i] = bytes[i];
  // A failed ASSERT inside the lambda ends the lambda, not the test. On this 9 x 8 grid it checks
  // columns 2 to 6 and rows 2 to 5.
  auto expectKnots = [&](const std::vector<float>& got, double tol, const char* what) {
    for (int32_t y = 2; y <= H - 3; ++y)
      for (int32_t x = 2; x <= W - 3; ++x) ASSERT_NEAR(got[y * W + x], data[y * W + x], tol) << what << " " << x << "," << y;
  };
  // The cubic, evaluated at the knots (the entries the solve leaves hold 0).
  std::vector<float> coef(n, 0.0f), at(n, 0.0f);
  ASSERT_TRUE(PROGONKA1(W, H, coef.data(), data.data()));
  ASSERT_TRUE(RSplineRegionQuickAiBi2(W, H, nullptr, coef.data(), at.data()));
  expectKnots(at, 1e-3, "cubic");
  // Blended splines through the direct evaluator and the byte tables.
  for (float c : {0.0f, 0.4f, 1.0f}) {
    std::fill(coef.begin(), coef.end(), 0.0f);
    ASSERT_TRUE(__PROGONKA(W, H, coef.data(), bytes.data(), c, 0));
    const std::vector<float> factor(n, c);
    ASSERT_TRUE(RSplineRegion(W, H, 1, 1, nullptr, coef.data(), factor.data(), factor.data(), at.data()));
    expectKnots(at, 1e-3, "direct");
    std::vector<uint8_t> out(n, 0);
    ASSERT_TRUE(RSplineRegionQuick(W, H, 1, 1, nullptr, coef.data(), c, out.data()));
    std::vector<float> asFloat(out.begin(), out.end());
    expectKnots(asFloat, 1.0, "bytes");
  }
}

TEST(SplineSolvers, CopyModeSmallGridsAndMissingGrids) {
  const uint8_t bytes[9] = {0, 1, 2, 3, 40, 5, 6, 7, 255};
  std::vector<float> out(9, kUntouched);
  // With the last argument 1 the bytes are copied as floats, borders included, and the factor 0.5
  // plays no part.
  ASSERT_TRUE(__PROGONKA(3, 3, out.data(), bytes, 0.5f, 1));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], bytes[i]);
  // One interior knot: data / diag^2, 2.25 * data for the cubic.
  std::fill(out.begin(), out.end(), kUntouched);
  ASSERT_TRUE(__PROGONKA(3, 3, out.data(), bytes, 1.0f, 0));
  // With c = 1 the diagonal is (1 + 3)/6 = 2/3; dividing 40 by it once per direction gives 60,
  // then 90.
  EXPECT_NEAR(out[4], 90.0f, 1e-4);
  // Index 1 is the top of the interior column and gets 0; index 3 (left column) and index 7
  // (bottom row) are not written.
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[3], kUntouched);
  EXPECT_EQ(out[7], kUntouched);
  const float data[4] = {1, 2, 3, 4};
  float two[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  EXPECT_TRUE(PROGONKA1(2, 2, two, data));  // too small to solve anything
  EXPECT_EQ(two[0], kUntouched);
  EXPECT_FALSE(PROGONKA(3, 3, out.data(), out.data(), nullptr, out.data()));
  EXPECT_FALSE(PROGONKA1(3, 3, nullptr, data));
  // A factor whose pivot is zero (c = -3 makes the diagonal 0) must not divide by it.
  std::vector<float> grid(9, 1.0f), neg(9, -3.0f);
  EXPECT_TRUE(PROGONKA(3, 3, out.data(), grid.data(), neg.data(), neg.data()));
}

}  // namespace
