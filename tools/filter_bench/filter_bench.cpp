// The whole host run a user waits for, and one silent run of the plug-in.
//
// HostRun: a 12-megapixel photograph-like PNG (the built-in picture with
// sensor-like noise, written at zlib's default level as a camera export would
// be) read into a document, described to the filter, filtered, committed and
// written as PNG at the default level, in-process, each stage timed, with
// the peak resident size per pixel. ProgramVsTools: the tesserlace program
// itself on that file (and on a 1-megapixel one) beside ImageMagick's
// convert and libvips' copy, by turns in each round (when installed), with
// the ratios of their wall and CPU times. ProgramThreads: the program on one
// thread against eight. ProgramDepthsAndModes: its 16-bit and CMYK runs
// against the 8-bit RGB run. Encode and Decode: the PNG encoder and decoder
// alone on that picture's document, their CPU time beside the real time.
// TESSERLACE_BENCH_PHOTO=FILE (and TESSERLACE_BENCH_PHOTO_SMALL for the
// megapixel case) use other pictures; TESSERLACE_BENCH_ROUNDS sets the
// rounds of the program benchmarks (5); TESSERLACE_BENCH_PROGRAM runs
// another build's program in them.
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

// The test picture's file for a depth (and a size: 4000 x 3000 unless
// asked): made once, beside the other temporaries.
std::string PhotoFile(int depthBits, int32_t width = 4000, int32_t height = 3000) {
  const bool whole = width == 4000 && height == 3000;
  if (const char* given = std::getenv(whole ? "TESSERLACE_BENCH_PHOTO" : "TESSERLACE_BENCH_PHOTO_SMALL")) return given;
  const std::string path = "/tmp/tesserlace-bench-photo" + std::to_string(depthBits) + "-" + std::to_string(width) +
                           "-" + std::to_string(getpid()) + ".png";
  static std::map<std::string, std::string> made;
  if (made.count(path)) return made[path];
  hostapp::RasterImage img = hostapp::MakeSampleImage(width, height);
  uint32_t seed = 12345;
  for (uint16_t& v : img.samples) {
    seed = seed * 1664525u + 1013904223u;
    const int noisy = std::clamp(int(v) + int((seed >> 24) % 25) - 12, 0, 255);
    v = uint16_t(depthBits == 16 ? noisy * 257 + int((seed >> 8) & 0xFF) % 257 : noisy);
  }
  img.depth = depthBits;
  std::string error;
  if (!hostapp::WritePng(path, img, &error, 6)) std::fprintf(stderr, "filter_bench: %s\n", error.c_str());
  made[path] = path;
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

// One spawned run: its wall time, CPU time (user + system, all its threads)
// and peak resident size.
struct RunTimes {
  double wall = 0, cpu = 0, peak = 0;
};

// Runs argv with `env` added to this process's environment; false when it
// could not start or failed.
bool Spawn(const std::vector<std::string>& args, RunTimes* times, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point t0 = Clock::now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // The child's own peak, read from its status while it runs: the rusage
  // figure would include this process's peak, which the exec carries over.
  int status = 0;
  double peak = 0;
  struct rusage usage {};
  const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return false;
    std::ifstream f(statusFile);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, double(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024);
    usleep(1000);
  }
  times->wall = Seconds(t0, Clock::now());
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  times->cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
  times->peak = peak;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rounds of runs taken one after the other in each round, so that a change
// in the machine's load falls on all of them: TESSERLACE_BENCH_ROUNDS (5).
int Rounds() {
  const char* v = std::getenv("TESSERLACE_BENCH_ROUNDS");
  const int n = v ? std::atoi(v) : 5;
  return std::clamp(n, 1, 1000);
}

// The minimum, median and maximum of a ratio over the rounds, as counters.
void RatioCounters(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  state.counters[name + "_min"] = ratios.front();
  state.counters[name + "_med"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  state.counters[name + "_max"] = ratios.back();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The program's command line on `photo` at a depth and mode: this build's
// program, or TESSERLACE_BENCH_PROGRAM (another build's, to compare).
std::vector<std::string> ProgramArgs(const std::string& photo, const std::string& out, int depth, bool cmyk) {
  const char* other = std::getenv("TESSERLACE_BENCH_PROGRAM");
  std::vector<std::string> a = {other && *other ? other : TESSERLACE_PROGRAM, photo, "-o", out, "-q", "--registry", photo + ".registry",
                                "--depth", std::to_string(depth)};
  if (cmyk) a.insert(a.end(), {"--mode", "cmyk"});
  return a;
}

void RemoveOutputs(const std::string& photo, const std::vector<std::string>& outs) {
  for (const std::string& f : outs) {
    std::remove(f.c_str());
    std::remove((f.substr(0, f.size() - 4) + ".cmyk.pam").c_str());  // a CMYK run's file beside its PNG
  }
  std::remove((photo + ".registry").c_str());
  std::remove((photo + ".registry.lock").c_str());
}

// The tesserlace program, ImageMagick's `convert IN -define
// png:compression-level=1 OUT` and libvips' `vips copy IN OUT[compression=1]`
// on the same file, one after the other in each round: the program's wall
// time against vips' and convert's, its CPU time against convert's (min,
// median and max over the rounds), and its peak resident size per pixel. A
// tool that is not installed is left out. Arguments: depth, cmyk, and the
// picture's side (0: 4000 x 3000; 1: about a megapixel, 1155 x 866).
void ProgramVsTools(benchmark::State& state) {
  const int depth = int(state.range(0));
  const bool cmyk = state.range(1) != 0, small = state.range(2) != 0;
  const int32_t w = small ? 1155 : 4000, h = small ? 866 : 3000;
  const std::string photo = PhotoFile(depth, w, h), out = photo + ".prog.png", conv = photo + ".conv.png",
                    vips = photo + ".vips.png";
  const std::vector<std::string> program = ProgramArgs(photo, out, depth, cmyk);
  const std::vector<std::string> convert = {"convert", photo, "-define", "png:compression-level=1", conv};
  const std::vector<std::string> vipsCopy = {"vips", "copy", photo, vips + "[compression=1]"};
  std::vector<double> wallVsVips, wallVsConvert, cpuVsConvert, ours, oursCpu, theirs, theirsCpu, vipsWall;
  std::vector<double> peaks;  // per pixel
  bool haveConvert = true, haveVips = true;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      RunTimes p, c, v;
      if (!Spawn(program, &p)) {
        state.SkipWithError("the program failed");
        return;
      }
      ours.push_back(p.wall), oursCpu.push_back(p.cpu), peaks.push_back(p.peak / (double(w) * double(h)));
      haveConvert = haveConvert && Spawn(convert, &c);
      haveVips = haveVips && Spawn(vipsCopy, &v);
      if (haveConvert) {
        theirs.push_back(c.wall), theirsCpu.push_back(c.cpu);
        wallVsConvert.push_back(p.wall / c.wall), cpuVsConvert.push_back(p.cpu / c.cpu);
      }
      if (haveVips) vipsWall.push_back(v.wall), wallVsVips.push_back(p.wall / v.wall);
    }
  }
  RemoveOutputs(photo, {out, conv, vips});
  state.counters["program_s"] = Median(ours);
  state.counters["program_cpu_s"] = Median(oursCpu);
  // The peak of every round: it moves with what the other programs left of the machine's huge pages.
  RatioCounters(state, "program_peak_B/px", peaks);
  if (haveConvert) {
    state.counters["convert_l1_s"] = Median(theirs);
    state.counters["convert_cpu_s"] = Median(theirsCpu);
    RatioCounters(state, "wall/convert", wallVsConvert);
    RatioCounters(state, "cpu/convert", cpuVsConvert);
  }
  if (haveVips) {
    state.counters["vips_l1_s"] = Median(vipsWall);
    RatioCounters(state, "wall/vips", wallVsVips);
  }
}

// The program on one thread and on TESSERLACE_THREADS=8, by turns: the
// speed-up of the wall time (min, median, max over the rounds).
void ProgramThreads(benchmark::State& state) {
  const std::string photo = PhotoFile(8), out = photo + ".threads.png";
  const std::vector<std::string> program = ProgramArgs(photo, out, 8, false);
  std::vector<double> speedUp, one, eight;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      RunTimes a, b;
      if (!Spawn(program, &a, {"TESSERLACE_THREADS=1"}) || !Spawn(program, &b, {"TESSERLACE_THREADS=8"})) {
        state.SkipWithError("the program failed");
        return;
      }
      one.push_back(a.wall), eight.push_back(b.wall), speedUp.push_back(a.wall / b.wall);
    }
  }
  RemoveOutputs(photo, {out});
  state.counters["1_thread_s"] = Median(one);
  state.counters["8_threads_s"] = Median(eight);
  RatioCounters(state, "speed-up", speedUp);
}

