// Crystal, curl, fern and flower growers: exact counts where they are fixed,
// the order of the random draws, the triangle budget and the recursion cap,
// determinism, and geometric properties over the allowed parameter ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "GrowthHarness.h"
#include "engine/CrystalGrower.h"
#include "engine/CurlGrowers.h"
#include "engine/GrowthBudget.h"
#include "engine/Random.h"
#include "engine/SceneConvert.h"

namespace {

// Grows crystals, curls, ferns, flowers and spirals from fixed seeds and inspects the triangles
// they append to a list. Triangles() collects them from the node after the sentinel onwards,
// oldest first, so tests can address a triangle by the order of its creation. The growers draw
// from one global generator and share a global budget, counter and truncation flag; a test
// therefore seeds just before it grows when the draws matter, and a truncated growth needs
// ResetGrowth before anything can grow again. The tests with GrowPattern run a whole growth from a
// parameter record and compare or check the finished meshes.
std::vector<const GVTriangle*> Triangles(const GVTrList& list) {
  std::vector<const GVTriangle*> out;
  for (const GVTrNode* n = list.first ? list.first->newer : nullptr; n; n = n->newer) out.push_back(n->triangle);
  return out;
}

class GrowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGrowth();
    ASSERT_TRUE(list.InitWithSentinel());
  }
  // Tests lower the global budget, and TearDown runs even when a fatal assertion leaves a test
  // early, so the limit cannot reach the next one.
  void TearDown() override { SetTriangleBudget(0); }
  // Walks the nodes instead of reading CurNomTr, so that a test can check the two against each
  // other.
  size_t Count() const { return Triangles(list).size(); }
  GVTrList list;
};

TEST(GetAngle, DegreesOfTheDirection) {
  struct Case {
    float x0, y0, x1, y1, degrees;
  };
  // The angle is that of the first point seen from the second, with 0 towards negative y and 90
  // towards positive x: (1, -1) seen from the origin gives 45. Two equal points have no direction
  // and give 90.
  for (const Case c : {Case{0, -1, 0, 0, 0}, Case{1, 0, 0, 0, 90}, Case{-1, 0, 0, 0, 270}, Case{0, 1, 0, 0, 180},
                       Case{1, -1, 0, 0, 45}, Case{-1, -1, 0, 0, 315}, Case{5, 5, 5, 5, 90}}) {
    EXPECT_NEAR(GetAngle(c.x0, c.y0, c.x1, c.y1), c.degrees, 1e-4) << c.x0 << "," << c.y0;
  }
}

