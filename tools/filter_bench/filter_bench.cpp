// The whole host run a user waits for, and one silent run of the plug-in.
//
// HostRun: a 12-megapixel photograph-like PNG (the built-in picture with
// sensor-like noise, written at zlib's default level as a camera export would
// be) read into a document, described to the filter, filtered, committed and
// written as PNG at the default level, in-process, each stage timed, with
// the peak resident size per pixel. ProgramVsConvert: the tesserlace program
// itself on that file, and ImageMagick's `convert in.png -define
// png:compression-level=1 out.png` on the same file in the same run (when
// ImageMagick is installed), with their ratio and the program's peak
// resident size per pixel. Encode: the PNG encoder alone on that picture's
// document, its CPU time beside the real time. TESSERLACE_BENCH_PHOTO=FILE
// uses another picture.
//
// SilentRun: one silent run (default values, no dialog) of the plug-in over a
// 4000 x 3000 picture. The phases come from the progress the filter reports:
// the host's delivery ends at the staging's first 0, staging ends at its 10, the engine grows the geometry up to 55 and renders
// up to 100, and the write-back ends with the final 0. Without an engine that
// reports, geometry and render show as one "engine" phase. FourMemoryPasses
// is the yardstick for staging plus write-back.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/DocumentFiles.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "hostapp/SampleImage.h"

extern char** environ;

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

std::vector<std::string>& MadePhotos() {
  static std::vector<std::string> files;
  return files;
}

// The test picture's file for a depth: made once, beside the other temporaries.
std::string PhotoFile(int depthBits) {
  if (const char* given = std::getenv("TESSERLACE_BENCH_PHOTO")) return given;
  const std::string path = "/tmp/tesserlace-bench-photo" + std::to_string(depthBits) + "-" + std::to_string(getpid()) + ".png";
  static std::map<int, std::string> made;
  if (made.count(depthBits)) return made[depthBits];
  hostapp::RasterImage img = hostapp::MakeSampleImage(4000, 3000);
  uint32_t seed = 12345;
  for (uint16_t& v : img.samples) {
    seed = seed * 1664525u + 1013904223u;
    const int noisy = std::clamp(int(v) + int((seed >> 24) % 25) - 12, 0, 255);
    v = uint16_t(depthBits == 16 ? noisy * 257 + int((seed >> 8) & 0xFF) % 257 : noisy);
  }
  img.depth = depthBits;
  std::string error;
  if (!hostapp::WritePng(path, img, &error, 6)) std::fprintf(stderr, "filter_bench: %s\n", error.c_str());
  made[depthBits] = path;
  MadePhotos().push_back(path);
  return path;
}

// The pictures PhotoFile made, removed when the benchmarks end.
void RemovePhotoFiles() {
  for (const std::string& f : MadePhotos()) std::remove(f.c_str());
}

// The process's peak resident size since the last reset, in bytes.
size_t PeakResident() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
  return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The photo as the program asks for it: its file read into a document.
hostapp::DocumentRequest PhotoRequest(const std::string& photo, int depth, bool cmyk) {
  hostapp::DocumentRequest request;
  hostapp::LayerImage base;
  base.name = "photo";
  base.source = base.file = photo;
  request.layers.push_back(std::move(base));
  request.cmyk = cmyk;
  request.depth = depth;
  return request;
}

