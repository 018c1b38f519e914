// The renderer's entry: draws a triangle scene over an RGBA image.
#ifndef TESSERLACE_RENDER_RASTERSCENE_H
#define TESSERLACE_RENDER_RASTERSCENE_H

#include <cstdint>

#include "render/Scene.h"

// Draws the scene into dest (width x height RGBA pixels, rowbytes = 4 *
// width samples, 8-bit or, with _Deep 1, 16-bit samples) over what it holds;
// src is the source image under the scene (same shape). Vertices are placed
// at (x + offX, y + offY). textures holds four entries and glass one record
// per material. Returns false, with dest unchanged, when the arguments are
// unusable or scratch memory cannot be had (callers report -108), and false
// with dest partly drawn when the render tick stopped it (RenderWasStopped,
// render/Bands.h).
bool __RasterScene(uint8_t* dest, uint8_t* src, int width, int height, int rowbytes, int pointCount,
                   int triangleCount, __Triangle3ds* triangles, __Point3ds* points, int offX, int offY,
                   int materialCount, material3ds* materials, __Texture* textures, int lightCount, light3ds* lights,
                   GlassProp* glass);

// Hooks on the rows of the following renders. fill(y0, y1) readies rows y0
// <= y < y1 of dest before anything is drawn on them (the background, in
// bands on the drawing threads where the render draws in bands, else all
// rows at once first); done(y0, y1, reach) is called once the last pass has
// drawn them, in bands only (other rows are never told), and never for a
// band the tick stopped. Each call has rows no other call of its kind has.
// After done the render reads those rows of dest no more, and of src it
// reads only rows from `reach` above the lowest row not yet told down (0:
// none but the rows still to draw, without glass; -1: any row). Where glass
// would read farther than it said, which bump can make it do, it first calls
// sourceWhole (once a render, on a drawing thread, the others that would
// waiting for it), after which src must be whole again.
struct RowHooks {
  void (*fill)(int y0, int y1, void* context);
  void (*done)(int y0, int y1, int reach, void* context);
  void (*sourceWhole)(void* context);
  void* context;
};
// Installs the hooks (null: none; the caller keeps them alive).
void __SetRowHooks(const RowHooks* hooks);

// Whether the last __RasterScene sampled patches (draw modes 2, 9 and 10)
// more coarsely than their own grids: only a scene whose patches would take
// far more samples than the image has pixels is.
bool RenderPatchesLimited();

// Largest render target in pixels.
constexpr long long kMaxRenderPixels = 1ll << 28;

#endif
