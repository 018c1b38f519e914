/*
 * Makes point sets for triangulation tests and checks a finished triangulation without rounding.
 * Orient and InCircle work on coordinates scaled to integers, so their signs are exact, and
 * MakePoints snaps its output to the grid that this scaling needs. CheckTriangulation goes from
 * the triangle table to each triangle's edges and links, then to the points' own lists, and last
 * to totals over the whole mesh. It returns at the first fault, so later steps can rely on what
 * earlier ones established.
 */
#include "engine/tests/TriangulationOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

Fixed Scaled(const CMyPoint& p) {
  const double x = double(p.x) * 256, y = double(p.y) * 256;
  // A coordinate off the grid marks the test as failed but does not stop it; the truncated value
  // is still returned.
  EXPECT_EQ(x, std::floor(x));
  EXPECT_EQ(y, std::floor(y));
  return {int64_t(x), int64_t(y)};
}

i128 Orient(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c) {
  // Twice the signed area in scaled units, positive for counter-clockwise corners and 0 for
  // collinear ones. (0,0), (1,0), (0,1) gives 256 * 256 = 65536.
  const Fixed A = Scaled(a), B = Scaled(b), C = Scaled(c);
  return i128(B.x - A.x) * (C.y - A.y) - i128(B.y - A.y) * (C.x - A.x);
}

i128 InCircle(const CMyPoint& a, const CMyPoint& b, const CMyPoint& c, const CMyPoint& d) {
  // Positive when d lies strictly inside the circle through a, b, c, and 0 when it lies on it,
  // provided a, b, c run counter-clockwise; clockwise corners flip the sign. Before scaling,
  // (1,0), (0,1), (-1,0) with d at the origin gives 2.
  const Fixed A = Scaled(a), B = Scaled(b), C = Scaled(c), D = Scaled(d);
  const i128 adx = A.x - D.x, ady = A.y - D.y, bdx = B.x - D.x, bdy = B.y - D.y, cdx = C.x - D.x, cdy = C.y - D.y;
  return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
         (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::kUniform: return "uniform";
    case Shape::kGrid: return "grid";
    case Shape::kHalfGrid: return "half-grid";
    case Shape::kCircle: return "circle";
    case Shape::kCocircular: return "cocircular";
    case Shape::kCollinearPrefix: return "collinear-prefix";
    case Shape::kDuplicates: return "duplicates";
  }
  return "?";
}

namespace {
// Rounds to the nearest 1/256: 0.3 becomes 77/256 = 0.30078125. A float holds such values exactly
// up to 65536.
float Snap(double v) { return float(std::round(v * 256) / 256); }
}  // namespace

std::vector<PMyPoint> MakePoints(Shape shape, int n, float side, std::mt19937& rng) {
  std::vector<PMyPoint> out;
  std::uniform_real_distribution<double> u(1.0, side - 1.0);
  auto add = [&out](double x, double y) { out.emplace_back(new CMyPoint(Snap(x), Snap(y))); };
  // Points per side of the square grids. The count is rounded down to a square: n = 50 gives k = 7
  // and 49 points.
  const int k = std::max(2, int(std::sqrt(double(n))));
  switch (shape) {
    case Shape::kUniform:
      for (int i = 0; i < n; ++i) add(u(rng), u(rng));
      break;
    case Shape::kGrid:
    case Shape::kHalfGrid: {
      const double off = shape == Shape::kHalfGrid ? 0.5 : 0.0;
      // A whole step keeps the points on integers or halves: side 64 and k = 7 give floor(62 / 7)
      // = 8. The side must be at least k + 2, or the step is 0 and the points coincide.
      const double stepv = std::floor((side - 2) / k);
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) add(1 + off + i * stepv, 1 + off + j * stepv);
      break;
    }
    case Shape::kCircle: {
      const double c = side / 2, r = side / 2 - 1;
      for (int i = 0; i < n; ++i) {
        const double a = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
        add(c + r * std::cos(a), c + r * std::sin(a));
      }
      // The centre comes on top of the n points. Snapping moves the others slightly off the
      // circle, so they are only nearly cocircular.
      add(c, c);
      break;
    }
    case Shape::kCocircular: {
      // Integer points of x^2 + y^2 = 25 and 625: exactly cocircular sets.
      const double c = std::floor(side / 2);
      // n plays no part here. The two circles hold 12 and 20 integer points, and all 32 fit once
      // side is at least 52.
      for (int r2 : {25, 625})
        for (int x = -25; x <= 25; ++x)
          for (int y = -25; y <= 25; ++y)
            if (x * x + y * y == r2 && c + x >= 1 && c + x <= side - 1 && c + y >= 1 && c + y <= side - 1)
              add(c + x, c + y);
      break;
    }
    case Shape::kCollinearPrefix: {
      // The sweep meets many points on one vertical line first.
      for (int i = 0; i < n / 2; ++i) add(1, 1 + i * (side - 2) / (n / 2));
      for (int i = n / 2; i < n; ++i) add(u(rng), u(rng));
      break;
    }
    case Shape::kDuplicates:
      // Points come in pairs, so an odd n yields n - 1. Whole coordinates also let separate pairs
      // fall on the same place.
      for (int i = 0; i < n / 2; ++i) {
        add(std::floor(u(rng)), std::floor(u(rng)));
        out.emplace_back(new CMyPoint(out.back()->x, out.back()->y, 5.0f));  // same place, other z
      }
      break;
  }
  // Shuffling keeps the order of the points from following the way the shape was generated.
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

