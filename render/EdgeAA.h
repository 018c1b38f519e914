// Edge anti-aliasing and the border layer: the coverage of an edge-band
// pixel, and the per-triangle clear and merge that keeps the shared edge of
// two triangles of one surface free of seams.
#ifndef TESSERLACE_RENDER_EDGEAA_H
#define TESSERLACE_RENDER_EDGEAA_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/Scene.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

// Band width the fills pass.
constexpr float kBandWidth = 1.0f;

// Coverage (0..1, before the opacity) of image pixel (x, y) against the edge
// segment of line L (band width w); 0 means the pixel is not drawn. A filled
// triangle's edge covers its inside fully; a line (symmetric) covers both
// sides alike. (Inline: it runs for every band pixel.)
inline float BandCoverage(const EdgeLine& L, float x, float y, float w, bool symmetric) {
  if (L.Z <= 0.01f) return 0;  // an edge shorter than 0.1 pixel
  const float t = (L.alpha * x + L.beta * y + L.gamma) / L.Z;
  float sx = L.alpha * t, sy = L.beta * t;
  if (std::fabs(sx) < 0.0001f) sx = 0;
  if (std::fabs(sy) < 0.0001f) sy = 0;
  const float fx = x - sx, fy = y - sy;
  // On an axis where the segment's box is thinner than 0.0001 only the other axis decides.
  const bool onX = L.thinX || (fx >= L.xMin && fx <= L.xMax), onY = L.thinY || (fy >= L.yMin && fy <= L.yMax);
  float k;
  if (!(onX && onY)) {
    const float d0 = std::fabs(fx - L.x0) + std::fabs(fy - L.y0);
    const float d1 = std::fabs(fx - L.x1) + std::fabs(fy - L.y1);
    const float ex = d0 < d1 ? L.x0 : L.x1, ey = d0 < d1 ? L.y0 : L.y1;
    k = w - std::sqrt((x - ex) * (x - ex) + (y - ey) * (y - ey));
  } else {
    float s = (L.alpha * x + L.beta * y + L.gamma) / L.rootZ;
    if (symmetric)
      s = std::fabs(s);
    else if (s < 0)
      s = s > -0.5f ? 0 : w;  // well inside is the interior's job
    k = w - s;
  }
  if (!(k > 0)) return 0;
  return std::min(1.0f, k);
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

// Writes a shaded edge-band pixel with its coverage times the opacity, then
// gives the z-buffer entry at index back its old depth (an edge pixel does
// not occlude).
void RenderPixelKonchikNormRastr(float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                                 float blue, const EdgeLine& line, int x, int y, float w);
// The same with the coverage k (EdgeCoverage) already known.
void WriteBandPixel(float k, float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                    float blue, int x, int y);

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
