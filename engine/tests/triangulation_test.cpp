// The triangulation's records, basic queries and both Delaunay builds,
// checked against exact oracles over seeded point sets.
#include "engine/Triangulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/tests/TriangulationOracle.h"

namespace {

// Runs the triangulation on small hand-made point sets with known outcomes, then on seeded random
// sets judged by CheckTriangulation. Several tests compare points by raw pointer, so there the
// result must hold the very objects passed in, not equal copies. A build has to succeed before
// triangles or the border are read: BuildDelone works from the points alone, while BuildDelone2
// also takes the corners of an enclosing square. Unusable input shows up either as a false return
// or as a thrown string, and the tests fix which of the two applies.
PMyPoint P(float x, float y) { return PMyPoint(new CMyPoint(x, y)); }

TEST(TriangulationTest, ConvexTestSigns) {
  // a, b and c lie on y = x / 2, so their turn is 0. For a, b, d the cross product is 2 * 3 - 1 *
  // 1 = 5, hence 1, and swapping two arguments reverses the sign.
  const PMyPoint a = P(0, 0), b = P(2, 1), c = P(4, 2), d = P(1, 3);
  for (auto [x, y, z] : {std::make_tuple(a, b, c), std::make_tuple(b, a, c), std::make_tuple(c, b, a)})
    EXPECT_EQ(ConvexTest(*x, *y, *z), 0);
  EXPECT_EQ(ConvexTest(*a, *b, *d), 1);
  EXPECT_EQ(ConvexTest(*b, *a, *d), -1);
  EXPECT_EQ(ConvexTest(*a, *d, *b), -1);
}

TEST(TriangulationTest, FindCos) {
  const PMyPoint p = P(1, 0), q = P(0, 0), r = P(0, 5), close = P(0.005f, 0);
  // The angle is taken at the second argument: the legs from q run along x and y, so the cosine is
  // 0.
  EXPECT_NEAR(CTriangulation::FindCos(p.get(), q.get(), r.get()), 0.0, 1e-12);
  auto message = [](auto f) {
    try {
      f();
    } catch (const char* m) {
      return std::string(m);
    }
    return std::string();
  };
  // A side of 0.005 already counts as zero length, so nearly coincident points are refused as well
  // as equal ones.
  EXPECT_EQ(message([&] { CTriangulation::FindCos(close.get(), q.get(), r.get()); }), "Error: FindCos: Division by zero.");
  EXPECT_EQ(message([&] { CTriangulation::FindCos(p.get(), q.get(), p.get()); }),
            "Error: FindCos: Wrong triangle - consilient vertixes.");
}

TEST(TriangulationTest, LocatorCells) {
  CTriangulationStaticCache cache(1000, 400, 300);
  EXPECT_EQ(cache.CellsPerSide(), 9);
  int index = -1;
  const PMyPoint origin = P(0, 0), far = P(400, 300), row1 = P(0, 10);
  cache.GetCellIndex(*origin, &index);
  EXPECT_EQ(index, 0);
  cache.GetCellIndex(*far, &index);
  // 80 is the last of 9 * 9 cells. The 9 expected below is the first cell of the second row, so y
  // picks the row.
  EXPECT_EQ(index, 80);
  cache.GetCellIndex(*row1, &index);
  EXPECT_EQ(index, 9);
  // A small rectangle gets one cell rather than none.
  EXPECT_EQ(CTriangulationStaticCache(1000, 1.5f, 1.5f).CellsPerSide(), 1);
  EXPECT_THROW(CTriangulationStaticCache(10, 0.005f, 3), const char*);
}

TEST(TriangulationTest, RectangleBorderRing) {
  const std::vector<PMyPoint> corners = Corners(8);
  // The corners go in shuffled, yet the ring must come out in corner order and repeat its first
  // point at the end, which makes five entries.
  CTriangulation t({corners[2], corners[0], corners[3], corners[1]});
  ASSERT_TRUE(t.BuildDelone());
  t.FindBorder();
  ASSERT_EQ(t.Border().size(), 5u);
  const CMyPoint* expect[] = {corners[0].get(), corners[1].get(), corners[2].get(), corners[3].get(), corners[0].get()};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(t.Border()[i].get(), expect[i]) << i;
}

TEST(TriangulationTest, DegenerateInputs) {
  // Collinear points have no triangle with an area: the build refuses.
  CTriangulation line({P(0, 0), P(1, 1), P(2, 2), P(3, 3)});
  EXPECT_FALSE(line.BuildPrimitive());
  EXPECT_EQ(line.UsedCount(), 0);
  CTriangulation two({P(0, 0), P(1, 1)});
  EXPECT_FALSE(two.BuildDelone());
  // The same place twice counts once, whatever z says.
  CTriangulation dup({P(0, 0), P(4, 0), P(0, 4), P(4, 0), PMyPoint(new CMyPoint(0, 4, 3))});
  EXPECT_EQ(dup.PointCount(), 3);
  ASSERT_TRUE(dup.BuildDelone());
  EXPECT_EQ(dup.UsedCount(), 1);
  EXPECT_THROW(CTriangulation({P(0, 0), P(std::nanf(""), 1)}), const char*);
}

TEST(TriangulationTest, SquareKeepsFirstDiagonalAndFlipsShortOne) {
  // All four corners lie on one circle, so either diagonal is valid. A flip on equality could swap
  // the diagonal back and forth without end.
  CTriangulation square({P(0, 0), P(4, 0), P(4, 4), P(0, 4)});
  ASSERT_TRUE(square.BuildPrimitive());
  const CMyPoint* before[2][3];
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) before[i][k] = square.Triangle(i)->v[k].get();
  ASSERT_TRUE(square.BuildDelone());
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(square.Triangle(i)->v[k].get(), before[i][k]);  // a tie keeps the edge
  // A kite whose long diagonal the sweep picks: the short one must win.
  const PMyPoint l = P(0, 0), bottom = P(5, -1), top = P(5, 1), r = P(10, 0);
  // The circle through l, r and top has its centre at (5, -12) and radius 13. bottom is only 11
  // from that centre, so the edge l-r breaks the empty-circle rule.
  CTriangulation kite({l, bottom, top, r});
  ASSERT_TRUE(kite.BuildDelone());
  EXPECT_NE(kite.FindTriangle(bottom.get(), top.get()), nullptr);
  EXPECT_EQ(kite.FindTriangle(l.get(), r.get()), nullptr);
  EXPECT_EQ(CheckTriangulation(kite), "");
}

