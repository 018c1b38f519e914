#include "render/DepthTiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The tile rows' lane vectors never cross a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

thread_local TESSERLACE_TLS DepthTiles depthTiles;
bool gDropHidden = true;

void DepthTiles::Arm() {
  armed_ = ZBuff != nullptr && gDropHidden;
  if (!armed_) return;
  z_ = ZBuff, width_ = Zwidth, top_ = DrawTop(), bottom_ = DrawBottom();
  if (width_ <= 0 || bottom_ <= top_) {
    armed_ = false;
    return;
  }
  cols_ = (width_ + 7) >> kShift;
  const size_t n = size_t(cols_) * size_t((bottom_ - top_ + 7) >> kShift);
  least_.assign(n, -std::numeric_limits<float>::infinity());
  stale_.assign(n, 1);
  misses_ = 0;
}

bool DepthTiles::Clip(const PixelRect& r, int& tx0, int& ty0, int& tx1, int& ty1) const {
  // Another band's rows or another z-buffer: nothing known.
  if (!armed_ || z_ != ZBuff || width_ != Zwidth || top_ != DrawTop() || bottom_ != DrawBottom()) return false;
  const int xa = std::max(r.xa, 0), xb = std::min(r.xb, width_ - 1);
  const int ya = std::max(r.ya, top_), yb = std::min(r.yb, bottom_ - 1);
  if (xa > xb || ya > yb) return false;
  tx0 = xa >> kShift, tx1 = xb >> kShift, ty0 = (ya - top_) >> kShift, ty1 = (yb - top_) >> kShift;
  return true;
}

float DepthTiles::Least(int tx, int ty) const {
  const int x0 = tx << kShift, x1 = std::min(x0 + 8, width_);
  const int y0 = top_ + (ty << kShift), y1 = std::min(y0 + 8, bottom_);
  constexpr float kFar = std::numeric_limits<float>::infinity();
  float least = kFar;
  if (x1 - x0 == 8) {  // a whole row of the tile in one vector
    typedef float V8 __attribute__((vector_size(32)));
    V8 lanes = V8{} + kFar;
    for (int y = y0; y < y1; ++y) {
      V8 v;
      std::memcpy(&v, z_ + size_t(y) * size_t(width_) + size_t(x0), sizeof v);
      lanes = v < lanes ? v : lanes;  // a NaN is passed over
    }
    for (int i = 0; i < 8; ++i) least = lanes[i] < least ? lanes[i] : least;
    return least;
  }
  for (int y = y0; y < y1; ++y) {
    const float* row = z_ + size_t(y) * size_t(width_);
    for (int x = x0; x < x1; ++x) least = row[x] < least ? row[x] : least;
  }
  return least;
}

bool DepthTiles::Behind(const PixelRect& r, double zMax) const {
  const int xa = std::max(r.xa, 0), xb = std::min(r.xb, width_ - 1);
  const int ya = std::max(r.ya, top_), yb = std::min(r.yb, bottom_ - 1);
  for (int y = ya; y <= yb; ++y) {
    const float* row = z_ + size_t(y) * size_t(width_);
    bool nearer = false;
    for (int x = xa; x <= xb; ++x) nearer |= double(row[x]) < zMax;  // a NaN hides
    if (nearer) return false;
  }
  return true;
}

bool DepthTiles::Found() {
  ++hidden_;
  misses_ = 0;
  return true;
}

bool DepthTiles::Hides(const PixelRect& r, double zMax) {
  int tx0, ty0, tx1, ty1;
  if (!(zMax == zMax) || !Clip(r, tx0, ty0, tx1, ty1)) return false;
  ++misses_;  // until found hidden
  // The tiles known first: a visible triangle mostly fails on one of them,
  // before any stale tile is worked out. Where a tile fails, r's own depths
  // decide (the tile's least may lie outside r).
  bool anyStale = false;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      const size_t i = size_t(ty) * size_t(cols_) + size_t(tx);
      if (zMax <= double(least_[i])) continue;
      if (!stale_[i]) return Behind(r, zMax) && Found();
      anyStale = true;
    }
  for (int ty = ty0; anyStale && ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      const size_t i = size_t(ty) * size_t(cols_) + size_t(tx);
      if (zMax <= double(least_[i])) continue;
      least_[i] = Least(tx, ty), stale_[i] = 0;
      if (!(zMax <= double(least_[i]))) return Behind(r, zMax) && Found();
    }
  return Found();
}

