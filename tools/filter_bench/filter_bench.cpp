// One silent run (default values, no dialog) of the plug-in over a
// 4000 x 3000 picture. The phases come from the progress the filter reports:
// the host's delivery ends at the staging's first 0, staging ends at its 10, the engine grows the geometry up to 55 and renders
// up to 100, and the write-back ends with the final 0. Without an engine that
// reports, geometry and render show as one "engine" phase. FourMemoryPasses
// is the yardstick for staging plus write-back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/DocumentFiles.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "hostapp/SampleImage.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
  Clock::time_point at;
  int32_t done;
};

const hostapp::PluginModule* Module() {
  static std::unique_ptr<hostapp::PluginModule> m = [] {
    std::string error;
    auto loaded = hostapp::PluginModule::Load(TESSERLACE_BUNDLE, &error);
    if (!loaded) std::fprintf(stderr, "filter_bench: %s\n", error.c_str());
    return loaded;
  }();
  return m.get();
}

const hostapp::Document* Picture(int16_t depthBits, bool cmyk) {
  static std::map<int, std::unique_ptr<hostapp::Document>> cache;
  const int key = depthBits * 2 + (cmyk ? 1 : 0);
  auto& slot = cache[key];
  if (!slot) {
    hostapp::DocumentRequest request;
    request.layers.push_back(hostapp::LayerImage{"Layer 1", "the built-in picture", true,
                                                 hostapp::MakeSampleImage(4000, 3000)});
    request.cmyk = cmyk;
    request.depth = depthBits;
    auto doc = std::make_unique<hostapp::Document>();
    std::string error;
    if (!hostapp::BuildDocument(request, doc.get(), &error)) {
      std::fprintf(stderr, "filter_bench: %s\n", error.c_str());
      return nullptr;
    }
    slot = std::move(doc);
  }
  return slot.get();
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The first mark at or after `from` whose value is `done` (or, for the engine
// steps, at least it); the fallback when there is none.
size_t FindMark(const std::vector<Mark>& marks, size_t from, int32_t atLeast, int32_t atMost, size_t fallback) {
  for (size_t i = from; i < marks.size(); ++i)
    if (marks[i].done >= atLeast && marks[i].done <= atMost) return i;
  return fallback;
}

void SilentRun(benchmark::State& state) {
  const int16_t depth = static_cast<int16_t>(state.range(0));
  const bool cmyk = state.range(1) != 0;
  const hostapp::Document* picture = Picture(depth, cmyk);
  if (!Module() || !picture) {
    state.SkipWithError("no plug-in bundle or picture");
    return;
  }
  double delivery = 0, staging = 0, geometry = 0, render = 0, writeBack = 0;
  // Staging plus write-back of the first run, whose working memory is the
  // process's first (the system finds its pages then), and of the runs after.
  double first = 0, later = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hostapp::HostSession session(*Module());
    session.SetDocument(*picture);
    hostapp::ActionDescriptor none;
    session.PlayDescriptor(&none, plugInDialogDontDisplay);  // silent: the default values, no dialog
    std::vector<Mark> marks;
    marks.reserve(256);
    session.SetProgressSink([&marks](int32_t done, int32_t total) {
      marks.push_back(Mark{Clock::now(), total > 0 ? static_cast<int32_t>(int64_t{done} * 100 / total) : done});
    });
    session.Call(filterSelectorParameters);
    session.Call(filterSelectorPrepare);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const int16_t result = session.Call(filterSelectorStart);
    const Clock::time_point end = Clock::now();
    state.PauseTiming();
    if (result != 0) {
      state.SkipWithError(("Start ended with " + std::to_string(result)).c_str());
      return;
    }
    // Staging reports 0, 5, 10; the run ends with a 0 after the engine. What
    // comes before the first 0 is the host reading the registry and
    // delivering the buffers.
    const size_t begun = FindMark(marks, 0, 0, 0, 0);
    const size_t staged = FindMark(marks, begun, 10, 10, begun);
    const size_t last = marks.empty() ? 0 : marks.size() - 1;
    const size_t grown = FindMark(marks, staged + 1, 55, 59, staged);
    const size_t rendered = FindMark(marks, grown + 1, 100, 100, grown);
    const Clock::time_point tStaged = marks.empty() ? start : marks[staged].at;
    const Clock::time_point tGrown = marks.empty() ? start : marks[grown].at;
    const Clock::time_point tRendered = marks.empty() ? start : marks[rendered].at;
    const Clock::time_point tBegun = marks.empty() ? start : marks[begun].at;
    delivery += Seconds(start, tBegun);
    staging += Seconds(tBegun, tStaged);
    geometry += Seconds(tStaged, tGrown);
    render += Seconds(tGrown, tRendered);
    writeBack += Seconds(tRendered, marks.empty() ? end : marks[last].at);
    const double stagedAndBack = Seconds(tBegun, tStaged) + Seconds(tRendered, marks.empty() ? end : marks[last].at);
    if (runs++ == 0) first = stagedAndBack;
    else later += stagedAndBack;
    session.Call(filterSelectorFinish);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["delivery_s"] = delivery / n;
  state.counters["staging_s"] = staging / n;
  state.counters["geometry_s"] = geometry / n;
  state.counters["render_s"] = render / n;
  state.counters["writeback_s"] = writeBack / n;
  state.counters["pixels"] = 4000.0 * 3000.0;
  state.counters["stage+back_first_s"] = first;
  if (runs > 1) state.counters["stage+back_later_s"] = later / (runs - 1);
}

// The yardstick of staging plus write-back: four plain passes (copies) over
// buffers of the run's working size, 4 bytes a pixel.
void FourMemoryPasses(benchmark::State& state) {
  const size_t bytes = size_t(4000) * 3000 * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    for (int pass = 0; pass < 4; ++pass) {
      if (pass % 2 == 0)
        std::memcpy(b.data(), a.data(), bytes);
      else
        std::memcpy(a.data(), b.data(), bytes);
    }
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
}

}  // namespace

BENCHMARK(FourMemoryPasses)->Unit(benchmark::kMillisecond)->Iterations(5);
// depth, cmyk
BENCHMARK(SilentRun)->Args({8, 0})->Args({16, 0})->Args({8, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
