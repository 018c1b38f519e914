// The two stages of one engine pass and what they share: the pass's frame
// (sizes and centre derived once from the image globals and the record) and
// its progress reporting.
#ifndef TESSERLACE_ENGINE_ENGINESTAGES_H
#define TESSERLACE_ENGINE_ENGINESTAGES_H

#include <chrono>
#include <cstdint>

#include "engine/Geometry.h"
#include "host/Params.h"
#include "render/Scene.h"

struct EngineFrame {
  int32_t w = 0, h = 0;    // the working tile
  int32_t f = 0, fh = 0;   // the whole image in working pixels
  float r = 1;             // tile width / image width; 1 in the final pass
  double cx = 0, cy = 0;   // the centre in tile pixels
  float ox = 0, oy = 0;    // pattern offset in tile-centred coordinates
  float stepBase = 0;      // growth spacing along the emitter
  bool hasGeometry = false;  // false when the image is narrower than one working pixel
};

// The frame of this pass from the image globals (_width, _height, _widthIn,
// _heightIn, ScaleF, Starti, Startj, DialogActive) and p.
EngineFrame MakeEngineFrame(const TFilterParams& p);

// Host progress out of 100, passed on when the integer percent changes, and
// again every half second while a long pass (the render) reports without a
// change, so that the host can show a slow pass is alive.
class EngineProgress {
 public:
  void Report(double done);

 private:
  int32_t last_ = -1;
  std::chrono::steady_clock::time_point sent_{};
};

// An emitter: malloc'ed arrays, freed with the record.
struct Emitter {
  int32_t pointCount = 0, ribCount = 0;
  GVPoint* points = nullptr;
  GVRib* ribs = nullptr;
  Emitter() = default;
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;
  ~Emitter();
};

// The emitter of p's source (EmitterType, MaskKind) for this frame; empty
// for the single object, an unknown source or a failed trace.
void BuildEmitter(const EngineFrame& fr, const TFilterParams& p, Emitter& out);
// The one-byte mask the selection source traces: the host's selection, or
// the four brightness levels of the staged source. Null without memory.
uint8_t* BuildSelectionMask(const EngineFrame& fr);

// Grows the pattern of p into list (with its sentinel): the single object,
// or the walk along every used rib of the emitter. True when the triangle
// budget (or memory) limited the pattern.
bool GrowPattern(const EngineFrame& fr, const TFilterParams& p, const Emitter& emitter, GVTrList& list,
                EngineProgress& progress);

// Regenerates the mesh into the process-owned cache (mirrored in gParams)
// and clears RebuildGeometry. False when memory ran out (the cache is then
// empty). *limited tells whether the budget limited the pattern.
bool RunGeometryStage(const EngineFrame& fr, const TFilterParams& p, EngineProgress& progress, bool* limited = nullptr);
// True when gParams mirrors the mesh this process cached.
bool CachedMeshUsable();
// The scene's records from the record's material, glass and light fields.
struct SceneRecords {
  material3ds material;
  light3ds lights[2];
  GlassProp glass;
};
SceneRecords MakeSceneRecords(const EngineFrame& fr, const TFilterParams& p, bool withBump);

// The render's background in _byte: the staged source, or without it
// (AlphaCut) the background colour or transparency.
void FillBackground(const EngineFrame& fr, const TFilterParams& p);
// Rows y0 <= y < y1 of it, on the calling thread.
void FillBackgroundRows(const EngineFrame& fr, const TFilterParams& p, int y0, int y1);
// Whether the final pass hands its rows on as the render draws them
// (SetFinishedRows), filling their background as it goes.
bool FinishedRowsWanted();
// Fills the scene from p and renders the cached mesh over _byte, after
// FillBackground unless the background is already filled (or, where the
// final pass's rows are taken as they are drawn, filling it band by band).
bool RunSceneStage(const EngineFrame& fr, const TFilterParams& p, EngineProgress& progress,
                   bool backgroundFilled = false);

// The renderer's draw mode for a RenderMode setting.
uint8_t DrawModeFor(uint8_t renderMode);

#endif
