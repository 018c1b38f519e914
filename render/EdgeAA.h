// Edge anti-aliasing and the border layer: the coverage of an edge-band
// pixel, and the per-triangle clear and merge that keeps the shared edge of
// two triangles of one surface free of seams.
#ifndef TESSERLACE_RENDER_EDGEAA_H
#define TESSERLACE_RENDER_EDGEAA_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include "render/Numeric.h"
#include "render/Scene.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

// Band width the fills pass.
constexpr float kBandWidth = 1.0f;

// The foot of the perpendicular from (x, y) to the line of L.
inline void FootOnLine(const EdgeLine& L, float x, float y, float& fx, float& fy) {
  const float t = (L.alpha * x + L.beta * y + L.gamma) / L.Z;
  float sx = L.alpha * t, sy = L.beta * t;
  if (std::fabs(sx) < 0.0001f) sx = 0;
  if (std::fabs(sy) < 0.0001f) sy = 0;
  fx = x - sx, fy = y - sy;
}
// Whether the foot (fx, fy) lies off the segment of L. On an axis where the
// segment's box is thinner than 0.0001 only the other axis decides.
inline bool checkKonchik(const EdgeLine& L, float fx, float fy) {
  const bool onX = L.thinX || (fx >= L.xMin && fx <= L.xMax), onY = L.thinY || (fy >= L.yMin && fy <= L.yMax);
  return !(onX && onY);
}
// Coverage w - distance, 0 when not above 0 and at most 1.
inline float CoverageOf(float k) {
  if (!(k > 0)) return 0;
  return std::min(1.0f, k);
}
// Coverage of (x, y) from the segment's end nearer to the foot (the second on a tie).
inline float EndCoverage(const EdgeLine& L, float x, float y, float fx, float fy, float w) {
  const float d0 = std::fabs(fx - L.x0) + std::fabs(fy - L.y0);
  const float d1 = std::fabs(fx - L.x1) + std::fabs(fy - L.y1);
  const float ex = d0 < d1 ? L.x0 : L.x1, ey = d0 < d1 ? L.y0 : L.y1;
  return CoverageOf(w - std::sqrt((x - ex) * (x - ex) + (y - ey) * (y - ey)));
}
// Coverage of (x, y) from the line itself (its foot on the segment).
inline float LineBandCoverage(const EdgeLine& L, float x, float y, float w, bool symmetric) {
  float s = (L.alpha * x + L.beta * y + L.gamma) / L.rootZ;
  if (symmetric)
    s = std::fabs(s);
  else if (s < 0)
    s = s > -0.5f ? 0 : w;  // well inside is the interior's job
  return CoverageOf(w - s);
}

// Coverage (0..1, before the opacity) of image pixel (x, y) against the edge
// segment of line L (band width w); 0 means the pixel is not drawn. A filled
// triangle's edge covers its inside fully; a line (symmetric) covers both
// sides alike. (Inline: it runs for every band pixel.)
inline float BandCoverage(const EdgeLine& L, float x, float y, float w, bool symmetric) {
  if (L.Z <= 0.01f) return 0;  // an edge shorter than 0.1 pixel
  float fx, fy;
  FootOnLine(L, x, y, fx, fy);
  return checkKonchik(L, fx, fy) ? EndCoverage(L, x, y, fx, fy, w) : LineBandCoverage(L, x, y, w, symmetric);
}
// Whether BandCoverage(L, x, y, w, ...) is surely 0 (w at most 1), for a
// pixel (x, y) within kNearLine of the origin: it lies at least 1.5 pixels
// off the line on its positive side, so further than w from the segment and
// from both its ends. With the line's ends near too, the rounding of either
// way of measuring stays below a tenth of a pixel. Costs no division.
inline bool FarOffBand(const EdgeLine& L, float x, float y) {
  const float q = L.alpha * x + L.beta * y + L.gamma;  // BandCoverage's own numerator, worked out once
  return L.near & (q >= 1.5f * L.rootZ);
}

