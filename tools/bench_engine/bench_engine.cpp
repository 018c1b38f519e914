// One engine pass at the default settings: the geometry stage (emitter,
// growth, scene mesh) and the scene stage (render) timed apart, on a full
// 4000 x 3000 image (final quality) and on an 800 x 600 preview.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "engine/EngineStages.h"
#include "engine/tests_run/WorkingImage.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"

namespace {

TFilterParams gBenchParams;

void SetUpPass(int w, int h, bool preview) {
  std::memset(&gBenchParams, 0, sizeof gBenchParams);
  gParams = &gBenchParams;
  ResetParametersInner();
  DialogActive = preview ? 1 : 0;
  const size_t bytes = MakeWorkingImage(w, h);
  // Soft diagonal bands: a few brightness outlines across the image.
  for (size_t i = 0; i < bytes; ++i) {
    const size_t px = i / 4, x = px % size_t(w), y = px / size_t(w);
    _byte1[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : ((x + y) * 255 / size_t(w + h) * 3) % 256);
  }
}

void TearDownPass() {
  ReleaseMeshCache();
  FreeWorkingBuffer(_byte);
  FreeWorkingBuffer(_byte1);
  gParams = nullptr;
}

// The geometry stage alone; a negative emitter type keeps the default source.
void GeometryWith(benchmark::State& state, int emitterType) {
  SetUpPass(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
  if (emitterType >= 0) gBenchParams.EmitterType = static_cast<uint8_t>(emitterType);
  const TFilterParams p = gBenchParams;
  const EngineFrame fr = MakeEngineFrame(p);
  for (auto _ : state) {
    EngineProgress progress;
    RunGeometryStage(fr, p, progress);
  }
  state.counters["triangles"] = gBenchParams.MeshTriangleCount;
  TearDownPass();
}

void Geometry(benchmark::State& state) { GeometryWith(state, -1); }

// The brightness-outline source: median, four levels, border tracing.
void GeometryBrightness(benchmark::State& state) { GeometryWith(state, 1); }

void Render(benchmark::State& state) {
  SetUpPass(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
  const TFilterParams p = gBenchParams;
  const EngineFrame fr = MakeEngineFrame(p);
  EngineProgress grow;
  RunGeometryStage(fr, p, grow);
  for (auto _ : state) {
    EngineProgress progress;
    RunSceneStage(fr, p, progress);
  }
  state.counters["triangles"] = gBenchParams.MeshTriangleCount;
  TearDownPass();
}

}  // namespace

BENCHMARK(Geometry)->Args({4000, 3000, 0})->Args({800, 600, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GeometryBrightness)->Args({4000, 3000, 0})->Args({800, 600, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Render)->Args({4000, 3000, 0})->Args({800, 600, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