void DepthTiles::Touched(const PixelRect& r) {
  int tx0, ty0, tx1, ty1;
  if (!Clip(r, tx0, ty0, tx1, ty1)) return;
  for (int ty = ty0; ty <= ty1; ++ty)
    std::fill_n(stale_.begin() + std::ptrdiff_t(size_t(ty) * size_t(cols_) + size_t(tx0)), tx1 - tx0 + 1, uint8_t(1));
}

namespace {
// With pure shading a pixel that fails the depth test is only shaded (or
// written) when it is covered, within a pixel of an edge, or in a row's
// interior span, which ends at a crossing of a side's line with a row
// between the vertices. The box of both, with a pixel to spare for the
// rounding; false where coordinates are too far out for that to hold.
bool CoveredReachBox(const LocalTriangle& t, float& x0, float& y0, float& x1, float& y1) {
  if (Zwidth > kNearLine || Zheight > kNearLine) return false;
  double minX = t.v[0].x, maxX = minX, minY = t.v[0].y, maxY = minY;
  for (const __Point3ds& p : t.v) {
    if (!(std::fabs(p.x) <= kNearLine && std::fabs(p.y) <= kNearLine)) return false;
    minX = std::min(minX, double(p.x)), maxX = std::max(maxX, double(p.x));
    minY = std::min(minY, double(p.y)), maxY = std::max(maxY, double(p.y));
  }
  double right = maxX;
  for (const __Rebro& e : t.e) {
    const __Point3ds &f = t.v[e.from], &to = t.v[e.to];
    if (!(std::fabs(to.y - f.y) >= 1)) continue;  // its crossing is an end's x
    for (const double y : {minY, maxY}) right = std::max(right, f.x + (y - f.y) * (to.x - f.x) / (to.y - f.y));
  }
  x0 = float(minX - 2), x1 = float(right + 2), y0 = float(minY - 2), y1 = float(maxY + 2);
  return true;
}
}  // namespace

bool FillReachRect(const LocalTriangle& t, bool pureShading, PixelRect& r) {
  float x0, y0, x1, y1;
  if (!pureShading || !CoveredReachBox(t, x0, y0, x1, y1)) FillReachBox(t, x0, y0, x1, y1);
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
  // Every visited column is the floor of a value in [x0, x1], and so every row.
  const float w = float(Zwidth), top = float(DrawTop()), bottom = float(DrawBottom());
  r.xa = int(std::floor(std::max(x0, -1.0f))), r.xb = int(std::floor(std::min(x1, w)));
  r.ya = int(std::floor(std::max(y0, top - 1))), r.yb = int(std::floor(std::min(y1, bottom)));
  r.xa = std::max(r.xa, 0), r.xb = std::min(r.xb, Zwidth - 1);
  r.ya = std::max(r.ya, DrawTop()), r.yb = std::min(r.yb, DrawBottom() - 1);
  return r.xa <= r.xb && r.ya <= r.yb;
}

double MaxFillDepth(const LocalTriangle& t, const PixelRect& r) {
  const double a = t.a, b = t.b, c = t.c, d = t.d;
  if (!(c <= -0.01 || c >= 0.01)) return t.v[0].z;  // RowDepth's flat case
  // -(a x + b y + d) / c is linear: its greatest value is at a corner.
  double most = -std::numeric_limits<double>::infinity();
  for (const int x : {r.xa, r.xb})
    for (const int y : {r.ya, r.yb}) most = std::max(most, -(a * x + b * y + d) / c);
  // The float sums round three times and the division once, each by at most
  // half an ulp (or less, fused): twice that is ample.
  const double u = std::ldexp(1.0, -24);
  const double X = std::max(std::abs(double(r.xa)), std::abs(double(r.xb)));
  const double Y = std::max(std::abs(double(r.ya)), std::abs(double(r.yb)));
  const double sums = std::abs(a) * X + std::abs(b) * Y + std::abs(d);
  const double slack = 8 * u * sums / std::abs(c) + 4 * u * std::abs(most) + 1e-37;
  return std::isfinite(most) && std::isfinite(slack) ? most + slack : std::numeric_limits<double>::quiet_NaN();
}
