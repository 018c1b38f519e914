/*
 * Each round cuts off the first corner that passes the ear test and scans again from index 0, so n
 * corners yield n - 2 triangles.
 */
#include "engine/PolygonEars.h"

#include "engine/Triangulation.h"

namespace {
bool IsEar(const std::vector<CMyPoint*>& poly, size_t i) {
  const size_t n = poly.size();
  const CMyPoint* x = poly[(i + n - 1) % n];
  const CMyPoint* y = poly[i];
  const CMyPoint* z = poly[(i + 1) % n];
  if (ConvexTest(*x, *y, *z) <= 0) return false;
  for (const CMyPoint* w : poly) {
    if (w == x || w == y || w == z) continue;
    if (ConvexTest(*x, *y, *w) >= 0 && ConvexTest(*y, *z, *w) >= 0 && ConvexTest(*z, *x, *w) >= 0) return false;
  }
  return true;
}
}  // namespace

bool ClipEars(std::vector<CMyPoint*> poly, std::vector<EarTriangle>& out) {
  out.clear();
  while (poly.size() > 3) {
    size_t i = 0;
    while (i < poly.size() && !IsEar(poly, i)) ++i;
    if (i == poly.size()) return false;
    const size_t n = poly.size();
    out.push_back({poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n]});
    poly.erase(poly.begin() + ptrdiff_t(i));
  }
  // The last three corners never went through the ear test together, so their turn is checked
  // here; a polygon given with fewer than three also fails.
  if (poly.size() < 3 || ConvexTest(*poly[0], *poly[1], *poly[2]) <= 0) return false;
  out.push_back({poly[0], poly[1], poly[2]});
  return true;
}
