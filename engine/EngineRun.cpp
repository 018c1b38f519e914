#include "engine/EngineRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "host/Alerts.h"
#include "engine/Emitters.h"
#include "engine/EngineInputs.h"
#include "engine/EngineStages.h"
#include "engine/GrowthBudget.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/Paths.h"
#include "render/Bands.h"
#include "render/RasterScene.h"

namespace {

constexpr size_t kPatternBytes = 100 * 100 * 3;

bool gPassLimited = false;  // the last geometry stage hit the triangle budget
bool gLimitTold = false;    // this run has told the user so

// Told between the stages of the final pass, before the long render, and
// after a preview's pass (never inside a pass: the alert runs a modal loop).
void TellIfLimited() {
  if (!gPassLimited || gLimitTold) return;
  gLimitTold = true;
  char text[320];
  std::snprintf(text, sizeof text,
                "The pattern is too large and was limited to %d triangles, spread evenly along the emitter. "
                "Lower Max Iterations, Max Triangles or Length to see the whole pattern.",
                static_cast<int>(TriangleBudget()));
  DebugAlert(text);
}

bool gPatchesTold = false;  // this run has told that the patches were sampled coarsely

// Told after the pass whose render sampled them so, once a run.
void TellIfPatchesLimited() {
  if (!RenderPatchesLimited() || gPatchesTold) return;
  gPatchesTold = true;
  DebugAlert(
      "The pattern's curved surfaces would need far more samples than the picture has pixels and were sampled "
      "more coarsely. Lower Max Iterations, Max Triangles or Scale to see them in full.");
}

// The loaded pattern image, moved into a block the image globals own.
void LoadPatternImage() {
  uint8_t* loaded = LoadUzor();
  if (!loaded) return;
  uint8_t* owned = static_cast<uint8_t*>(std::malloc(kPatternBytes));
  if (owned) std::memcpy(owned, loaded, kPatternBytes);
  delete[] loaded;
  SetPatternImage(owned);
}

// FillBackground on a thread of its own (when wanted and a thread can be
// had) until Join, which tells whether it filled; joined on every way out.
// Where it did not, the scene stage fills the background itself.
class BackgroundBeside {
 public:
  BackgroundBeside(const EngineFrame& fr, const TFilterParams& p, bool wanted) {
    if (!wanted) return;
    try {
      thread_ = std::thread([this, fr, p] {
        try {
          FillBackground(fr, p);
          filled_ = true;
        } catch (...) {  // nothing may leave the thread
        }
      });
    } catch (const std::system_error&) {  // no thread
    }
  }
  ~BackgroundBeside() { Join(); }
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return filled_;
  }

 private:
  std::thread thread_;
  bool filled_ = false;  // written by the thread, read after the join
};

}  // namespace

void Render() {
  if (!gParams || !_byte || !_byte1 || _width <= 0 || _height <= 0) return;
  // Values that are not numbers, or counts beyond their range, never reach the growers.
  const TFilterParams p = SanitizedEngineParams(*gParams);
  const EngineFrame fr = MakeEngineFrame(p);
  EngineProgress progress;
  bool ok = true;
  bool filled = false;
  if (gParams->RebuildGeometry || !CachedMeshUsable()) {
    gPassLimited = false;
    {
      // The final pass fills the background on other threads while the
      // pattern grows here (it reads only the staged source, which the fill
      // reads too): the growing is one thread's work, the fill is not. Not
      // where the render fills it band by band.
      BackgroundBeside beside(fr, p, DialogActive != 1 && RenderThreadCount() > 1 && !FinishedRowsWanted());
      ok = RunGeometryStage(fr, p, progress, &gPassLimited);
      filled = beside.Join();
    }
    if (DialogActive != 1) TellIfLimited();
  }
  ok = RunSceneStage(fr, p, progress, filled) && ok;
  if (!ok && gResult && *gResult == noErr) *gResult = memFullErr;
}

void BeginGrowthRun() {
  gLimitTold = false;
  gPatchesTold = false;
  gPassLimited = false;
}

void doEngine() {
  if (!gParams) return;
  if (!PatternImageOwned()) LoadPatternImage();
  const bool finalPass = DialogActive != 1;
  if (finalPass) {
    IsPathExist();
    SetAutoEmitter();
  }
  Render();
  TellIfLimited();
  TellIfPatchesLimited();
  if (finalPass) {
    BeginGrowthRun();
    // Nothing reuses the mesh after the final pass: free it, and make any
    // later pass grow again.
    ReleaseMeshCache();
    gParams->RebuildGeometry = 1;
    SetPatternImage(nullptr);
    ReleaseAllSegments();
  }
}
