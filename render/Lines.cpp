// Draw mode 1 and the shaded line rasteriser shared with the wire mode.
#include "render/Lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/DrawModes.h"
#include "render/EdgeAA.h"
#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

using tsl::TruncI;

namespace {

inline bool LineCoordOk(float v) { return v >= -kMaxLineCoord && v <= kMaxLineCoord; }  // false for NaN

// A Bresenham walk with a band of 2W pixels across the major axis and square
// caps of 2W x 2W at both ends (final quality), or one pixel a step
// (preview). shade(px, py, rgb) returns the opacity; every visit is shaded
// and blended, without a depth test: the z-buffer is never touched.
template <typename Shade>
void WireSegment(float x0, float y0, float x1, float y1, float w, uint8_t* dest, Shade&& shade) {
  if (!LineCoordOk(x0) || !LineCoordOk(y0) || !LineCoordOk(x1) || !LineCoordOk(y1)) return;
  const int dx = TruncI(x1 - x0), dy = TruncI(y1 - y0);
  if (dx == 0 && dy == 0) return;  // shorter than a pixel along both axes
  const EdgeLine line = CalcNorm(x0, y0, x1, y1);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool yMajor = std::abs(dx) < std::abs(dy);
  const long long major = std::max(std::abs(dx), std::abs(dy)), minor = std::min(std::abs(dx), std::abs(dy));
  const int W = std::min(std::max(TruncI(double(w) + 2.5), 0), kMaxLineBand);
  const int xs = TruncI(x0), ys = TruncI(y0);
  const bool q = _Quality == 1;
  float rgb[3] = {float(MAXVAL), 0, 0};  // kept from pixel to pixel of the segment

  auto visit = [&](int px, int py) {
    if (!InsideTarget(px, py)) return;  // the writer would drop it
    const float opacity = shade(px, py, rgb);
    const float k = q ? LineCoverage(line, float(px), float(py), w) : 1.0f;
    if (k > 0) SetGetPixelRastr(dest, rgb[0], rgb[1], rgb[2], px, py, opacity * k);
  };
  // A 2W x 2W square at (cx, cy), rows and columns from c - s W towards c + s W (excluded).
  auto square = [&](int cx, int cy, int tx, int ty) {
    for (int j = 0; j < 2 * W; ++j)
      for (int i = 0; i < 2 * W; ++i) visit(cx - tx * W + tx * i, cy - ty * W + ty * j);
  };
  if (q) square(xs, ys, sx, sy);

  // Minor moves before step i: floor((2 minor i + major) / (2 major)), the
  // closed form of the error-term walk, so the walk can start where it
  // first reaches the target.
  auto minorMoves = [&](long long i) { return (2 * minor * i + major) / (2 * major); };
  const int sMajor = yMajor ? sy : sx, sMinor = yMajor ? sx : sy;
  const long long aStart = yMajor ? ys : xs, bStart = yMajor ? xs : ys;
  // Steps i in 0..major with the major coordinate aStart + sMajor i inside lo..hi (columns,
  // or the rows this thread draws).
  const long long lo = yMajor ? DrawTop() : 0, hi = (yMajor ? DrawBottom() : Zwidth) - 1;
  long long iLo = sMajor > 0 ? lo - aStart : aStart - hi, iHi = sMajor > 0 ? hi - aStart : aStart - lo;
  iLo = std::max(iLo, 0LL), iHi = std::min(iHi, major);
  if (iLo <= iHi) {
    long long m = minorMoves(iLo);
    long long e = 2 * minor - major + 2 * minor * iLo - 2 * major * m;
    long long a = aStart + sMajor * iLo, b = bStart + sMinor * m;
    for (long long i = iLo; i <= iHi; ++i) {
      const int px = int(yMajor ? b : a), py = int(yMajor ? a : b);
      if (!q)
        visit(px, py);
      else if (yMajor)
        for (int k = 0; k < 2 * W; ++k) visit(px - sx * W + sx * k, py);
      else
        for (int k = 0; k < 2 * W; ++k) visit(px, py - sy * W + sy * k);
      while (e >= 0) b += sMinor, e -= 2 * major;
      a += sMajor, e += 2 * minor;
    }
  }
  if (q) {  // the end cap, one step beyond the last pixel
    const long long a = aStart + sMajor * (major + 1), b = bStart + sMinor * minorMoves(major + 1);
    const int ex = int(yMajor ? b : a), ey = int(yMajor ? a : b);
    square(ex, ey, -sx, -sy);
  }
}

}  // namespace