TEST(TriangulationTest, RebuildRefusesConcaveAndMarkedPairs) {
  // (1, 1) inside the triangle of the other three: every pair around it
  // forms a quadrilateral with a reflex corner there.
  CTriangulation t({P(0, 0), P(4, 0), P(1, 1), P(0, 4)});
  ASSERT_TRUE(t.BuildDelone());
  ASSERT_EQ(t.UsedCount(), 3);
  CTriangle* t0 = t.Triangle(0);
  // Each of the three triangles has one side on the outer border, where the neighbour is null, so
  // the first non-null entry is taken.
  CTriangle* t1 = t0->n[0] ? t0->n[0] : (t0->n[1] ? t0->n[1] : t0->n[2]);
  ASSERT_NE(t1, nullptr);
  // Copies taken before the call show that a refusal leaves the vertices of both triangles as they
  // were.
  const CTriangle copy0(*t0), copy1(*t1);
  EXPECT_FALSE(t.RebuildTriangles(t0, t1));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t0->v[k].get(), copy0.v[k].get());
    EXPECT_EQ(t1->v[k].get(), copy1.v[k].get());
  }
  CTriangulation sq({P(0, 0), P(4, 0), P(4, 4), P(0, 4)});
  ASSERT_TRUE(sq.BuildDelone());
  int i = 0;
  CTriangle* s0 = sq.Triangle(0);
  CTriangle* s1 = sq.Triangle(1);
  // The mark for a shared edge sits one place after its neighbour entry: if n[0] is s1, the mark
  // is r[1].
  for (int k = 0; k < 3; ++k)
    if (s0->n[k] == s1) i = (k + 1) % 3;
  // Marking the edge on one side is enough for a refusal. The same pair is accepted once the mark
  // is cleared, so nothing else blocked it.
  s0->r[i] = 1;
  EXPECT_FALSE(sq.RebuildTriangles(s0, s1));
  s0->r[i] = 0;
  EXPECT_TRUE(sq.RebuildTriangles(s0, s1));
  EXPECT_EQ(CheckTriangulation(sq), "");
}

