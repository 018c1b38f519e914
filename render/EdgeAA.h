// Edge anti-aliasing and the border layer: the coverage of an edge-band
// pixel, and the per-triangle clear and merge that keeps the shared edge of
// two triangles of one surface free of seams.
#ifndef TESSERLACE_RENDER_EDGEAA_H
#define TESSERLACE_RENDER_EDGEAA_H

#include <cstddef>
#include <cstdint>

#include "render/Scene.h"
#include "render/TriangleSetup.h"

// Band width the fills pass.
constexpr float kBandWidth = 1.0f;

// Coverage (0..1, before the opacity) of image pixel (x, y) against the edge
// segment of line (band width w); 0 means the pixel is not drawn.
float EdgeCoverage(const EdgeLine& line, float x, float y, float w);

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

// Clears a rectangle of byteBORDER.
void fillrect0(int xa, int ya, int xb, int yb);
// Merges a rectangle of byteBORDER into dest.
void mixrect(uint8_t* dest, int xa, int ya, int xb, int yb);

// Screen-triangle utilities.
float CalcSquareTr(const __Triangle& t, const __Point* points);
void GetBoundTr(const __Triangle& t, const __Point* points, float& minX, float& minY, float& maxX, float& maxY);

#endif
