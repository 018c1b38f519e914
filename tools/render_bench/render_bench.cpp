// Renderer speed on scenes like the filter's: many small bevelled triangles
// (three vertices each, bumped, two lights, optional glass) over a
// 2000 x 1500 image, and two screen-filling triangles, in every draw mode;
// each case on one thread and on all of them, with the speed-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "tools/render_bench/BenchScene.h"

namespace {

using bench::kH;
using bench::kW;

// Threads of a case: its last argument, 1 or 0 for all of them.
class Threads {
 public:
  explicit Threads(int64_t n) {
    if (const char* v = std::getenv("TESSERLACE_THREADS")) saved_ = v, had_ = true;
    if (n > 0) setenv("TESSERLACE_THREADS", std::to_string(n).c_str(), 1);
    else unsetenv("TESSERLACE_THREADS");
  }
  ~Threads() {
    if (had_) setenv("TESSERLACE_THREADS", saved_.c_str(), 1);
    else unsetenv("TESSERLACE_THREADS");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// Runs with all threads report their speed-up over one render on one thread.
void Render(benchmark::State& state, bool fill, uint8_t mode, int64_t threads) {
  const int triangles = int(state.range(0));
  const bool quality = state.range(1) != 0, bump = state.range(2) != 0, glass = state.range(3) != 0;
  bench::BenchScene s = bench::MakeScene(triangles, fill, bump, glass);
  std::vector<uint8_t> src = bench::MakeSource();
  std::vector<uint8_t> dst(src.size());
  __SetDrawMode(mode);
  __SetQuality(uint8_t(quality));
  __SetDeep(0);
  __SetUseMultyRefract(0);
  __SetDubleSide(0);
  auto once = [&] {
    return __RasterScene(dst.data(), src.data(), kW, kH, 4 * kW, int(s.points.size()), int(s.tris.size()),
                         s.tris.data(), s.points.data(), kW / 2, kH / 2, 1, &s.material, s.textures, 2, s.lights,
                         &s.glass);
  };
  using Clock = std::chrono::steady_clock;
  double timed = 0;
  {
    Threads use(threads);
    state.counters["threads"] = RenderThreadCount();
    for (auto _ : state) {
      state.PauseTiming();
      dst = src;
      state.ResumeTiming();
      const Clock::time_point t0 = Clock::now();
      benchmark::DoNotOptimize(once());
      timed += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  }
  if (threads != 1) {
    Threads one(1);
    dst = src;
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(once());
    const double single = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["speedup"] = single / (timed / double(state.iterations()));
  }
  state.counters["triangles/s"] = benchmark::Counter(double(s.tris.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["Mpixels/s"] =
      benchmark::Counter(double(kW) * kH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SmallTriangles(benchmark::State& state) { Render(state, false, 6, state.range(4)); }
void BM_ScreenFill(benchmark::State& state) { Render(state, true, 6, state.range(4)); }
// Every draw mode on the small-triangle scene, bumped, without glass.
void BM_Mode(benchmark::State& state) {
  const int64_t mode = state.range(4);
  state.SetLabel("mode " + std::to_string(mode));
  Render(state, false, uint8_t(mode), state.range(5));
}
// Every draw mode filling the screen with two triangles.
void BM_ModeFill(benchmark::State& state) {
  const int64_t mode = state.range(4);
  state.SetLabel("mode " + std::to_string(mode));
  Render(state, true, uint8_t(mode), state.range(5));
}

}  // namespace

// Args: triangles, quality, bump, glass, threads (1, or 0 for all).
BENCHMARK(BM_SmallTriangles)
    ->ArgsProduct({{10000, 100000}, {0, 1}, {0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A million of them, most hidden behind others (about 15 deep).
BENCHMARK(BM_SmallTriangles)
    ->ArgsProduct({{1000000}, {0, 1}, {1}, {1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScreenFill)->ArgsProduct({{2}, {0, 1}, {1}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
// Args: triangles, quality, bump, glass, draw mode, threads.
BENCHMARK(BM_Mode)
    ->ArgsProduct({{10000}, {0, 1}, {1}, {0}, {0, 1, 2, 3, 6, 8, 9, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ModeFill)
    ->ArgsProduct({{2}, {0, 1}, {1}, {0}, {0, 1, 2, 3, 6, 8, 9, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
