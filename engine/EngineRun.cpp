#include "engine/EngineRun.h"

#include <cstdlib>
#include <cstring>

#include "engine/Emitters.h"
#include "engine/EngineInputs.h"
#include "engine/EngineStages.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/Paths.h"

namespace {

constexpr size_t kPatternBytes = 100 * 100 * 3;

// The loaded pattern image, moved into a block the image globals own.
void LoadPatternImage() {
  uint8_t* loaded = LoadUzor();
  if (!loaded) return;
  uint8_t* owned = static_cast<uint8_t*>(std::malloc(kPatternBytes));
  if (owned) std::memcpy(owned, loaded, kPatternBytes);
  delete[] loaded;
  SetPatternImage(owned);
}

}  // namespace

void Render() {
  if (!gParams || !_byte || !_byte1 || _width <= 0 || _height <= 0) return;
  // Values that are not numbers, or counts beyond their range, never reach the growers.
  const TFilterParams p = SanitizedEngineParams(*gParams);
  const EngineFrame fr = MakeEngineFrame(p);
  EngineProgress progress;
  bool ok = true;
  if (gParams->RebuildGeometry || !CachedMeshUsable()) ok = RunGeometryStage(fr, p, progress);
  ok = RunSceneStage(fr, p, progress) && ok;
  if (!ok && gResult && *gResult == noErr) *gResult = memFullErr;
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
  if (finalPass) {
    // Nothing reuses the mesh after the final pass: free it, and make any
    // later pass grow again.
    ReleaseMeshCache();
    gParams->RebuildGeometry = 1;
    SetPatternImage(nullptr);
    ReleaseAllSegments();
  }
}