TEST(TriangleOrientation, FindLeftRResortAndWinding) {
  Point1 p[3] = {{0, 0}, {4, 5}, {1, 9}};
  Rebro e[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
  float minY;
  // Edges 0 and 2 both meet the corner with the smallest y, (0, 0). Edge 2 is chosen; its other
  // end (1, 9) lies further left than (4, 5).
  const int first = FindLeftR(3, p, e, minY);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(minY, 0);
  // Resort rotates the edges so that the chosen one comes first and keeps their cyclic order: 0,
  // 1, 2 becomes 2, 0, 1.
  Resort(3, first, e);
  EXPECT_EQ(e[0].from, 2);
  EXPECT_EQ(e[1].from, 0);
  EXPECT_EQ(e[2].from, 1);

  // Both windings of one triangle come out the same way round.
  auto wound = [](Point1 a, Point1 b, Point1 c) {
    Point1 q[3] = {a, b, c};
    Rebro r[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
    float lo;
    Resort(3, FindLeftR(3, q, r, lo), r);
    // ByWatchTrianglEx may reorder the points in place, so the signed area below has to be taken
    // from q after the call, not from a, b and c.
    EXPECT_EQ(ByWatchTrianglEx(r, q), 1);
    return (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
  };
  // As given, the two triangles have doubled areas of 31 and -31, a negative product. It turns
  // positive only if one of them was reordered.
  const float s1 = wound({0, 0}, {4, 5}, {1, 9}), s2 = wound({0, 0}, {1, 9}, {4, 5});
  EXPECT_GT(s1 * s2, 0);

  Point1 line[3] = {{0, 0}, {1, 1}, {2, 2}};
  Rebro r[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
  EXPECT_EQ(ByWatchTrianglEx(r, line), 0);
  EXPECT_EQ(line[1].x, 1) << "a degenerate triangle is left alone";
  EXPECT_EQ(FindLeftR(0, line, r, minY), 1);
}

TEST_F(GrowerTest, BaseTriangleApexHeightFollowsK) {
  struct Case {
    float k, factor;
  };
  // The factor is k held between 0.1 and 1.5: 0.05 is raised to 0.1 and 3 is cut to 1.5, while 0.5
  // and 1 pass unchanged.
  for (const Case c : {Case{1, 1}, Case{0.05f, 0.1f}, Case{3, 1.5f}, Case{0.5f, 0.5f}}) {
    EngineSrand(77);
    // Looks ahead at the draw that AddTrAtBase will make; seeding with 77 again below lets the
    // grower take the same one. This breaks if the grower draws something else first.
    const float d = (EngineRand() % 1000) / 1000.0f;
    const float size = 10, h = size * 0.5f + size * d;
    EngineSrand(77);
    ASSERT_TRUE(AddTrAtBase(list, 0, 0, 20, 0, 0, 1, size, c.k));
    const GVTriangle* t = Triangles(list).back();
    float apex = 0, zs = 0;
    // The largest y and the sum of z do not depend on the order of the corners, which the winding
    // step may change.
    for (const GVPoint& q : t->p) apex = std::max(apex, q.y), zs += q.z;
    EXPECT_NEAR(apex, h * c.factor, 1e-4) << "k " << c.k;
    EXPECT_NEAR(zs, d * h + size * d, 1e-4) << "heights d h, size d and 0";
  }
  EXPECT_EQ(CurNomTr, 4);
}

// Triangles one CreateFrimBrunch_v01 call makes: the obviously-right recursion.
long long ReferenceFan(long long branches, int level, int maxLevel) {
  // Level 0 grows whatever maxLevel is, just as a maxLevel below 1 counts as 1 in the grower.
  if (level > 0 && level >= maxLevel) return 0;
  const long long n = branches / 2, nB = n >= 2 ? n : 1;
  return nB * (1 + 2 * ReferenceFan(static_cast<long long>(branches * 1.5), level + 1, maxLevel));
}

TEST_F(GrowerTest, CrystalTrianglesPerGrowthPointDependOnlyOnBranchesAndDepth) {
  // Three branches give 3 / 2 = 1 triangle with two children of 4 branches. Each child makes 2
  // triangles with two children of 6 branches, and these make 3 triangles and stop. That is 1 * (1
  // + 2 * 14) = 29, where 14 = 2 * (1 + 2 * 3).
  EXPECT_EQ(ReferenceFan(3, 0, 3), 29);
  struct Case {
    int branches, depth;
  };
  for (const Case c : {Case{3, 3}, Case{1, 1}, Case{3, 1}, Case{4, 1}, Case{2, 2}, Case{5, 3}, Case{1, 6},
                       Case{6, 2}, Case{3, 4}}) {
    for (uint32_t seed : {0u, 1u, 1212u, 99991u}) {
      list.InitWithSentinel();
      ResetGrowth();
      EngineSrand(seed);
      ASSERT_TRUE(AddTrAtBase(list, 0, 0, 10, 0, 0, -1, 5, 1));
      CreateFrimBrunch_v01(0, 3, list, 0, 0, 0, 0, 0, -1, 0, 0.8f, 3, 0.05f, 0.05f, 0.5f, 0.15f, c.branches, c.depth);
      // The 1 is the base triangle from AddTrAtBase. The seeds change the shape, but must not
      // change the count.
      const long long expected = 1 + ReferenceFan(c.branches, 0, c.depth);
      EXPECT_EQ(static_cast<long long>(Count()), expected) << c.branches << " branches, depth " << c.depth;
      EXPECT_EQ(CurNomTr, expected);
    }
  }
}

TEST_F(GrowerTest, CrystalLevelsAreRecordedAndNormalsFinite) {
  EngineSrand(5);
  CreateFrimBrunch_v01(1, 1, list, 0, 3, 4, 0, 1, 0, 0, 0.8f, 3, 0.05f, 0.05f, 0.5f, 0.15f, 3, 3);
  int perLevel[3] = {};
  for (const GVTriangle* t : Triangles(list)) {
    // The level is used as an index into perLevel, so a bad one has to end the test before the
    // increment.
    ASSERT_GE(t->level, 0);
    ASSERT_LT(t->level, 3);
    ++perLevel[t->level];
    if (t->level == 0) {
      EXPECT_EQ(t->p[0].x, 3) << "the first fan starts at the growth point";
    }
    for (const GVPoint& q : t->p) EXPECT_TRUE(std::isfinite(q.nx + q.ny + q.nz + q.x + q.y + q.z));
  }
  EXPECT_EQ(perLevel[0], 1);
  EXPECT_EQ(perLevel[1], 4);
  // Level 0 makes 1 triangle. Its 2 children make 2 each, 4 in all, and their 8 children make 3
  // each, 24 in all.
  EXPECT_EQ(perLevel[2], 24);
}

static_assert(kTriangleBudget >= 1000000 && kTriangleBudget <= 5000000, "a budget of a few million triangles");

TEST_F(GrowerTest, BudgetStopsAnExplodingCrystal) {
  // The dialog's slider ends, 15 branches and 6 levels: ~4e9 triangles a point.
  EXPECT_GT(ReferenceFan(15, 0, 6), 100LL * kTriangleBudget);
  // A lowered budget keeps the test quick; the stop is the same at any budget.
  constexpr int32_t kBudget = 100000;
  SetTriangleBudget(kBudget);
  EngineSrand(1);
  CreateFrimBrunch_v01(0, 3, list, 0, 0, 0, 0, 0, -1, 0, 0.8f, 3, 0.05f, 0.05f, 0.5f, 0.15f, 15, 6);
  EXPECT_TRUE(GrowthTruncated());
  // Growth stops at the budget exactly, and the conversion below still turns the cut list into
  // complete arrays.
  EXPECT_EQ(CurNomTr, kBudget);
  int32_t np, nt;
  __Point3ds* points = nullptr;
  __Triangle3ds* triangles = nullptr;
  ASSERT_TRUE(ConvertList_2_3ds(list, np, nt, points, triangles));
  EXPECT_EQ(nt, kBudget);
  std::free(points);
  std::free(triangles);
  // Later growers of a truncated growth return at once.
  EXPECT_FALSE(AddTrAtBase(list, 0, 0, 1, 0, 0, 1, 1, 1));
  float ex = 7, ey = 7;
  DrawZavitok02(ex, ey, list, 0, 0, 0, 0, 3, 10, 20, 1, 0);
  // The conversion emptied the list, so a count of 0 shows that neither grower added a triangle
  // while the flag was up.
  EXPECT_EQ(Count(), 0u);
}

TEST_F(GrowerTest, RecursionIsCappedEvenWithoutBudgetPressure) {
  // With a maxLevel of 2^30 only kMaxGrowthLevel can end the recursion; a call that starts at the
  // cap makes nothing.
  CreateFrimBrunch_v01(0, 3, list, kMaxGrowthLevel, 0, 0, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 3, 1 << 30);
  EXPECT_EQ(Count(), 0u);
  CreateFrimBrunch_v01(0, 3, list, kMaxGrowthLevel - 1, 0, 0, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 4, 1 << 30);
  EXPECT_EQ(Count(), 2u) << "one fan of 2, whose children stop at the cap";
  // A maxLevel of 0 or less is taken as 1 (no division by zero in the depth draw).
  CreateFrimBrunch_v01(0, 3, list, 0, 0, 0, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 4, 0);
  // The list was not emptied, so this is the earlier 2 plus the 4 / 2 = 2 triangles of a single
  // level.
  EXPECT_EQ(Count(), 4u);
  // Branch counts that grow past int range stay bounded.
  SetTriangleBudget(3000);
  CreateFrimBrunch_v01(0, 3, list, 0, 0, 0, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, INT32_MAX, 40);
  EXPECT_TRUE(GrowthTruncated());
}

TEST_F(GrowerTest, CurlDrawsCountPlusOneTrianglesAndOneValue) {
  struct Case {
    int count;
    size_t triangles;
  };
  // Counts below 7 are raised to 7, and a curl makes one triangle more than its count: 3 gives 8
  // and 12 gives 13.
  for (const Case c : {Case{3, 8}, Case{1, 8}, Case{6, 8}, Case{7, 8}, Case{12, 13}}) {
    list.InitWithSentinel();
    EngineSrand(42);
    // The first value is skipped so that second holds the next. If the curl drew none or two, the
    // draw after it would not match.
    EngineRand();
    const int second = EngineRand();
    EngineSrand(42);
    float ex, ey;
    DrawZavitok02(ex, ey, list, 5, 6, 0, 0.3f, 2, 20, c.count, 0.5f, 2);
    EXPECT_EQ(Count(), c.triangles) << "count " << c.count;
    EXPECT_EQ(EngineRand(), second) << "a curl at depth 2 draws exactly one value";
  }
  // A count of 0 leaves the end point unwritten, so a caller that may pass 0 has to set it
  // beforehand.
  float ex = 123, ey = 456;
  list.InitWithSentinel();
  DrawZavitok02(ex, ey, list, 0, 0, 0, 0, 2, 20, 0, 1, 0);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(ex, 123) << "no curl, no end point";
  EXPECT_EQ(ey, 456);
}

TEST_F(GrowerTest, CurlStartsAtItsPointAndMayGrowACounterCurl) {
  // A seed whose first draw lets the counter-curl grow (draw mod 100 > 35).
  uint32_t seed = 0;
  for (;; ++seed) {
    EngineSrand(seed);
    if (EngineRand() % 100 > 35) break;
  }
  // The search used up the draw it was looking for, so the seed is set again to let the curl meet
  // it.
  EngineSrand(seed);
  float ex, ey;
  DrawZavitok02(ex, ey, list, 50, 60, 0, 1, 2.5f, 30, 10, 0.5f, 0);
  const auto t = Triangles(list);
  ASSERT_GT(t.size(), 11u) << "the counter-curl adds triangles";
  EXPECT_NEAR(t[0]->p[0].x, 50, 1e-3);
  EXPECT_NEAR(t[0]->p[0].y, 60, 1e-3);
  // The main curl of 10 segments takes the indices 0 to 10, so 11 is the first triangle of the
  // counter-curl. Here 30 - 10 * 3 = 0, which leaves a height of exactly 50.
  EXPECT_EQ(t[11]->p[0].z, (0 + (30 - 10 * 3.0f)) / 1.5f + 50) << "the counter-curl is lifted by 50";
  EXPECT_TRUE(std::isfinite(ex) && std::isfinite(ey));
  EXPECT_GT(std::hypot(ex - 50, ey - 60), 1) << "the end point is the half-turn point";
}

TEST_F(GrowerTest, NegativeTurnMirrorsButKeepsTheWinding) {
  auto signs = [&](float turn) {
    list.InitWithSentinel();
    EngineSrand(3);
    float ex, ey;
    DrawZavitok02(ex, ey, list, 0, 0, 0, 0, turn, 20, 10, 0.5f, 2);
    CreateBaseOfCvetok(list, 0, 0, 10, 0, turn, 30, 1);
    std::vector<int> out;
    for (const GVTriangle* t : Triangles(list)) {
      // This is twice the signed area. Mirroring would flip its sign, so equal signs for both
      // turns mean that the corners were put back in order. Slivers below 1e-4 count as 0 and are
      // skipped, as rounding alone can decide their sign.
      const float a = (t->p[1].x - t->p[0].x) * (t->p[2].y - t->p[0].y) -
                      (t->p[1].y - t->p[0].y) * (t->p[2].x - t->p[0].x);
      out.push_back(a > 1e-4f ? 1 : a < -1e-4f ? -1 : 0);
    }
    return out;
  };
  const std::vector<int> pos = signs(2), neg = signs(-2);
  ASSERT_EQ(pos.size(), neg.size());
  for (size_t i = 0; i < pos.size(); ++i)
    if (pos[i] != 0 && neg[i] != 0) {
      EXPECT_EQ(pos[i], neg[i]) << "triangle " << i;
    }
}

TEST_F(GrowerTest, FernWithoutStepsReturns) {
  for (int count : {0, -3}) {
    CreateFilices(2, list, 0, 0, 0, 0, 1, 100, 1, count, 5, 0.1f, 1, 0);  // would divide by zero
    EXPECT_EQ(Count(), 0u);
  }
}

TEST_F(GrowerTest, FernEndsWhenItsCurlsGetTooSmall) {
  // Nothing below length 12 / (1 + 0.4 / count); a first step just above it.
  const int count = 4;
  // The length times 1 + 0.4 / count has to reach 12. With count 4 the factor is 1.1 and the
  // threshold about 10.91: 0.99 of it gives 11.88 and draws nothing, 1.01 gives 12.12 and draws
  // one pair.
  const float threshold = 12 / (1 + 0.4f / count);
  CreateFilices(2, list, 0, 0, 0, 0, 1, threshold * 0.99f, 1, count, 5, 0.1f, 1, 0);
  EXPECT_EQ(Count(), 0u);
  CreateFilices(2, list, 0, 0, 0, 0, 1, threshold * 1.01f, 1, count, 5, 0.1f, 1, 0);
  EXPECT_EQ(Count(), 2u * 8) << "one pair of curls of 7 segments";
  list.InitWithSentinel();
  CreateFilices(3, list, 0, 0, 0, 0, 1, 400, 1, 10, 0, 0.1f, 1, 0);
  EXPECT_GT(Count(), 40u);
}

TEST_F(GrowerTest, FlowerDrawsAStemAndItsPetalsFromTheStart) {
  CreateCvetok(0, list, 5, 5, 0, 0, 1, 40, 1, 0, 10);
  EXPECT_EQ(Count(), 0u) << "no petals, no flower";

  EngineSrand(9);
  CreateCvetok(1, list, 30, 40, 0, 0.5f, 1.2f, 40, 1, 0, 0);
  size_t atStart = 0;
  for (const GVTriangle* t : Triangles(list))
    if (std::fabs(t->p[0].x - 30) < 1e-3f && std::fabs(t->p[0].y - 40) < 1e-3f) ++atStart;
  EXPECT_EQ(atStart, 2u) << "the stem curl and the petal curl both start at (x, y)";
  // A curl has one triangle more than its segments, hence 8 and 11. Counter-curls depend on the
  // draws and may add more, so this is only a lower bound.
  EXPECT_GE(Count(), 8u + 11u) << "a stem of 10 >> 1 (raised to 7) and a petal of 10 segments";

  list.InitWithSentinel();
  CreateCvetok(3, list, 0, 0, 8, 0, -1, 40, 1, 1, -7);
  const auto t = Triangles(list);
  ASSERT_GE(t.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t[i]->p[0].x, 0) << "base triangle " << i;
    // The heights 4 and 12 lie 4 below and 4 above the 8 passed after x and y.
    EXPECT_EQ(t[i]->p[1].z, 4);
    EXPECT_EQ(t[i]->p[2].z, 12);
  }
}

// Every vertex of b is the vertex of a moved by (dx, dy) and scaled by s
// about (x0, y0); z untouched.
void ExpectSimilar(const GrowerTest& test, const std::vector<const GVTriangle*>& a,
                   const std::vector<const GVTriangle*>& b, float x0, float y0, float s, float dx, float dy) {
  ASSERT_EQ(a.size(), b.size());
  // Two empty lists would pass the loop without a single comparison.
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const GVPoint &p = a[i]->p[c], &q = b[i]->p[c];
      // Rounding errors grow with the coordinates, so the tolerance does too: 0.002 at the fixed
      // point, about 0.2 at a distance of 100.
      const float tol = 2e-3f * (1 + std::fabs(p.x - x0) + std::fabs(p.y - y0));
      EXPECT_NEAR(q.x, (p.x - x0) * s + x0 + dx, tol) << i;
      EXPECT_NEAR(q.y, (p.y - y0) * s + y0 + dy, tol) << i;
    }
}

TEST_F(GrowerTest, FlowersAndFernsMoveWithTheirStartAndScaleWithTheirSize) {
  GVTrList other;
  auto flower = [](GVTrList& l, float x, float y, float size) {
    l.InitWithSentinel();
    // Seeding inside the lambda gives the compared flowers the same draws, so start and size are
    // all that differ.
    EngineSrand(11);
    CreateCvetok(3, l, x, y, 0, 0.4f, 1.3f, size, 2, 1, 12);
  };
  flower(list, 10, 20, 50);
  flower(other, 110, -30, 50);
  ExpectSimilar(*this, Triangles(list), Triangles(other), 10, 20, 1, 100, -50);
  flower(other, 10, 20, 125);
  // The size goes from 50 to 125, a factor of 2.5 about an unmoved start.
  ExpectSimilar(*this, Triangles(list), Triangles(other), 10, 20, 2.5f, 0, 0);

  auto fern = [](GVTrList& l, float x, float y, float length) {
    l.InitWithSentinel();
    EngineSrand(12);
    CreateFilices(2, l, x, y, 0, 0.2f, 0.8f, length, 1, 6, 9, 0.1f, 1, 0);
  };
  fern(list, 0, 0, 200);
  // The fern is only moved, not scaled: its curls end at a fixed length, so a longer fern can have
  // more of them and the triangles would not pair up.
  fern(other, -40, 70, 200);
  ExpectSimilar(*this, Triangles(list), Triangles(other), 0, 0, 1, -40, 70);
}

bool BitEqual(const GrownMesh& a, const GrownMesh& b) {
  if (a.points.size() != b.points.size() || a.triangles.size() != b.triangles.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i) {
    const __Point3ds &p = a.points[i], &q = b.points[i];
    // Gathering the floats first lets memcmp compare their bits without any padding of the struct.
    // Unlike ==, this tells 0 from -0 and accepts a NaN with the same bits.
    const float pf[8] = {p.x, p.y, p.z, p.u, p.v, p.nx, p.ny, p.nz}, qf[8] = {q.x, q.y, q.z, q.u, q.v, q.nx, q.ny, q.nz};
    if (std::memcmp(pf, qf, sizeof pf) != 0 || p.hasUV != q.hasUV || p.hasNormal != q.hasNormal) return false;
  }
  for (size_t i = 0; i < a.triangles.size(); ++i) {
    const __Triangle3ds &s = a.triangles[i], &t = b.triangles[i];
    if (s.a != t.a || s.b != t.b || s.c != t.c || s.material != t.material) return false;
  }
  return true;
}

TEST(Determinism, OneSeedGivesOnePatternWhateverRanBefore) {
  struct Case {
    uint8_t effect, pattern;
  };
  for (const Case c : {Case{1, 1}, Case{1, 3}, Case{2, 2}, Case{2, 3}, Case{2, 1}, Case{3, 1}, Case{3, 4}}) {
    TFilterParams p = DefaultParams();
    p.EffectKind = c.effect;
    p.PatternKind = c.pattern;
    p.RandomSeed = 17;
    const GrownMesh first = GrowPattern(p, 400, 300);
    // Moves the C library's generator on, and the next line reseeds it, so the second mesh matches
    // only if GrowPattern sets its own starting state.
    for (int i = 0; i < 37; ++i) std::rand();  // someone else drew from the generator
    std::srand(4242);
    const GrownMesh second = GrowPattern(p, 400, 300);
    ASSERT_GT(first.triangles.size(), 0u) << int(c.effect) << "/" << int(c.pattern);
    EXPECT_TRUE(BitEqual(first, second)) << int(c.effect) << "/" << int(c.pattern);
    EXPECT_FALSE(first.truncated);

    // A single fern draws only for counter-curls it never grows: no seed changes it.
    if (c.effect != 3 || c.pattern == 1) {
      p.RandomSeed = 18;
      EXPECT_FALSE(BitEqual(first, GrowPattern(p, 400, 300))) << int(c.effect) << "/" << int(c.pattern);
    }
  }
}

bool AllFinite(const GrownMesh& m) {
  for (const __Point3ds& p : m.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.nx) ||
        !std::isfinite(p.ny) || !std::isfinite(p.nz))
      return false;
  return true;
}

TEST(ParameterGrid, NoNaNOrInfinityOverTheAllowedRanges) {
  // Keeps the extreme settings quick. There is no fixture here to undo it, so the test resets the
  // budget itself at the end.
  SetTriangleBudget(3000);
  const char* keys[] = {"Wdth", "Lngh", "Dspr", "LsID", "PLen", "PWid", "Turn", "Trn1",
                        "MxTr", "MxIt", "MxT1", "MnIn", "RttX", "RndS"};
  struct Kind {
    uint8_t effect, pattern;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  size_t grown = 0;
  for (const Kind k : {Kind{1, 1}, Kind{1, 3}, Kind{2, 2}, Kind{2, 3}, Kind{3, 2}, Kind{3, 4}}) {
    for (const char* text : keys) {
      const ParamKey* key = FindParamKey(PLUGIN_FOURCC(text[0], text[1], text[2], text[3]));
      ASSERT_NE(key, nullptr) << text;
      std::vector<double> values = {key->allowedMin, key->allowedMax};
      // 3.4e38 is finite but close to the largest float, so nearly any multiplication with it
      // overflows to infinity.
      if (key->kind == ParamKind::Float) values.insert(values.end(), {nan, inf, -inf, 3.4e38});
      for (double v : values) {
        TFilterParams p = DefaultParams();
        p.EffectKind = k.effect;
        p.PatternKind = k.pattern;
        if (key->kind == ParamKind::Float) {
          const float raw = static_cast<float>(v);  // infinity itself, not the clamp of SetParamValue
          std::memcpy(reinterpret_cast<uint8_t*>(&p) + key->offset, &raw, sizeof raw);
        } else {
          SetParamValue(p, *key, v);
        }
        const GrownMesh m = GrowPattern(p, 300, 200);
        EXPECT_TRUE(AllFinite(m)) << int(k.effect) << "/" << int(k.pattern) << " " << text << " = " << v;
        EXPECT_LE(m.triangles.size(), 3000u);
        // An empty mesh passes both checks above; the total shows at the end that something was
        // grown at all.
        grown += m.triangles.size();
      }
    }
    // Every count at its end of the range at once.
    TFilterParams p = DefaultParams();
    p.EffectKind = k.effect;
    p.PatternKind = k.pattern;
    p.MaxTriangles = 30;
    p.MaxIterations = 10;
    p.Length = 70;
    p.Width = 300;
    const GrownMesh m = GrowPattern(p, 300, 200);
    EXPECT_TRUE(AllFinite(m));
    if (k.effect == 1) {
      EXPECT_TRUE(m.truncated) << "the budget stops the crystals";
    }
  }
  EXPECT_GT(grown, 0u);
  SetTriangleBudget(0);
}

}  // namespace

namespace {

TEST_F(GrowerTest, SpiralRunsFromItsCentreToTheGivenOffset) {
  struct Case {
    float x0, y0, x1, y1, angle, step;
  };
  for (const Case c : {Case{30, 5, 10, 2, 6.0f, 0.5f}, Case{-8, 4, 0, 0, -3.0f, 0.25f}, Case{1, 2, 3, 4, 2.2f, -0.3f}}) {
    list.DeleteAll();
    ASSERT_TRUE(list.InitWithSentinel());
    CreateZavitok(list, c.x0, c.y0, c.x1, c.y1, c.angle, c.step);
    // On the spiral r = k theta the horizontal offset at the final angle is k * angle *
    // cos(angle), and k is chosen to make that x0 - x1. In the first case it is 20 / (6 * cos 6),
    // about 3.47.
    const double k = (c.x0 - c.x1) / (std::cos(static_cast<double>(c.angle)) * c.angle);
    // The direction comes from the angle alone: the third case has a step of -0.3 but an angle of
    // 2.2, so it advances by +0.3.
    const double dTheta = c.angle > 0 ? std::fabs(c.step) : -std::fabs(c.step);
    const auto tr = Triangles(list);
    // Both ends of the walk count: 6 / 0.5 gives 12 steps and 13 triangles, and 2.2 / 0.3 gives 7
    // whole steps and 8 triangles.
    ASSERT_EQ(tr.size(), static_cast<size_t>(std::floor(c.angle / dTheta)) + 1) << c.angle;
    for (size_t i = 0; i < tr.size(); ++i) {
      const double th = i * dTheta;  // r = k theta about (x1, y1 + (y0 - y1))
      EXPECT_NEAR(tr[i]->p[0].x, c.x1 + k * th * std::cos(th), 1e-3) << i;
      EXPECT_NEAR(tr[i]->p[0].y, c.y0 + k * th * std::sin(th), 1e-3) << i;
      EXPECT_EQ(tr[i]->p[0].z, 0);
    }
  }
  // The first case ends on a whole step: its last point is x0.
  list.DeleteAll();
  ASSERT_TRUE(list.InitWithSentinel());
  CreateZavitok(list, 30, 5, 10, 2, 6.0f, 0.5f);
  EXPECT_NEAR(Triangles(list).back()->p[0].x, 30, 1e-3);
  for (const float z : {0.0f, NAN}) {
    CreateZavitok(list, 30, 5, 10, 2, z, 0.5f);
    CreateZavitok(list, 30, 5, 10, 2, 6.0f, z);
  }
  // The 13 triangles come from the valid call before the loop, so an unchanged count means that
  // the four calls with 0 or NaN added none.
  EXPECT_EQ(Triangles(list).size(), 13u) << "a zero angle or step draws nothing";
}

}  // namespace
