/*
 * Checks the blended B-spline basis, its sample tables and the region evaluators against
 * references worked out independently in double precision. N2 and N3, mixed by Blended, give the
 * expected value of one basis function at one point; the basis tests compare single points with
 * them and the table tests whole cells of samples. The region tests go on to full output grids,
 * using inputs whose result is known in closed form, such as a linear surface, a constant or a
 * single impulse. Most region tests fill the output with a sentinel first, so a write outside the
 * computed cells shows up as well. Random inputs come from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "host/pixels/BSplineBasis.h"
#include "host/pixels/BSplineRegion.h"
#include "host/pixels/BSplineTables.h"

namespace {

// The textbook uniform B-splines on the knots 0, 1, 2, ...: quadratic on
// [0, 3), cubic on [0, 4), with their derivatives.
double N2(double u) {
  // The tests are half open, so a knot belongs to the piece on its right. The pieces agree there:
  // N2(1) and N2(2) are both 0.5 from either side.
  if (u < 0 || u >= 3) return 0;
  if (u < 1) return u * u / 2;
  if (u < 2) return (-2 * u * u + 6 * u - 3) / 2;
  return (3 - u) * (3 - u) / 2;
}
// At the inner knots 1, 2 and 3 this gives 1/6, 2/3 and 1/6, the weights the knot tests further
// down expect.
double N3(double u) {
  if (u < 0 || u >= 4) return 0;
  if (u < 1) return u * u * u / 6;
  if (u < 2) return (-3 * u * u * u + 12 * u * u - 12 * u + 4) / 6;
  if (u < 3) return (3 * u * u * u - 24 * u * u + 60 * u - 44) / 6;
  return (4 - u) * (4 - u) * (4 - u) / 6;
}
// Central difference over 2e-6. It may straddle a knot, because the first derivatives of both
// splines are continuous there; only the second derivative of N2 jumps, which costs far less than
// the 1e-4 the callers allow.
double Slope(double (*n)(double), double u) { return (n(u + 1e-6) - n(u - 1e-6)) / 2e-6; }

// Basis a at x, blended: the quadratic starts at a - 2 like the cubic.
double Blended(int a, double x, double c) { return (1 - c) * N2(x - a + 2) + c * N3(x - a + 2); }

TEST(BSplineBasis, MatchesTheTextbookForms) {
  for (int a : {-3, 0, 7})
    for (int q = -56; q <= 56; ++q) {
      // Sixteenths are exact in float, so multiples of 16 land precisely on the knots. The range a
      // - 3.5 to a + 3.5 passes the cubic's support, a - 2 to a + 2, on both sides, which also
      // tests the zeros outside it.
      const float x = static_cast<float>(a + q / 16.0);
      for (float c : {0.0f, 0.3f, 1.0f}) {
        EXPECT_NEAR(Bi(a, x, c), Blended(a, x, c), 2e-6) << a << " " << x << " " << c;
        EXPECT_NEAR(B3(a, x, c), Blended(a, x, c), 2e-6) << a << " " << x << " " << c;
      }
      EXPECT_NEAR(B2(a, x), N2(x - a + 2), 2e-6);
      // Ai is the cubic minus the quadratic, so B2 + c * Ai equals (1 - c) * B2 + c * B3. The
      // table and slope tests below build on this identity.
      EXPECT_NEAR(Ai(a, x), N3(x - a + 2) - N2(x - a + 2), 2e-6);
    }
}

TEST(BSplineBasis, PartitionOfUnityOverTheKnotRange) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-20.0f, 20.0f), blend(0.0f, 1.0f);
  for (int n = 0; n < 2000; ++n) {
    const float x = pos(rng), c = blend(rng);
    double bi = 0, b3 = 0;
    // Basis k is nonzero only for k between x - 2 and x + 2, so floor(x) - 3 to floor(x) + 3 takes
    // in every contributing knot with some to spare.
    for (int k = static_cast<int>(std::floor(x)) - 3; k <= static_cast<int>(std::floor(x)) + 3; ++k) {
      bi += Bi(k, x, c);
      b3 += B3(k, x, c);
    }
    ASSERT_NEAR(bi, 1.0, 1e-5) << x << " " << c;
    ASSERT_NEAR(b3, 1.0, 1e-5) << x << " " << c;
  }
}

TEST(BSplineBasis, PiecesAndTheirBounds) {
  struct Case {
    float x;
    int piece;
  } cases[] = {{5.0f, 0}, {6.999f, 1}, {7.0f, -3}, {3.0f, -2}, {2.999f, -3}, {4.5f, -1}, {6.0f, 1}, {NAN, -3},
               {INFINITY, -3}};
  // Within the support the piece is floor(x - 5), from -2 to 1: 4.5 gives -1 and 6.999 gives 1.
  // The value -3 marks a point outside, and NaN and infinity must end there too.
  for (const Case& c : cases) EXPECT_EQ(interval(5, c.x), c.piece) << c.x;
  // Forming a + 2 or a - 2 in 32-bit integers would overflow for these two knots.
  EXPECT_EQ(interval(2147483647, 0.0f), -3);  // no overflow at the ends of the range
  EXPECT_EQ(interval(-2147483647 - 1, 0.0f), -3);
  EXPECT_FLOAT_EQ(Bi1(4, 4.0f), 2.0f / 3);            // a boundary belongs to the piece on its right
  EXPECT_FLOAT_EQ(Bi1(4, 5.0f), 1.0f / 6);
}

TEST(BSplineBasis, KnotRoutinesGiveTheLeftEndOfEachPiece) {
  for (int q = -40; q < 40; ++q) {
    const float x = static_cast<float>(q / 8.0);
    // For x = 0.375 the piece starts at 0, so left is 2 and the expected values are N2(2) = 0.5
    // and N3(2) = 2/3, whatever the fraction of x.
    const double left = std::floor(x) + 2;  // the piece's left end, as u of basis 0
    EXPECT_NEAR(B21(0, x), N2(left), 1e-6) << x;
    EXPECT_NEAR(Bi1(0, x), N3(left), 1e-6) << x;
    EXPECT_NEAR(Ai1(0, x), N3(left) - N2(left), 1e-6) << x;
    EXPECT_NEAR(B2Var(0, x), Slope(N2, left), 1e-4) << x;
    EXPECT_NEAR(BiVar1(0, x), Slope(N3, left), 1e-4) << x;
    EXPECT_NEAR(AiVar(0, x), Slope(N3, left) - Slope(N2, left), 1e-4) << x;
  }
}

// Takes ownership of t: the values are copied first and the table is then released, so the caller
// must not use t again. t has to point to at least n floats.
std::vector<float> Copy(float* t, size_t n) {
  std::vector<float> v(t, t + n);
  DeleteBsMass(t);
  return v;
}

TEST(BSplineTables, EverySampleSharesOutTheWholeWeight) {
  for (int32_t n : {1, 3, 4, 7})
    for (float c : {0.0f, 0.5f, 1.0f}) {
      const BsMass cubic(CreateBMass(n, c)), b2(CreateBMass2(n)), a(CreateBMassA(n));
      const BsMass b2v(CreateBMass2Var(n)), av(CreateBMassAVar(n));
      // Checked before the loops because they index straight into the tables.
      ASSERT_TRUE(cubic && b2 && a && b2v && av);
      for (int32_t s = 0; s < n; ++s) {
        double sum = 0, slope = 0;
        for (int32_t k = 0; k < 4; ++k) {
          // A table holds four runs of n samples: run k belongs to one basis function, and s is
          // the position s / n within the cell.
          sum += cubic[k * n + s];
          // The slope of the blend is the B2 slope plus c times the Ai slope. As the four weights
          // add up to 1 at any position, their slopes must add up to 0.
          slope += b2v[k * n + s] + c * av[k * n + s];
          // A B2 table and an Ai table blend into the B3 table.
          EXPECT_NEAR(fBSX2(k, s, n, b2.get(), a.get(), c), cubic[k * n + s], 1e-6);
          // Run k is basis k - 1 seen from the cell 0 to 1, so the four runs cover the knots -1,
          // 0, 1 and 2 around it.
          EXPECT_NEAR(cubic[k * n + s], Blended(k - 1, double(s) / n, c), 1e-6) << n << " " << s << " " << k;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << "n " << n << " sample " << s << " c " << c;
        EXPECT_NEAR(slope, 0.0, 1e-6);
      }
    }
  // One sample sits on the knot: the cubic's 1/6, 2/3, 1/6.
  const std::vector<float> one = Copy(CreateBMass(1, 1.0f), 4);
  EXPECT_NEAR(one[0], 1.0 / 6, 1e-7);
  EXPECT_NEAR(one[1], 2.0 / 3, 1e-7);
  EXPECT_NEAR(one[2], 1.0 / 6, 1e-7);
  // The fourth basis function starts exactly at this knot, so its weight is a true zero and is
  // compared without tolerance.
  EXPECT_EQ(one[3], 0.0f);
}

TEST(BSplineTables, KnotTablesAreTheOneSampleTables) {
  struct Case {
    float* (*knot)();
    float* (*table)(int32_t);
    float want[4];
  } cases[] = {
      {CreateBMassA1, CreateBMassA, {1.0f / 6, 1.0f / 6, -1.0f / 3, 0}},
      {CreateBMass21, CreateBMass2, {0, 0.5f, 0.5f, 0}},
      {CreateBMass2Var1, CreateBMass2Var, {0, -1, 1, 0}},
      {CreateBMassAVar1, CreateBMassAVar, {-0.5f, 1, -0.5f, 0}},
  };
  // The wanted numbers follow from N2 and N3 at u = 3, 2, 1, 0. For Ai at the second knot that is
  // 2/3 - 1/2 = 1/6, at the third 1/6 - 1/2 = -1/3.
  for (const Case& c : cases) {
    const std::vector<float> knot = Copy(c.knot(), 4), table = Copy(c.table(1), 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(knot[k], c.want[k], 1e-7) << k;
      EXPECT_NEAR(table[k], c.want[k], 1e-7) << k;
    }
  }
  float p[4] = {1, 2, 3, 4}, q[4] = {10, 20, 30, 40};
  EXPECT_EQ(fBSX21(1, 2, p, q), 44.0f);
  for (int32_t bad : {0, -3, kMaxBsSamples + 1}) EXPECT_EQ(CreateBMass(bad, 1.0f), nullptr) << bad;
  DeleteBsMass(nullptr);
}

// A coefficient grid that rises linearly, 3 per knot in x and 2 in y: every
// blended spline reproduces it, the quadratic share shifted by half a knot.
struct LinearGrid {
  int32_t W, H;
  std::vector<float> coef;
  LinearGrid(int32_t w, int32_t h) : W(w), H(h), coef(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) coef[y * W + x] = Value(x, y, 1.0);
  }
  // The quadratic of knot a is centred at a - 0.5, so at x it reads the linear coefficients as if
  // at x + 0.5. With c = 0 the point (0, 0) gives 1.5 + 1 + 10 = 12.5; with c = 1 the shift
  // vanishes and it gives 10.
  static double Value(double x, double y, double c) {
    const double shift = (1 - c) / 2;
    return 3 * (x + shift) + 2 * (y + shift) + 10;
  }
};

constexpr float kSentinel = -777.0f;

// Runs every computed sample of an enlarged output against want(X, Y) and
// checks that everything else kept the sentinel.
template <typename Out, typename Want>
void ExpectEnlarged(const std::vector<Out>& out, int32_t W, int32_t H, int32_t sx, int32_t sy, double tol,
                    Out sentinel, Want want) {
  // The ASSERT macros below return from this helper only; the calling test carries on with its
  // next statement.
  for (int32_t row = 0; row < H * sy; ++row)
    for (int32_t col = 0; col < W * sx; ++col) {
      const int32_t gx = col / sx, gy = row / sy;
      const Out v = out[static_cast<size_t>(row) * W * sx + col];
      // Computed cells run from 2 to W - 3 and from 2 to H - 3. A grid 8 wide thus has the cells 2
      // to 5, and with sx = 3 the output columns 6 to 17.
      if (gx < 2 || gx > W - 3 || gy < 2 || gy > H - 3) {
        ASSERT_EQ(v, sentinel) << col << "," << row;
        continue;
      }
      const double X = gx + double(col % sx) / sx, Y = gy + double(row % sy) / sy;
      ASSERT_NEAR(double(v), want(X, Y), tol) << "sample " << col << "," << row;
    }
}

TEST(BSplineRegion, ReproducesALinearSurfaceAtEverySample) {
  const LinearGrid g(8, 7);
  for (float c : {0.0f, 0.5f, 1.0f})
    for (int32_t sx : {1, 3}) {
      // Different enlargements, like the different grid sides and slopes, keep a mix-up of x and y
      // from passing unnoticed.
      const int32_t sy = sx + 1;
      const size_t n = static_cast<size_t>(g.W) * sx * g.H * sy;
      const std::vector<float> factor(g.coef.size(), c);
      auto want = [c](double X, double Y) { return LinearGrid::Value(X, Y, c); };
      std::vector<float> direct(n, kSentinel), table(n, kSentinel);
      // 0xEE is 238, far above the surface, which stays below 41 in the computed cells, so an
      // untouched byte cannot pass for a result.
      std::vector<uint8_t> bytes(n, 0xEE);
      ASSERT_TRUE(RSplineRegion(g.W, g.H, sx, sy, nullptr, g.coef.data(), factor.data(), factor.data(), direct.data()));
      ASSERT_TRUE(RSplineRegionQuickAiBi(g.W, g.H, sx, sy, nullptr, g.coef.data(), factor.data(), factor.data(),
                                         table.data()));
      ASSERT_TRUE(RSplineRegionQuick(g.W, g.H, sx, sy, nullptr, g.coef.data(), c, bytes.data()));
      ExpectEnlarged(direct, g.W, g.H, sx, sy, 1e-3, kSentinel, want);
      ExpectEnlarged(table, g.W, g.H, sx, sy, 1e-3, kSentinel, want);
      // Bytes are truncated: at most one below.
      ExpectEnlarged(bytes, g.W, g.H, sx, sy, 1.0, uint8_t{0xEE}, [&](double X, double Y) { return want(X, Y) - 0.5; });
    }
}

TEST(BSplineRegion, LongEnlargementKeepsEachSampleInItsCell) {
  // 3000 samples a cell: a position stepped by repeated addition of 1/3000
  // drifts off its place, and far from the origin past the cell's end.
  const LinearGrid g(40, 5);
  // One sample step changes the surface by 3 / 3000 = 0.001, about the tolerance below, so a
  // position that slips by more than a step fails.
  const int32_t sx = 3000;
  std::vector<float> out(static_cast<size_t>(g.W) * sx * g.H, kSentinel);
  ASSERT_TRUE(RSplineRegion(g.W, g.H, sx, 1, nullptr, g.coef.data(), nullptr, nullptr, out.data()));
  ExpectEnlarged(out, g.W, g.H, sx, 1, 1e-3, kSentinel, [](double X, double Y) { return LinearGrid::Value(X, Y, 1.0); });
}

TEST(BSplineRegion, ConstantInputKeepsItsValue) {
  const int32_t W = 6, H = 6, sx = 4, sy = 3;
  const size_t n = static_cast<size_t>(W) * sx * H * sy;
  for (float v : {255.0f, 100.0f, 1000.0f, -5.0f}) {
    const std::vector<float> coef(W * H, v);
    std::vector<uint8_t> bytes(n, 0xEE);
    std::vector<float> direct(n, kSentinel);
    ASSERT_TRUE(RSplineRegionQuick(W, H, sx, sy, nullptr, coef.data(), 1.0f, bytes.data()));
    ASSERT_TRUE(RSplineRegion(W, H, sx, sy, nullptr, coef.data(), nullptr, nullptr, direct.data()));
    const double clamped = std::min(255.0f, std::max(0.0f, v));
    // Zero tolerance matters because bytes are truncated: a weighted sum that rounded to slightly
    // under 100 would come out as 99.
    ExpectEnlarged(bytes, W, H, sx, sy, 0.0, uint8_t{0xEE}, [&](double, double) { return clamped; });
    ExpectEnlarged(direct, W, H, sx, sy, 1e-3, kSentinel, [&](double, double) { return clamped; });
  }
}

TEST(BSplineRegion, MissingBlendGridsStandForOne) {
  std::mt19937 rng(2);
  const int32_t W = 7, H = 6, sx = 2, sy = 3;
  std::vector<float> coef(W * H), ones(W * H, 1.0f);
  // Values from 0 to 255 stay in that range under the cubic's nonnegative weights, which sum to 1,
  // so clamping does not influence the comparison.
  for (float& v : coef) v = static_cast<float>(rng() % 256);
  const size_t n = static_cast<size_t>(W) * sx * H * sy;
  std::vector<float> none(n, kSentinel), withOnes(n, kSentinel), quick(n, kSentinel);
  RSplineRegion(W, H, sx, sy, nullptr, coef.data(), nullptr, nullptr, none.data());
  RSplineRegion(W, H, sx, sy, nullptr, coef.data(), ones.data(), ones.data(), withOnes.data());
  RSplineRegionQuickAiBi(W, H, sx, sy, nullptr, coef.data(), nullptr, nullptr, quick.data());
  for (size_t i = 0; i < n; ++i) {
    // Exact equality is asked of the same routine with and without grids; the table route adds up
    // in another way and gets a tolerance. Border samples match because the three outputs start
    // from the same sentinel.
    ASSERT_EQ(none[i], withOnes[i]) << i;
    ASSERT_NEAR(quick[i], withOnes[i], 1e-3) << i;
  }
}

TEST(BSplineRegion, PerKnotFactorsAgreeBetweenDirectAndTables) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int32_t W = 9, H = 7, sx = 3, sy = 2;
  std::vector<float> coef(W * H), cx(W * H), cy(W * H);
  // Varying factors do not share out the whole weight: coefficients well
  // below 255 keep the direct evaluator's clamp out of the comparison.
  for (size_t i = 0; i < coef.size(); ++i) coef[i] = 150 * unit(rng), cx[i] = unit(rng), cy[i] = unit(rng);
  const size_t n = static_cast<size_t>(W) * sx * H * sy;
  // Both start as zeros, so samples that neither routine writes compare equal.
  std::vector<float> direct(n), table(n);
  RSplineRegion(W, H, sx, sy, nullptr, coef.data(), cx.data(), cy.data(), direct.data());
  RSplineRegionQuickAiBi(W, H, sx, sy, nullptr, coef.data(), cx.data(), cy.data(), table.data());
  for (size_t i = 0; i < n; ++i) ASSERT_NEAR(direct[i], table[i], 1e-3) << i;
}

TEST(BSplineRegion, QuadraticBytesReproduceALinearSurface) {
  const int32_t W = 8, H = 7, n = 4;
  std::vector<uint8_t> data(W * H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) data[y * W + x] = static_cast<uint8_t>(LinearGrid::Value(x, y, 1.0));
  // One table serves both axes, so its sample count must equal both enlargements. At knot (2, 2)
  // the four coefficients 20, 23, 22 and 25 average 22.5, which is stored as 22.
  const BsMass table(CreateBMass2(n));
  std::vector<uint8_t> out(static_cast<size_t>(W) * n * H * n, 0xEE);
  ASSERT_TRUE(RSplineRegionQuickB2(W, H, n, n, data.data(), out.data(), table.get()));
  // Knots gx .. gx + 2 under the quadratic centred half a knot left.
  ExpectEnlarged(out, W, H, n, n, 1.0, uint8_t{0xEE},
                 [](double X, double Y) { return LinearGrid::Value(X + 0.5, Y + 0.5, 1.0) - 0.5; });
  EXPECT_FALSE(RSplineRegionQuickB2(W, H, n, n + 1, data.data(), out.data(), table.get()));  // one table, two sizes
}

TEST(BSplineRegion, KnotValuesSlopesStencilAndDifferences) {
  const LinearGrid g(8, 7);
  const size_t n = g.coef.size();
  struct Case {
    const char* what;
    bool (*run)(const LinearGrid&, float*);
    int32_t from, until;  // computed knots from .. W - 1 - until
    double want;          // at knot (x, y), besides the linear value below
    bool linear;
  } cases[] = {
      {"values", [](const LinearGrid& g, float* o) { return RSplineRegionQuickAiBi2(g.W, g.H, nullptr, g.coef.data(), o); },
       2, 2, 0, true},
      {"slope x", [](const LinearGrid& g, float* o) {
         // The last argument picks the direction: 1 differentiates along x and expects 3, 0 along
         // y and expects 2. An enlargement of 1 puts the samples on the knots.
         return RSplineRegionQuickAiBiVar(g.W, g.H, 1, 1, nullptr, g.coef.data(), nullptr, nullptr, o, 1);
       }, 2, 2, 3, false},
      {"slope y", [](const LinearGrid& g, float* o) {
         return RSplineRegionQuickAiBiVar(g.W, g.H, 1, 1, nullptr, g.coef.data(), nullptr, nullptr, o, 0);
       }, 2, 2, 2, false},
      {"direct slope y", [](const LinearGrid& g, float* o) {
         return RSplineRegionVar(g.W, g.H, 1, 1, nullptr, g.coef.data(), nullptr, nullptr, o, 0);
       }, 2, 2, 2, false},
      {"direct slope x", [](const LinearGrid& g, float* o) {
         return RSplineRegionVar(g.W, g.H, 1, 1, nullptr, g.coef.data(), nullptr, nullptr, o, 1);
       }, 2, 2, 3, false},
      {"difference x", [](const LinearGrid& g, float* o) {
         // The zeros stand where the enlargement goes elsewhere; this routine has to accept them,
         // whereas RSplineRegion refuses a 0.
         return RSplineRegionQuickAiBiVar1(g.W, g.H, 0, 0, nullptr, g.coef.data(), nullptr, nullptr, o, 1);
       }, 1, 0, 3, false},
      {"difference y", [](const LinearGrid& g, float* o) {
         return RSplineRegionQuickAiBiVar1(g.W, g.H, 0, 0, nullptr, g.coef.data(), nullptr, nullptr, o, 0);
       }, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    std::vector<float> out(n, kSentinel);
    ASSERT_TRUE(c.run(g, out.data())) << c.what;
    for (int32_t y = 0; y < g.H; ++y)
      for (int32_t x = 0; x < g.W; ++x) {
        // With W = 8, from 2 and until 2 give the knots 2 to 5, while the differences with 1 and 0
        // reach from 1 to 7.
        const bool computed = x >= c.from && x <= g.W - 1 - c.until && y >= c.from && y <= g.H - 1 - c.until;
        const double want = !computed ? kSentinel : c.linear ? LinearGrid::Value(x, y, 1.0) : c.want;
        EXPECT_NEAR(out[y * g.W + x], want, 1e-4) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(BSplineRegion, StencilOnAnImpulseAndAConstant) {
  // out(gx, gy) = w(4 - gy) w(4 - gx) / 36 for an impulse at (4, 4), with the
  // weights 1, 1, -5, 9 for the offsets -2 .. 1; a constant keeps its value.
  const int32_t W = 9, H = 9;
  std::vector<float> impulse(W * H, 0.0f), out(W * H, kSentinel), flat(W * H, 5.0f);
  impulse[4 * W + 4] = 1.0f;
  ASSERT_TRUE(RSplineRegionQuickAiBi1(W, H, 0, 0, nullptr, impulse.data(), nullptr, nullptr, out.data()));
  // Knot (3, 3) sees the impulse at offset 1 on both axes, hence 9 * 9 / 36. One row further down
  // the row offset is 0 and the product becomes -5 * 9.
  EXPECT_NEAR(out[3 * W + 3], 81.0 / 36, 1e-6);
  EXPECT_NEAR(out[4 * W + 3], -45.0 / 36, 1e-6);
  EXPECT_NEAR(out[5 * W + 5], 1.0 / 36, 1e-6);
  EXPECT_NEAR(out[6 * W + 4], -5.0 / 36, 1e-6);
  // The impulse lies at offset 2, beyond the stencil, yet the knot is computed: it must hold 0 and
  // not the sentinel.
  EXPECT_NEAR(out[2 * W + 2], 0.0, 1e-6);
  EXPECT_EQ(out[W + 1], kSentinel);
  EXPECT_EQ(out[7 * W + 7], kSentinel);
  ASSERT_TRUE(RSplineRegionQuickAiBi1(W, H, 0, 0, nullptr, flat.data(), nullptr, nullptr, out.data()));
  // The weights sum to 6 along an axis, so 6 * 6 / 36 = 1 leaves the constant unchanged.
  EXPECT_NEAR(out[3 * W + 4], 5.0, 1e-5);
}

TEST(BSplineRegion, DegenerateArgumentsWriteNothing) {
  const std::vector<float> coef(16, 1.0f);
  std::vector<float> out(16 * 9, kSentinel);
  std::vector<uint8_t> bytes(16 * 9, 0xEE);
  EXPECT_TRUE(RSplineRegion(4, 4, 3, 3, nullptr, coef.data(), nullptr, nullptr, out.data()));  // no computable cell
  EXPECT_FALSE(RSplineRegion(4, 4, 0, 3, nullptr, coef.data(), nullptr, nullptr, out.data()));
  EXPECT_FALSE(RSplineRegionQuick(4, 4, 3, -1, nullptr, coef.data(), 1.0f, bytes.data()));
  EXPECT_FALSE(RSplineRegionQuick(4, 4, 3, 3, nullptr, nullptr, 1.0f, bytes.data()));
  EXPECT_FALSE(RSplineRegionQuickAiBi2(4, 4, nullptr, coef.data(), nullptr));
  // The size must be refused before any access: coef holds 16 values, not the 36 a 6 x 6 grid
  // needs.
  EXPECT_FALSE(RSplineRegionQuick(6, 6, kMaxBsSamples + 1, 1, nullptr, coef.data(), 1.0f, bytes.data()));
  // The calls above share these two buffers, so one pass at the end shows that none of them wrote
  // anything.
  for (float v : out) ASSERT_EQ(v, kSentinel);
  for (uint8_t v : bytes) ASSERT_EQ(v, 0xEE);
}

}  // namespace
