// Restriction ribs and the colour flood, against exact point-in-polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <random>

#include "engine/Triangulation.h"
#include "engine/tests/TriangulationOracle.h"

namespace {

// Every call makes a distinct point object, so the tests compare identity through `get()`; two
// points at equal coordinates are still different vertices.
PMyPoint P(float x, float y) { return PMyPoint(new CMyPoint(x, y)); }

// Runs `f` and turns a thrown C string into a value that can be compared. An empty result means
// `f` returned normally; exceptions of other types pass through.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const char* m) {
    return m;
  }
  return "";
}

// `i` receives the index of edge a-b inside the triangle found, which is also its slot in `r`. A
// missing edge counts as unmarked, so a true result proves both that the edge exists and that it
// carries a rib.
bool EdgeMarked(const CTriangulation& t, const CMyPoint* a, const CMyPoint* b) {
  int i = 0;
  const CTriangle* tr = t.FindTriangle(a, b, &i);
  return tr && tr->r[i];
}

// The triangle's centroid (times 3) strictly inside the polygon, exactly.
bool CentroidInside(const CTriangle& tr, const std::vector<PMyPoint>& poly) {
  // Summing the corners without dividing by 3 keeps the centroid an integer; the polygon's
  // coordinates are multiplied by 3 below to match.
  i128 cx = 0, cy = 0;
  for (const PMyPoint& v : tr.v) {
    cx += Scaled(*v).x;
    cy += Scaled(*v).y;
  }
  int winding = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Fixed a = Scaled(*poly[i]), b = Scaled(*poly[(i + 1) % poly.size()]);
    const i128 ax = 3 * i128(a.x), ay = 3 * i128(a.y), bx = 3 * i128(b.x), by = 3 * i128(b.y);
    const i128 side = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    // Winding count: an upward edge with the centroid on its left adds one, a downward edge with
    // it on the right subtracts one. The half-open height tests count a vertex level with the
    // centroid once, not twice. For a counterclockwise square (0, 0) to (4, 4) and centroid (1,
    // 1), only the right side counts, giving 1.
    if (ay <= cy && by > cy && side > 0) ++winding;
    if (ay > cy && by <= cy && side < 0) --winding;
  }
  return winding != 0;
}

TEST(TriangulationRibsTest, ExistingEdgeOnlyMarks) {
  const PMyPoint a = P(0, 0), b = P(4, 0), c = P(4, 4), d = P(0, 4);
  CTriangulation t({a, b, c, d});
  ASSERT_TRUE(t.BuildDelone());
  // Copies, because `Triangle()` gives access to the live triangles, and comparing those with
  // themselves would prove nothing.
  const CTriangle before0(*t.Triangle(0)), before1(*t.Triangle(1));
  std::deque<PRib> ribs{PRib(new CRib(a.get(), b.get(), 0, 255))};
  ASSERT_TRUE(t.AddRestrictionRibs(ribs));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.Triangle(0)->v[k].get(), before0.v[k].get());
    EXPECT_EQ(t.Triangle(1)->v[k].get(), before1.v[k].get());
  }
  EXPECT_TRUE(EdgeMarked(t, a.get(), b.get()));
  EXPECT_TRUE(a->Has(kPtRibMark) && b->Has(kPtRibMark));
  // a -> b runs along the bottom with the square on its left.
  EXPECT_EQ(t.FindTriangle(a.get(), b.get())->colour, 255);
}

TEST(TriangulationRibsTest, RibThroughAPointAndAcrossEdges) {
  std::mt19937 rng(9);
  std::vector<PMyPoint> pts = MakePoints(Shape::kUniform, 80, 64, rng);
  // (20, 21) is the midpoint of (2, 2) and (38, 40), so the rib has to be cut there into a-m and
  // m-b, both marked.
  const PMyPoint a = P(2, 2), m = P(20, 21), b = P(38, 40);  // m exactly on a-b
  pts.insert(pts.end(), {a, m, b});
  CTriangulation t(pts);
  ASSERT_TRUE(t.BuildDelone());
  std::deque<PRib> ribs{PRib(new CRib(a.get(), b.get(), 0, 255))};
  ASSERT_EQ(Message([&] { t.AddRestrictionRibs(ribs); }), "");
  EXPECT_TRUE(EdgeMarked(t, a.get(), m.get()));
  EXPECT_TRUE(EdgeMarked(t, m.get(), b.get()));
  EXPECT_TRUE(m->FindRRib(*a));
  EXPECT_EQ(CheckTriangulation(t), "");
  // A second rib crossing the first between its ends is refused.
  const PMyPoint a2 = P(2, 2), b2 = P(40, 40), c = P(2, 40), d = P(40, 2);
  // The diagonals meet at (21, 21), where no vertex stands, so unlike at `m` above there is no
  // shared point to cut the second rib at.
  CTriangulation u({a2, b2, c, d, P(30, 10), P(10, 30)});
  ASSERT_TRUE(u.BuildDelone());
  std::deque<PRib> crossing{PRib(new CRib(a2.get(), b2.get(), 0, 255)), PRib(new CRib(c.get(), d.get(), 0, 255))};
  EXPECT_EQ(Message([&] { u.AddRestrictionRibs(crossing); }), "Error! CTriangulation::AddRestrictionRibs: (2)");
}

