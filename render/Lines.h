// Line modes: rough lines (draw mode 0, one-pixel lines inverting the
// source), shaded lines (draw mode 1) and colour lines, and the shaded line
// rasteriser that the wire mode also draws with. Lines have no depth test
// and never touch the z-buffer.
#ifndef TESSERLACE_RENDER_LINES_H
#define TESSERLACE_RENDER_LINES_H

#include <cstdint>

#include "render/RenderScene.h"

// Whether a line scene loop draws a triangle of this facing in the current
// pass (no layered-glass rule; NaN draws only double-sided).
bool LineSelected(float facing);

// One inverting line from (x0, y0) to (x1, y1) in image pixels: a DDA along
// the longer axis from the end with the smaller coordinate; the other end is
// not drawn. The source is read, so crossings do not invert twice.
void LineDrawRought(float x0, float y0, float x1, float y1, uint8_t* dest, const uint8_t* src, int width, int height);
void DrawPixInvert(uint8_t* dest, const uint8_t* src, int width, int height, float x, float y);
// The same with a fixed colour (sample units) and full alpha.
void LineDrawColor(int32_t red, int32_t green, int32_t blue, float x0, float y0, float x1, float y1, uint8_t* dest,
                   int width, int height);
void DrawPixColor(int32_t red, int32_t green, int32_t blue, uint8_t* dest, int width, int height, float x, float y);

// One shaded segment of half-width w into scene.dest (note the order x0, x1,
// y0, y1). The shader gets the normal -(nx, ny, nz) and the plane (nx, ny, nz, d).
void LineWireRastr(float x0, float x1, float y0, float y1, float w, const RenderScene& scene,
                   __Triangle3ds* triangle, float nx, float ny, float nz, float d);
// One segment in a fixed colour (sample units), opacity 1.
void LineWireRastrColor(float red, float green, float blue, float x0, float y0, float x1, float y1, float w,
                        uint8_t* dest);

void DrawLineRoughtOneTr(const RenderScene& scene, const __Triangle3ds& triangle);
void DrawLineOneTr(const RenderScene& scene, __Triangle3ds* triangle);
void DrawLineColorOneTr(const RenderScene& scene, const __Triangle3ds& triangle, float w, float red, float green,
                        float blue);

// Colour lines of every triangle facing the viewer (back faces only double-sided).
void __DrawScenesLineColor(float w, int32_t red, int32_t green, int32_t blue, const RenderScene& scene);

// Segments with a coordinate beyond this (or NaN) are not drawn.
constexpr float kMaxLineCoord = 1.0e7f;
// Band half-size limit (the default half-width 1 gives 3).
constexpr int kMaxLineBand = 64;

#endif