// The program's 16-bit RGB, 8-bit CMYK and 16-bit CMYK runs against its
// 8-bit RGB run of the same round (each on the picture at its depth): wall
// and CPU time ratios, min, median and max over the rounds.
void ProgramDepthsAndModes(benchmark::State& state) {
  struct Kind {
    const char* name;
    int depth;
    bool cmyk;
  } kinds[] = {{"rgb8", 8, false}, {"rgb16", 16, false}, {"cmyk8", 8, true}, {"cmyk16", 16, true}};
  std::map<std::string, std::vector<double>> wall, cpu;
  std::vector<std::string> outs;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      RunTimes base;
      for (const Kind& k : kinds) {
        const std::string photo = PhotoFile(k.depth), out = photo + "." + k.name + ".png";
        outs.push_back(out);
        RunTimes t;
        if (!Spawn(ProgramArgs(photo, out, k.depth, k.cmyk), &t)) {
          state.SkipWithError("the program failed");
          return;
        }
        if (k.depth == 8 && !k.cmyk) {
          base = t;
          continue;
        }
        wall[k.name].push_back(t.wall / base.wall);
        cpu[k.name].push_back(t.cpu / base.cpu);
      }
    }
  }
  RemoveOutputs(PhotoFile(8), outs);
  RemoveOutputs(PhotoFile(16), {});
  for (const auto& [name, ratios] : wall) RatioCounters(state, name + "/rgb8", ratios);
  for (const auto& [name, ratios] : cpu) RatioCounters(state, name + "/rgb8_cpu", ratios);
}

}  // namespace

// depth, cmyk
BENCHMARK(HostRun)->Args({8, 0})->Args({16, 0})->Args({8, 1})->Args({16, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
// depth, cmyk, small
BENCHMARK(ProgramVsTools)->Args({8, 0, 0})->Args({8, 0, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ProgramThreads)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ProgramDepthsAndModes)->Unit(benchmark::kMillisecond)->Iterations(1);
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