// A star-shaped polygon on a circle, with random points inside and outside:
// its edges as ribs (inside on the left, 255), then the flood.
TEST(TriangulationRibsTest, PolygonColoursMatchPointInPolygon) {
  std::mt19937 rng(21);
  for (int round = 0; round < 20; ++round) {
    std::vector<PMyPoint> poly;
    const int k = 5 + round % 9;
    for (int i = 0; i < k; ++i) {
      // The jitter stays below 0.3 of a step, so the angles keep increasing and the polygon runs
      // counterclockwise without crossing itself. Radii under 28 around (32, 32) keep it inside
      // the 64 square.
      const double ang = 6.283185307179586 * (i + 0.3 * std::uniform_real_distribution<double>(0, 1)(rng)) / k;
      const double r = std::uniform_real_distribution<double>(8, 28)(rng);
      poly.push_back(P(float(std::round((32 + r * std::cos(ang)) * 4) / 4), float(std::round((32 + r * std::sin(ang)) * 4) / 4)));
    }
    std::vector<PMyPoint> pts = MakePoints(round % 2 ? Shape::kUniform : Shape::kHalfGrid, 150, 64, rng);
    pts.insert(pts.begin(), poly.begin(), poly.end());  // first, so a random point at a vertex's place gives way
    for (const PMyPoint& c : Corners(64)) pts.push_back(c);
    CTriangulation t(pts);
    ASSERT_TRUE(t.BuildDelone());
    std::deque<PRib> ribs;
    for (int i = 0; i < k; ++i) ribs.push_back(PRib(new CRib(poly[size_t(i)].get(), poly[size_t(i + 1) % k].get(), 0, 255)));
    // `ASSERT_TRUE` returns only from the lambda, so a false result is recorded as a failure but
    // leaves the message empty and the round continues.
    const std::string m = Message([&] { ASSERT_TRUE(t.AddRestrictionRibs(ribs)); });
    if (!m.empty()) {
      ADD_FAILURE() << m << " round " << round;
      continue;
    }
    EXPECT_EQ(CheckTriangulation(t), "") << round;
    t.ColorTriangles();
    for (int32_t i = 0; i < t.UsedCount(); ++i) {
      const CTriangle& tr = *t.Triangle(i);
      ASSERT_EQ(tr.colour, CentroidInside(tr, poly) ? 255 : 0) << "round " << round << " triangle " << i;
    }
  }
}

TEST(TriangulationRibsTest, FloodOrderAndConflicts) {
  // One region (no ribs) seeded at its two ends: the 0 pass runs first.
  struct Case {
    uint8_t first, second, expect;
  } cases[] = {{255, 0, 0}, {0, 255, 0}, {255, 121, 255}, {121, 121, 121}};
  for (const Case& cs : cases) {
    CTriangulation t({P(0, 0), P(4, 0), P(8, 0), P(0, 4), P(4, 4), P(8, 4)});
    ASSERT_TRUE(t.BuildDelone());
    // Clearing the colours leaves the two seeds below as the flood's only sources; the six points
    // give four triangles, so the two between must be filled by it.
    for (int32_t i = 0; i < t.UsedCount(); ++i) t.Triangle(i)->colour = kNoColour;
    t.Triangle(0)->colour = cs.first;
    t.Triangle(t.UsedCount() - 1)->colour = cs.second;
    t.ColorTriangles();
    for (int32_t i = 0; i < t.UsedCount(); ++i) EXPECT_EQ(t.Triangle(i)->colour, cs.expect);
  }
  // One triangle told 0 by one rib and 255 by another ends 0.
  const PMyPoint a = P(0, 0), b = P(4, 0), d = P(0, 4);
  CTriangulation t({a, b, d});
  ASSERT_TRUE(t.BuildDelone());
  ASSERT_TRUE(t.SetRestrRibInfo(a.get(), b.get(), 0, 255));  // triangle on the left: 255
  ASSERT_TRUE(t.SetRestrRibInfo(a.get(), d.get(), 0, 255));  // triangle on the right: 0
  EXPECT_EQ(t.Triangle(0)->colour, 0);
}

TEST(TriangulationRibsTest, RibIntersectionAndBreak) {
  const PMyPoint a = P(0, 0), b = P(4, 4), c = P(0, 4), d = P(4, 0), e = P(8, 4);
  PRib ab(new CRib(a.get(), b.get(), 1, 2)), cd(new CRib(c.get(), d.get(), 1, 2)), eb(new CRib(e.get(), b.get(), 1, 2));
  // Ribs sharing an end give back that very point object, not a new one at the same place; a rib
  // against itself gives null.
  EXPECT_EQ(ab->Intersection(*eb).get(), b.get());
  EXPECT_EQ(ab->Intersection(*ab).get(), nullptr);
  const PMyPoint x = ab->Intersection(*cd);
  ASSERT_TRUE(x);
  EXPECT_FLOAT_EQ(x->x, 2);
  EXPECT_FLOAT_EQ(x->y, 2);
  EXPECT_EQ(x->z, -10.0f);
  // `Break` shortens `ab` in place to a-x and returns a new rib x-b with the same right colour.
  // The ends' rib lists must follow: `b` now finds `second` towards `x`, while `a` still finds
  // `ab`.
  PRib second = ab->Break(x.get());
  EXPECT_EQ(ab->p1.get(), x.get());
  EXPECT_EQ(second->p0.get(), x.get());
  EXPECT_EQ(second->p1.get(), b.get());
  EXPECT_EQ(b->FindRRib(*x).get(), second.get());
  EXPECT_EQ(a->FindRRib(*x).get(), ab.get());
  EXPECT_EQ(second->rightColour, 1);
  for (const PRib& r : {ab, cd, eb, second}) r->DetachFromPoints();  // break the point-rib cycles
}

}  // namespace
