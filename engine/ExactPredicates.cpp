#include "engine/ExactPredicates.h"

#include <cmath>
#include <limits>
#include <vector>

// Built with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add in
// the filters below would void the error bounds.

namespace {

using Expansion = std::vector<double>;

constexpr double kEps = std::numeric_limits<double>::epsilon() / 2;  // 2^-53
// Shewchuk, "Adaptive precision floating-point arithmetic and fast robust
// geometric predicates" (1997): bounds A of orient2d and incircle.
constexpr double kOrientBound = (3.0 + 16.0 * kEps) * kEps;
constexpr double kInCircleBound = (10.0 + 96.0 * kEps) * kEps;

// a + b = s + e exactly (round to nearest).
void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a, av = s - bv;
  e = (a - av) + (b - bv);
}

// Adds b to a nonoverlapping expansion kept in increasing magnitude, dropping
// zeros; the result is again nonoverlapping.
void Grow(Expansion& e, double b) {
  Expansion h;
  h.reserve(e.size() + 1);
  double q = b;
  for (double x : e) {
    double s, err;
    TwoSum(q, x, s, err);
    if (err != 0) h.push_back(err);
    q = s;
  }
  if (q != 0) h.push_back(q);
  e.swap(h);
}

Expansion Sum(const Expansion& a, const Expansion& b) {
  Expansion r = a;
  for (double x : b) Grow(r, x);
  return r;
}

Expansion Product(const Expansion& a, const Expansion& b) {
  Expansion r;
  for (double x : a)
    for (double y : b) {
      const double p = x * y;
      Grow(r, p);
      Grow(r, std::fma(x, y, -p));  // the product's rounding error, exactly
    }
  return r;
}

Expansion Difference(double a, double b) {
  Expansion r;
  Grow(r, a);
  Grow(r, -b);
  return r;
}

Expansion Negated(Expansion a) {
  for (double& x : a) x = -x;
  return a;
}

// The largest component decides the sign of a nonoverlapping expansion.
int Sign(const Expansion& e) { return e.empty() ? 0 : (e.back() > 0 ? 1 : -1); }

int SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

int Orient2DSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (bx - ax) * (cy - ay), right = (by - ay) * (cx - ax);
  const double det = left - right;
  const double bound = kOrientBound * (std::fabs(left) + std::fabs(right));
  if (std::fabs(det) > bound) return SignOf(det);
  // Float inputs keep every partial product far from double under- and
  // overflow, so the exact sum below is exact.
  const Expansion l = Product(Difference(bx, ax), Difference(cy, ay));
  const Expansion r = Product(Difference(by, ay), Difference(cx, ax));
  return Sign(Sum(l, Negated(r)));
}

int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy, cdx = cx - dx, cdy = cy - dy;
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy, alift = adx * adx + ady * ady;
  const double cdxady = cdx * ady, adxcdy = adx * cdy, blift = bdx * bdx + bdy * bdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady, clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  if (std::isfinite(permanent) && std::fabs(det) > kInCircleBound * permanent) return SignOf(det);
  const Expansion eadx = Difference(ax, dx), eady = Difference(ay, dy);
  const Expansion ebdx = Difference(bx, dx), ebdy = Difference(by, dy);
  const Expansion ecdx = Difference(cx, dx), ecdy = Difference(cy, dy);
  auto lift = [](const Expansion& x, const Expansion& y) { return Sum(Product(x, x), Product(y, y)); };
  auto cross = [](const Expansion& x1, const Expansion& y1, const Expansion& x2, const Expansion& y2) {
    return Sum(Product(x1, y2), Negated(Product(x2, y1)));
  };
  const Expansion ta = Product(lift(eadx, eady), cross(ebdx, ebdy, ecdx, ecdy));
  const Expansion tb = Product(lift(ebdx, ebdy), cross(ecdx, ecdy, eadx, eady));
  const Expansion tc = Product(lift(ecdx, ecdy), cross(eadx, eady, ebdx, ebdy));
  return Sign(Sum(Sum(ta, tb), tc));
}