void HostRun(benchmark::State& state) {
  const int depth = int(state.range(0));
  const bool cmyk = state.range(1) != 0;
  const std::string photo = PhotoFile(depth);
  if (!Module()) {
    state.SkipWithError("no plug-in bundle");
    return;
  }
  double decode = 0, describe = 0, filter = 0, commit = 0, encode = 0, peak = 0, pixels = 0;
  for (auto _ : state) {
    ResetPeakResident();
    const size_t before = PeakResident();
    Clock::time_point t0 = Clock::now();
    hostapp::Document doc;
    std::string error;
    if (!hostapp::BuildDocument(PhotoRequest(photo, depth, cmyk), &doc, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    pixels = double(doc.pixelCount());
    Clock::time_point t1 = Clock::now();
    hostapp::HostSession session(*Module());
    session.SetChecks(false);  // the plain run
    session.SetDocument(std::move(doc));
    hostapp::ActionDescriptor none;
    session.PlayDescriptor(&none, plugInDialogDontDisplay);
    session.Call(filterSelectorParameters);
    session.Call(filterSelectorPrepare);
    Clock::time_point t2 = Clock::now();
    const int16_t result = session.Call(filterSelectorStart);  // staging, engine, write-back into outData
    Clock::time_point t3 = Clock::now();
    session.Call(filterSelectorFinish);  // the result becomes the layer
    Clock::time_point t4 = Clock::now();
    if (result != 0) {
      state.SkipWithError(("Start ended with " + std::to_string(result)).c_str());
      return;
    }
    hostapp::StagedFile out;
    const std::string outPath = photo + ".out.png";
    if (!hostapp::StagePngRows(outPath, hostapp::TargetLayerRows(session.document()), &out, &error) ||
        !out.Commit(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Clock::time_point t5 = Clock::now();
    std::remove(outPath.c_str());
    decode += Seconds(t0, t1), describe += Seconds(t1, t2), filter += Seconds(t2, t3), commit += Seconds(t3, t4);
    encode += Seconds(t4, t5);
    peak = std::max(peak, double(PeakResident() - std::min(before, PeakResident())));
  }
  const double n = double(state.iterations());
  state.counters["decode_s"] = decode / n;      // the PNG read, its rows straight into the document
  state.counters["document_s"] = describe / n;  // the document described to the filter (session set up)
  state.counters["filter_s"] = filter / n;      // Start: staging, engine, write-back into the out buffer
  state.counters["writeback_s"] = commit / n;   // the out buffer becoming the layer
  state.counters["encode_s"] = encode / n;      // the layer written and put in place as PNG
  state.counters["peak_B/px"] = peak / std::max(1.0, pixels);
}

// The PNG encoder alone: the photo's document staged as the program writes
// it (not committed: no fsync), over and over. Real time and the process's
// CPU time (all threads), the file's size per pixel. TESSERLACE_THREADS sets
// the threads.
void Encode(benchmark::State& state) {
  const int depth = int(state.range(0));
  const std::string photo = PhotoFile(depth), outPath = photo + ".enc.png";
  hostapp::Document doc;
  std::string error;
  if (!hostapp::BuildDocument(PhotoRequest(photo, depth, false), &doc, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double bytes = 0;
  for (auto _ : state) {
    auto out = std::make_unique<hostapp::StagedFile>();
    if (!hostapp::StagePngRows(outPath, hostapp::TargetLayerRows(doc), out.get(), &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    bytes = double(std::ftell(out->stream()));
    out.reset();  // not committed: the staged file goes
    state.ResumeTiming();
  }
  state.counters["file_B/px"] = bytes / double(doc.pixelCount());
}

// The PNG decoder alone: the photo read into a document, as the program
// reads it, over and over. Real time and the process's CPU time.
void Decode(benchmark::State& state) {
  const int depth = int(state.range(0));
  const bool cmyk = state.range(1) != 0;
  const std::string photo = PhotoFile(depth);
  for (auto _ : state) {
    hostapp::Document doc;
    std::string error;
    if (!hostapp::BuildDocument(PhotoRequest(photo, depth, cmyk), &doc, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    doc = hostapp::Document();
    state.ResumeTiming();
  }
}

// Runs argv, with its wall time and peak resident size; false when it failed.
bool Spawn(const std::vector<std::string>& args, double* seconds, double* peakBytes) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point t0 = Clock::now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // The child's own peak, read from its status while it runs: the rusage
  // figure would include this process's peak, which the exec carries over.
  int status = 0;
  double peak = 0;
  const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    std::ifstream f(statusFile);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, double(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024);
    usleep(1000);
  }
  *seconds = Seconds(t0, Clock::now());
  *peakBytes = peak;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ProgramVsConvert(benchmark::State& state) {
  const int depth = int(state.range(0));
  const bool cmyk = state.range(1) != 0;
  const std::string photo = PhotoFile(depth), out = photo + ".prog.png", conv = photo + ".conv.png";
  const std::string registry = photo + ".registry";
  std::vector<std::string> program = {TESSERLACE_PROGRAM, photo, "-o", out, "-q", "--registry", registry};
  if (cmyk) program.insert(program.end(), {"--mode", "cmyk"});
  const std::vector<std::string> convert = {"convert", photo, "-define", "png:compression-level=1", conv};
  double ours = 0, theirs = 0, peak = 0;
  bool haveConvert = true;
  for (auto _ : state) {
    double t = 0, rss = 0;
    if (!Spawn(program, &t, &rss)) {
      state.SkipWithError("the program failed");
      return;
    }
    ours += t, peak = std::max(peak, rss);
    if (haveConvert && Spawn(convert, &t, &rss)) theirs += t;
    else haveConvert = false;
  }
  // The program writes a CMYK document's PAM beside its PNG, named after it.
  for (const std::string& f : {out, conv, registry, out.substr(0, out.size() - 4) + ".cmyk.pam"})
    std::remove(f.c_str());
  const double n = double(state.iterations());
  state.counters["program_s"] = ours / n;
  state.counters["program_peak_B/px"] = peak / (4000.0 * 3000.0);
  if (haveConvert) {
    state.counters["convert_l1_s"] = theirs / n;
    state.counters["program/convert"] = ours / theirs;
  }
}

}  // namespace

// depth, cmyk
BENCHMARK(HostRun)->Args({8, 0})->Args({16, 0})->Args({8, 1})->Args({16, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProgramVsConvert)
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({8, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(Encode)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime();
// depth, cmyk
BENCHMARK(Decode)
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({8, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(FourMemoryPasses)->Unit(benchmark::kMillisecond)->Iterations(5);
// depth, cmyk
BENCHMARK(SilentRun)->Args({8, 0})->Args({16, 0})->Args({8, 1})->Args({16, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemovePhotoFiles();
  return 0;
}
