// Drawing a scene's rows in bands on several threads. Every pixel's result
// depends only on the triangles in their order, the read-only source and its
// own state (depth, border layer, destination, the previous pixel of its
// row), so bands of rows that each walk all triangles in order give the
// bytes of one walk over the whole image.
#ifndef TESSERLACE_RENDER_BANDS_H
#define TESSERLACE_RENDER_BANDS_H

#include "render/DrawModes.h"
#include "render/RenderScene.h"

// Every band but the last holds a whole number of strips of this many rows
// (the patch mode's footprint record stays within a strip).
constexpr int kRecordStripRows = 16;

// Threads a render may use: TESSERLACE_THREADS (1 forces one) when it holds
// a number, else the hardware's concurrency; 1 to kMaxRenderThreads.
int RenderThreadCount();
constexpr int kMaxRenderThreads = 64;

// Called on the render's calling thread while a render runs (at least once a
// pass), with the share of the work done (0..1); returning false stops the
// render.
using RenderTick = bool (*)(double done, void* context);
// Installs the tick of the following renders (null: none).
void __SetRenderTick(RenderTick tick, void* context);
// Whether the last __RasterScene was stopped by its tick (its image is then
// partly drawn).
bool RenderWasStopped();
// Clears that flag at the start of a render.
void ClearRenderStopped();

// One pass of a scene loop over the scene, in bands on up to `threads`
// threads (1: the bands in turn on the calling thread; 0: no bands, one walk
// over the whole image, for paths whose rows depend on each other). The pass
// is the part [from, from + share) of the whole render's progress. False
// when the tick stopped it.
// prepare(y0, y1), when given, readies rows y0 <= y < y1 of the per-pixel
// buffers on the thread that then draws them.
// finish(y0, y1), when given, is called when a band of rows has been drawn
// (in the bands' way only, and not once the pass is stopped; the rows are
// then not read again this pass).
using PrepareRows = void (*)(int y0, int y1);
// The per-pixel layers a drawing thread draws a band through (ZBuff,
// byteBORDER, byteCOMPARE, byteBACK). A pass's bands take those of the
// thread that calls DrawPass, or, where BandLayersFor is set, what it gives
// for the band's rows on the thread that draws them; the thread's own are
// put back after each band.
struct BandLayers {
  float* z;
  uint8_t *border, *compare, *back;
};
using BandLayersFor = BandLayers (*)(int y0, int y1);
void SetBandLayersFor(BandLayersFor layersFor);
bool DrawPass(const RenderScene& scene, SceneLoop loop, int threads, double from, double share,
              PrepareRows prepare = nullptr, PrepareRows finish = nullptr);

#endif