std::vector<PMyPoint> Corners(float side) {
  return {PMyPoint(new CMyPoint(0, 0)), PMyPoint(new CMyPoint(side, 0)), PMyPoint(new CMyPoint(side, side)),
          PMyPoint(new CMyPoint(0, side))};
}

namespace {

// Doubled area of the convex hull and the number of points on its boundary.
void Hull(const std::vector<CMyPoint*>& pts, i128& area2, size_t& onBoundary) {
  std::vector<CMyPoint*> p = pts;
  // Works on a copy sorted by x, then y, the order the two chain passes below need.
  std::sort(p.begin(), p.end(), [](CMyPoint* a, CMyPoint* b) { return a->x != b->x ? a->x < b->x : a->y < b->y; });
  std::vector<CMyPoint*> h(2 * p.size() + 1);
  size_t k = 0;
  // Builds the lower chain. A point that does not make a strict left turn is popped, so points in
  // the middle of a straight side drop out and h keeps only corners.
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Orient(*h[k - 2], *h[k - 1], *p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // Walks back for the upper chain. The bound t stops it from popping the finished lower chain.
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Orient(*h[k - 2], *h[k - 1], *p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The walk ends on the starting point again, so the repeated last entry is cut.
  h.resize(k - 1);
  area2 = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    const Fixed a = Scaled(*h[i]), b = Scaled(*h[(i + 1) % h.size()]);
    area2 += i128(a.x) * b.y - i128(b.x) * a.y;
  }
  onBoundary = 0;
  // Counts all points on the outline, not only the corners in h: a square with one extra point on
  // a side gives 5. The break keeps a corner, which lies on two edges, from counting twice.
  for (CMyPoint* q : p)
    for (size_t i = 0; i < h.size(); ++i) {
      const CMyPoint &a = *h[i], &b = *h[(i + 1) % h.size()];
      if (Orient(a, b, *q) == 0 && std::min(a.x, b.x) <= q->x && q->x <= std::max(a.x, b.x) &&
          std::min(a.y, b.y) <= q->y && q->y <= std::max(a.y, b.y)) {
        ++onBoundary;
        break;
      }
    }
}

std::string Str(i128 v) {
  std::string s;
  const bool neg = v < 0;
  if (neg) v = -v;
  // The digits are taken from the low end and put in front; do-while makes 0 print as "0".
  do {
    s.insert(s.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  return neg ? "-" + s : s;
}

}  // namespace

std::string CheckTriangulation(const CTriangulation& t, const CheckOptions& o) {
  std::ostringstream err;
  std::vector<CMyPoint*> pts;
  for (const PMyPoint& p : t.Points())
    if (!p->Has(kPtDeleted)) pts.push_back(p.get());
  std::set<const CTriangle*> used;
  size_t listed = 0;
  for (int32_t i = 0; i < t.UsedCount(); ++i) used.insert(t.Triangle(i));
  // The set merges repeated entries, so a smaller size reveals a duplicate.
  if (used.size() != size_t(t.UsedCount())) return "a triangle is listed twice in the table";
  i128 area2 = 0;
  size_t border = 0;
  for (const CTriangle* tr : used) {
    for (const PMyPoint& v : tr->v)
      if (!v) return "a triangle lacks a corner";
    const i128 o2 = Orient(*tr->v[0], *tr->v[1], *tr->v[2]);
    if (o2 <= 0) return "a triangle is not counter-clockwise with an area";
    area2 += o2;
    // Edge i lies opposite corner i: it runs from corner i + 1 to i + 2, its neighbour is n[i],
    // and its mark is stored under its first corner, r[i + 1]. For i = 0 that is corners 1 and 2,
    // n[0] and r[1].
    for (int i = 0; i < 3; ++i) {
      const CMyPoint* a = tr->v[(i + 1) % 3].get();
      const CMyPoint* b = tr->v[(i + 2) % 3].get();
      const CTriangle* u = tr->n[i];
      if (std::count(a->triangles.begin(), a->triangles.end(), tr) != 1) return "a corner does not list its triangle once";
      if (!u) {
        ++border;
        continue;
      }
      if (!used.count(u)) return "a neighbour is not in use";
      int j = 0;
      // On success j is the edge's first corner in u, so r[j] is its mark there and v[(j + 2) % 3]
      // the corner facing it.
      if (!u->HasRib(a, b, &j)) return "neighbours do not share the edge";
      if (const_cast<CTriangle*>(u)->Across(j) != tr) return "a neighbour link is one-sided";
      if (u->r[j] != tr->r[(i + 1) % 3]) return "a rib mark is set on one side only";
      // Marked edges are exempt from the circle test. Four cocircular points give 0, so either
      // diagonal passes.
      if (o.delaunay && !tr->r[(i + 1) % 3]) {
        const CMyPoint* far = u->v[(j + 2) % 3].get();
        if (InCircle(*tr->v[0], *tr->v[1], *tr->v[2], *far) > 0) return "an unmarked edge fails the empty circle";
      }
    }
  }
  for (CMyPoint* p : pts) {
    listed += p->triangles.size();
    for (const CTriangle* tr : p->triangles)
      if (!used.count(tr) || !tr->HasCorner(p)) return "a point lists a triangle it is not a corner of";
  }
  // Each triangle should appear in the lists of its three corners and nowhere else.
  if (listed != 3 * used.size()) return "point lists and corners disagree";
  i128 hullArea = 0;
  size_t onBoundary = 0;
  Hull(pts, hullArea, onBoundary);
  // Without a given area the mesh must fill the hull; a larger or smaller sum points to overlaps
  // or gaps.
  const i128 expectArea = o.area2 >= 0 ? o.area2 : hullArea;
  if (area2 != expectArea) return "areas sum to " + Str(area2) + ", expected " + Str(expectArea);
  if (o.area2 < 0) {
    if (border != onBoundary) return "border edges " + std::to_string(border) + " vs hull points " + std::to_string(onBoundary);
    // Euler's formula for n points with h on the outline: a square with its centre has n = 5, h =
    // 4 and 2 * 5 - 4 - 2 = 4 triangles. This holds only for a mesh filling the hull, so it is
    // skipped when an area was given.
    if (used.size() != 2 * pts.size() - onBoundary - 2) return "triangle count is not 2n - h - 2";
  }
  // The loops below grow with the fourth power of n; 30 points already make 27405 groups of four.
  if (o.bruteForce && pts.size() <= 30) {
    const size_t n = pts.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        for (size_t c = b + 1; c < n; ++c)
          for (size_t d = c + 1; d < n; ++d)
            if (Orient(*pts[a], *pts[b], *pts[c]) != 0 && InCircle(*pts[a], *pts[b], *pts[c], *pts[d]) == 0)
              return "";  // four points on a circle: the Delaunay triangulation is not unique
    // Sets of corner pointers compare equal whatever corner each triangle starts from.
    std::set<std::set<const CMyPoint*>> expect, got;
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        for (size_t c = b + 1; c < n; ++c) {
          CMyPoint *A = pts[a], *B = pts[b], *C = pts[c];
          const i128 ori = Orient(*A, *B, *C);
          if (ori == 0) continue;
          // InCircle's sign is only meaningful for counter-clockwise corners, so a clockwise
          // triple is turned round first.
          if (ori < 0) std::swap(B, C);
          bool empty = true;
          for (size_t d = 0; d < n && empty; ++d)
            if (d != a && d != b && d != c && InCircle(*A, *B, *C, *pts[d]) > 0) empty = false;
          if (empty) expect.insert({A, B, C});
        }
    for (const CTriangle* tr : used) got.insert({tr->v[0].get(), tr->v[1].get(), tr->v[2].get()});
    if (got != expect) return "triangles differ from the brute-force Delaunay set";
  }
  (void)err;
  return "";
}
