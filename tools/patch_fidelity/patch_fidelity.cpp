// The patch-sampling modes on the engine's own scenes: the default settings
// and every shipped preset, each as Bezier patches (RenderMode 7), wire
// (RenderMode 3) and silhouette (draw mode 10), rendered with the sample
// budget and without it. Prints per run the patches' samples at their full
// grids per image pixel, whether the budget engaged and limited any patch, how many pixels differ
// from the render without a budget, and both times.
// Usage: patch_fidelity [WxH ...] [KEY=VALUE ...] [--count]
//   sizes default to 640x480 4000x3000; KEY=VALUE sets a value (tesserlace
//   --keys) over each preset's; --count prints the samples and renders nothing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineStages.h"
#include "engine/tests_run/WorkingImage.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/Params.h"
#include "host/PresetFile.h"
#include "render/PatchSampling.h"
#include "render/Renderer.h"

namespace {

TFilterParams gToolParams;
std::vector<std::pair<const ParamKey*, double>> gExtra;

const char* const kPresets[] = {"", "Basic/Crystal Needles.tslset", "Basic/Ferns.tslset",
                                "Basic/Frost Crystals.tslset", "Basic/Single Snowflake.tslset",
                                "Basic/Flowers/Curl Garland.tslset", "Basic/Flowers/Frost Flower.tslset"};

bool SetUp(const char* preset, int w, int h) {
  std::memset(&gToolParams, 0, sizeof gToolParams);
  gParams = &gToolParams;
  ResetParametersInner();
  DialogActive = 0;
  if (*preset) {
    const std::string path = std::string(TESSERLACE_PRESETS) + "/" + preset;
    FILE* f = std::fopen(path.c_str(), "r");
    const bool read = f && ReadPresetStream(f, gToolParams);
    if (f) std::fclose(f);
    if (!read) return false;
  }
  for (const auto& [k, v] : gExtra) StoreExternalValue(gToolParams, *k, v);
  const size_t bytes = MakeWorkingImage(w, h);
  for (size_t i = 0; i < bytes; ++i) {
    const size_t px = i / 4, x = px % size_t(w), y = px / size_t(w);
    _byte1[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : ((x + y) * 255 / size_t(w + h) * 3) % 256);
  }
  return true;
}

// One render of the grown mesh in draw mode 2, 9 or 10 into _byte; seconds.
double RenderOnce(const EngineFrame& fr, TFilterParams p, uint8_t mode) {
  const auto t0 = std::chrono::steady_clock::now();
  if (mode != kModeSilhouette) {
    p.RenderMode = mode == kModeWire ? 3 : 7;
    EngineProgress progress;
    RunSceneStage(fr, p, progress);
  } else {  // no setting selects it: the scene stage's call, in this mode
    std::memcpy(_byte, _byte1, size_t(4) * size_t(fr.w) * size_t(fr.h));
    SceneRecords r = MakeSceneRecords(fr, p, false);
    __Texture textures[kTexPerMaterial] = {};
    __SetDrawMode(kModeSilhouette);
    __SetQuality(1);
    __SetDeep(0);
    __RasterScene(_byte, _byte1, fr.w, fr.h, 4 * fr.w, gParams->MeshPointCount, gParams->MeshTriangleCount,
                  OwnedMeshTriangles(), OwnedMeshPoints(), fr.w >> 1, fr.h >> 1, 1, &r.material, textures, 2,
                  r.lights, &r.glass);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<int, int>> sizes;
  bool countOnly = false;
  for (int i = 1; i < argc; ++i) {
    int w, h;
    char key[5];
    double v;
    if (std::strcmp(argv[i], "--count") == 0) {
      countOnly = true;
    } else if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
      sizes.push_back({w, h});
    } else if (std::sscanf(argv[i], "%4[A-Za-z0-9]=%lf", key, &v) == 2) {
      const ParamKey* k = nullptr;
      for (const ParamKey& c : kParamKeys)
        if (std::strcmp(c.text, key) == 0) k = &c;
      if (!k) {
        std::fprintf(stderr, "unknown key %s\n", key);
        return 2;
      }
      gExtra.push_back({k, v});
    } else {
      std::fprintf(stderr, "usage: patch_fidelity [WxH ...] [KEY=VALUE ...] [--count]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {{640, 480}, {4000, 3000}};
  std::printf("%-34s %-10s %4s %9s %9s %7s %7s %9s %8s %8s\n", "settings", "size", "mode", "triangles", "samples/px",
              "engaged", "limited", "differ", "budget s", "full s");
  for (const auto& [w, h] : sizes)
    for (const char* preset : kPresets) {
      if (!SetUp(preset, w, h)) {
        std::printf("%s: cannot read\n", preset);
        continue;
      }
      const TFilterParams p = gToolParams;
      const EngineFrame fr = MakeEngineFrame(p);
      EngineProgress grow;
      RunGeometryStage(fr, p, grow);
      const size_t bytes = size_t(4) * size_t(w) * size_t(h);
      for (uint8_t mode : {kModeBezier, kModeWire, kModeSilhouette}) {
        RenderScene rs{_byte, _byte1, w, h, gParams->MeshPointCount, OwnedMeshPoints(), gParams->MeshTriangleCount,
                       OwnedMeshTriangles(), 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr};
        const double perPixel = PatchSceneSamples(rs, mode) / (double(w) * double(h));
        if (countOnly) {
          std::printf("%-34s %4dx%-5d %4d %9d %9.2f %7s\n", *preset ? preset : "(default)", w, h, int(mode),
                      gParams->MeshTriangleCount, perPixel, perPixel * w * h > kPatchSampleBound ? "yes" : "no");
          continue;
        }
        SetPatchBudgetEnabled(true);
        const double tBudget = RenderOnce(fr, p, mode);
        const bool engaged = PatchBudgetEngaged(), limited = RenderPatchesLimited();
        std::vector<uint8_t> budgeted(_byte, _byte + bytes);
        SetPatchBudgetEnabled(false);
        const double tFull = RenderOnce(fr, p, mode);
        SetPatchBudgetEnabled(true);
        long long differ = 0;
        for (size_t i = 0; i < bytes; i += 4) differ += std::memcmp(&budgeted[i], _byte + i, 4) != 0;
        std::printf("%-34s %4dx%-5d %4d %9d %9.2f %7s %7s %9lld %8.2f %8.2f\n", *preset ? preset : "(default)", w, h,
                    int(mode), gParams->MeshTriangleCount, perPixel, engaged ? "yes" : "no", limited ? "yes" : "no", differ, tBudget, tFull);
        std::fflush(stdout);
      }
      ReleaseMeshCache();
      FreeWorkingBuffer(_byte);
      FreeWorkingBuffer(_byte1);
    }
  gParams = nullptr;
  return 0;
}