void LineWireRastr(float x0, float x1, float y0, float y1, float w, const RenderScene& s, __Triangle3ds* triangle,
                   float nx, float ny, float nz, float d) {
  WireSegment(x0, y0, x1, y1, w, s.dest, [&](int px, int py, float rgb[3]) {
    __Point n{-nx, -ny, -nz};
    return RenderOnePixel(s.offX, s.offY, s.dest, s.src, float(px) - s.offX, float(py) - s.offY, 0, triangle,
                          s.materials, s.materialCount, rgb[0], rgb[1], rgb[2], &n, 0, 0, 0, s.textures,
                          s.lightCount, s.lights, nullptr, s.glass, nx, ny, nz, d);
  });
}

void LineWireRastrColor(float red, float green, float blue, float x0, float y0, float x1, float y1, float w,
                        uint8_t* dest) {
  WireSegment(x0, y0, x1, y1, w, dest, [&](int, int, float rgb[3]) {
    rgb[0] = red, rgb[1] = green, rgb[2] = blue;
    return 1.0f;
  });
}

namespace {
// The triangle's vertices in image coordinates, or false.
bool OffsetVertices(const RenderScene& s, const __Triangle3ds& t, __Point3ds v[3]) {
  const __Point3ds* p[3];
  if (!s.TryVertices(t, p[0], p[1], p[2])) return false;
  for (int k = 0; k < 3; ++k) v[k] = *p[k], v[k].x += s.offX, v[k].y += s.offY;
  return true;
}
}  // namespace

void DrawLineOneTr(const RenderScene& s, __Triangle3ds* triangle) {
  __Point3ds v[3];
  if (!OffsetVertices(s, *triangle, v)) return;
  float a, b, c, d;
  FacePlane(v, a, b, c, d);
  for (int k = 0; k < 3; ++k) {
    const __Point3ds &p = v[k], &q = v[(k + 1) % 3];
    LineWireRastr(p.x, q.x, p.y, q.y, _WireSize, s, triangle, a, b, c, d);
  }
}

void DrawLineColorOneTr(const RenderScene& s, const __Triangle3ds& triangle, float w, float red, float green,
                        float blue) {
  __Point3ds v[3];
  if (!OffsetVertices(s, triangle, v)) return;
  for (int k = 0; k < 3; ++k) {
    const __Point3ds &p = v[k], &q = v[(k + 1) % 3];
    LineWireRastrColor(red, green, blue, p.x, p.y, q.x, q.y, w, s.dest);
  }
}

void DrawScenesLine(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* t = &s.triangles[i];
    const __Point3ds* p[3];
    if (!s.TryVertices(*t, p[0], p[1], p[2])) continue;
    if (LineSelected(FacingValue(*p[0], *p[1], *p[2]))) DrawLineOneTr(s, t);
  }
}

void __DrawScenesLineColor(float w, int32_t red, int32_t green, int32_t blue, const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    const __Triangle3ds& t = s.triangles[i];
    const __Point3ds* p[3];
    if (!s.TryVertices(t, p[0], p[1], p[2])) continue;
    if (FacingValue(*p[0], *p[1], *p[2]) >= 0 || _DubleSide != 0)
      DrawLineColorOneTr(s, t, w, float(red), float(green), float(blue));
  }
}