struct BuildCase {
  Shape shape;
  int n;
  float side;
};

class TriangulationBuildTest : public ::testing::TestWithParam<Shape> {};

TEST_P(TriangulationBuildTest, BothBuildsMeetTheOracle) {
  const Shape shape = GetParam();
  std::mt19937 rng(1234 + int(shape));
  for (int round = 0; round < 12; ++round) {
    // Rounds 0 to 5 use 5, 9, ... 25 points and rounds 6 to 11 use 360, 410, ... 610.
    const int n = round < 6 ? 5 + 4 * round : 60 + 50 * round;
    const float side = 64;
    const std::vector<PMyPoint> pts = MakePoints(shape, n, side, rng);
    SCOPED_TRACE(std::string(ShapeName(shape)) + " n=" + std::to_string(n));
    try {
      CTriangulation t(pts);
      // The continue also skips the second build for this round.
      if (!t.BuildDelone()) continue;  // too few points
      CheckOptions o;
      o.bruteForce = true;
      EXPECT_EQ(CheckTriangulation(t, o), "");
      t.FindBorder();
      // The smallest border is one triangle: three points plus the repeated first one.
      EXPECT_GE(t.Border().size(), 4u);
      EXPECT_EQ(t.Border().front().get(), t.Border().back().get());
    } catch (const char* m) {
      ADD_FAILURE() << "BuildDelone: " << m;
    }
    try {
      CTriangulation t(pts);
      const std::vector<PMyPoint> corners = Corners(side);
      if (t.PointCount() <= 3) continue;
      ASSERT_TRUE(t.BuildDelone2(corners));
      CheckOptions o;
      o.bruteForce = true;
      // Twice the area of the 64 by 64 square with each axis scaled by 256, which is 536870912. It
      // must change together with side. The corners are part of this build, so the triangles have
      // to cover the whole square.
      o.area2 = i128(2) * 256 * 256 * 64 * 64;
      EXPECT_EQ(CheckTriangulation(t, o), "");
      EXPECT_EQ(CheckTriangulation(t), "");
    } catch (const char* m) {
      ADD_FAILURE() << "BuildDelone2: " << m;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TriangulationBuildTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so hyphens are replaced.
                           std::string s = ShapeName(info.param);
                           for (char& c : s)
                             if (c == '-') c = '_';
                           return s;
                         });

TEST(TriangulationTest, Delone2OnEdgesCornersAndOutside) {
  const std::vector<PMyPoint> corners = Corners(8);
  // Only the corners: the two first triangles stay.
  CTriangulation bare(corners);
  ASSERT_TRUE(bare.BuildDelone2(corners));
  EXPECT_EQ(bare.UsedCount(), 2);
  // Points on the first diagonal, on the border and at a corner's place.
  // The corners already serve the first triangulation.
  CTriangulation shared({P(4, 4), P(2, 2), P(4, 0), P(0, 5)});
  EXPECT_THROW(shared.BuildDelone2(corners), const char*);
  CTriangulation t({P(4, 4), P(2, 2), P(4, 0), P(0, 5), P(8, 8), P(6, 6)});
  ASSERT_TRUE(t.BuildDelone2(Corners(8)));
  EXPECT_EQ(CheckTriangulation(t), "");
  // Six points plus four corners, less the one shared place, gives 9.
  EXPECT_EQ(t.PointCount(), 9);  // (8, 8) is the corner itself
  // (9, 4) lies outside the square of side 8, and the build throws rather than returning false.
  CTriangulation out({P(4, 4), P(2, 2), P(9, 4), P(1, 1)});
  EXPECT_THROW(out.BuildDelone2(Corners(8)), const char*);
}

}  // namespace