// Pixels x0 .. x0 + n - 1 of row y, whose coverage goes to out (with room
// for n rounded up to the lanes), and for n <= 64 bit i of covered to pixel
// x0 + i: whether its coverage is above 0.
struct CoverSpan {
  int x0, n, y;
  float* out;
  uint64_t covered;
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the lane vectors never cross a call boundary of another unit
namespace edge_lanes {
typedef float V4 __attribute__((vector_size(16)));
typedef float V8 __attribute__((vector_size(32)));
typedef int32_t M4 __attribute__((vector_size(16)));
typedef int32_t M8 __attribute__((vector_size(32)));
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
  using V = V4;
  using M = M4;
};
template <>
struct Lanes<8> {
  using V = V8;
  using M = M8;
};
#ifdef __SSE__
// The square roots and the sign bits of the lanes four at a time, the halves
// of eight lanes taken apart and put together in registers: through memory,
// the whole vector's load after the stores of its halves waits for them to
// reach the cache.
[[gnu::always_inline]] inline void Sqrt(V4& v) { v = _mm_sqrt_ps(v); }
[[gnu::always_inline]] inline void Sqrt(V8& v) {
  const V4 lo = _mm_sqrt_ps(__builtin_shufflevector(v, v, 0, 1, 2, 3));
  const V4 hi = _mm_sqrt_ps(__builtin_shufflevector(v, v, 4, 5, 6, 7));
  v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline uint64_t SignBits(const M4& m) { return uint64_t(_mm_movemask_ps(V4(m))); }
[[gnu::always_inline]] inline uint64_t SignBits(const M8& m) {
  const M4 lo = __builtin_shufflevector(m, m, 0, 1, 2, 3), hi = __builtin_shufflevector(m, m, 4, 5, 6, 7);
  return SignBits(lo) | SignBits(hi) << 4;
}
#endif
}  // namespace edge_lanes
// The coverage a fill's band pixel takes, BandCoverage or 0 where farOff and
// FarOffBand hold, of the pixels of spans[0 .. count) of one edge line, N
// pixels at a time: each lane does the single pixel's operations in their
// order (no fused multiply-add), so the values are the same; what
// BandCoverage chooses with branches is chosen lane by lane. (For the fills'
// own instruction sets: see Phong2.cpp.)
template <int N>
[[gnu::always_inline]] inline void BandCoverageLanes(const EdgeLine& L, CoverSpan* spans, int count, bool farOff,
                                                     bool symmetric) {
  using V = typename edge_lanes::Lanes<N>::V;
  using M = typename edge_lanes::Lanes<N>::M;
  const M magnitude = M{} + 0x7fffffff;  // std::fabs clears the sign bit
  if (L.Z <= 0.01f) {  // an edge shorter than 0.1 pixel
    for (int j = 0; j < count; ++j) {
      for (int i = 0; i < spans[j].n; ++i) spans[j].out[i] = 0;
      spans[j].covered = 0;
    }
    return;
  }
  const float w = kBandWidth;
  const bool far = farOff && L.near;
  const float farQ = 1.5f * L.rootZ;
  const M all = M{} - 1, thinX = L.thinX ? all : M{}, thinY = L.thinY ? all : M{};
  const V zero{}, one = zero + 1.0f, wide = zero + w, ex0 = zero + L.x0, ex1 = zero + L.x1, ey0 = zero + L.y0,
          ey1 = zero + L.y1;
  M steps;
  for (int i = 0; i < N; ++i) steps[i] = i;
  for (int j = 0; j < count; ++j) {
    const int x0 = spans[j].x0;
    const float fy = float(spans[j].y), by = L.beta * fy;
    float* const out = spans[j].out;
    uint64_t covered = 0;
    for (int i = 0; i < spans[j].n; i += N) {
      const V x = __builtin_convertvector(x0 + i + steps, V);  // as float(x) converts each column
      const V q = L.alpha * x + by + L.gamma;
      const V t = q / L.Z;
      V sx = L.alpha * t, sy = L.beta * t;
      sx = V(M(sx) & magnitude) < 0.0001f ? zero : sx;
      sy = V(M(sy) & magnitude) < 0.0001f ? zero : sy;
      const V fx = x - sx, fyl = fy - sy;
      const M onX = thinX | ((fx >= L.xMin) & (fx <= L.xMax)), onY = thinY | ((fyl >= L.yMin) & (fyl <= L.yMax));
      // Off the segment: from the nearer end.
      const V d0 = V(M(fx - L.x0) & magnitude) + V(M(fyl - L.y0) & magnitude);
      const V d1 = V(M(fx - L.x1) & magnitude) + V(M(fyl - L.y1) & magnitude);
      const M first = d0 < d1;
      const V ex = first ? ex0 : ex1, ey = first ? ey0 : ey1;
      V r2 = (x - ex) * (x - ex) + (fy - ey) * (fy - ey);
#ifdef __SSE__
      edge_lanes::Sqrt(r2);
#else
      for (int h = 0; h < N; ++h) r2[h] = std::sqrt(r2[h]);
#endif
      const V kEnd = w - r2;
      // On it: from the line.
      V s = q / L.rootZ;
      s = symmetric ? V(M(s) & magnitude) : (s < 0.0f ? (s > -0.5f ? zero : wide) : s);
      const V k = (onX & onY) ? w - s : kEnd;
      V c = k > 0.0f ? (k < 1.0f ? k : one) : zero;
      if (far) c = q >= farQ ? zero : c;  // FarOffBand
      __builtin_memcpy(out + i, &c, sizeof c);
      const M positive = c > 0.0f;
      uint64_t bits = 0;
#ifdef __SSE__
      bits = edge_lanes::SignBits(positive);
#else
      for (int h = 0; h < N; ++h) bits |= uint64_t(positive[h] & 1) << h;
#endif
      if (i < 64) covered |= bits << i;
    }
    const int n = spans[j].n;
    spans[j].covered = n >= 64 ? covered : covered & ((uint64_t(1) << n) - 1);
  }
}
#pragma GCC diagnostic pop

inline float FillCoverage(const EdgeLine& line, float x, float y, float w) {
  return BandCoverage(line, x, y, w, false);
}
inline float LineCoverage(const EdgeLine& line, float x, float y, float w) {
  return BandCoverage(line, x, y, w, true);
}
// The rule of the current draw mode: lines for modes 0 to 2, fills otherwise.
inline float EdgeCoverage(const EdgeLine& line, float x, float y, float w) {
  return BandCoverage(line, x, y, w, _DrawMode <= kModeWire);
}

// Writes a shaded edge-band pixel whose foot lies on the segment, with the
// line's coverage (the current draw mode's rule) times the opacity.
void RenderPixelNormRastr(float opacity, uint8_t* dest, float red, float green, float blue, const EdgeLine& line,
                          int x, int y, float w);
// Writes a shaded edge-band pixel with its coverage times the opacity, then
// gives the z-buffer entry at index back its old depth (an edge pixel does
// not occlude).
void RenderPixelKonchikNormRastr(float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                                 float blue, const EdgeLine& line, int x, int y, float w);

// A rectangle of image pixels, xa <= x < xb, ya <= y < yb.
struct PixelRect {
  int xa, ya, xb, yb;
};
// The rectangle of a scene triangle's box widened by mx, my and moved by the offsets.
PixelRect BorderRect(float minX, float minY, float maxX, float maxY, float mx, float my, float offX, float offY);

// The rectangle of a filled triangle in the final render: its box widened by 3.
PixelRect TriangleBorderRect(const __Point3ds* const p[3], float offX, float offY);
// The rectangle of a patch-drawing scene loop: the triangle's box widened by
// its own truncated extent, at least 3 pixels; false for a huge or NaN box.
bool PatchBorderRect(const __Point3ds* const p[3], float offX, float offY, PixelRect& r);

// Clears a rectangle of byteBORDER.
void fillrect0(int xa, int ya, int xb, int yb);
// Merges a rectangle of byteBORDER into dest.
void mixrect(uint8_t* dest, int xa, int ya, int xb, int yb);

// Merges the part of rectangle r that the last draw wrote, then clears what
// it wrote, so that byteBORDER is all zero again.
void MergeDirtyBorder(uint8_t* dest, const PixelRect& r);

// Draws through the border layer: clear the rectangle, draw, merge into dest.
// While the layer is kept clean the clear and the merge cover only the box
// the draw wrote: the rest of the rectangle is zero and merges to nothing.
template <typename Draw>
void ThroughBorder(uint8_t* dest, const PixelRect& r, Draw&& draw) {
  if (_BorderClean) {
    draw(byteBORDER);
    MergeDirtyBorder(dest, r);
    return;
  }
  fillrect0(r.xa, r.ya, r.xb, r.yb);
  draw(byteBORDER);
  mixrect(dest, r.xa, r.ya, r.xb, r.yb);
}

// Screen-triangle utilities.
float CalcSquareTr(const __Triangle& t, const __Point* points);
void GetBoundTr(const __Triangle& t, const __Point* points, float& minX, float& minY, float& maxX, float& maxY);

#endif
