// Times the dialog headless on a 4000 x 3000 picture, in the same process as
// the core (the robot drives the real dialog), and prints each step as a
// fraction of the final filter run:
//   open      Start until the dialog waits for input (staging, first preview, navigator)
//   material  a material slider's action: the cached pattern rendered again
//   geometry  a geometry slider's action: the pattern grown and rendered again
//   pan       a drag of the preview released: the new window staged and rendered
//   fit       the Fit button: the whole area at the fitting divisor
// Each run is a final run followed by one dialog session, so that the load
// of the moment weighs on both sides of a run's ratio alike. The opening's
// ratio is printed for every run (default 3) with its minimum, median and
// maximum and how many runs are above 0.3; the table gives each step's best
// run. The host runs as the program runs by default, without its checks;
// --check keeps them. The fonts are made ready before the first run, as the
// host program makes them ready while it decodes a --dialog run's input.
// --deep and --layers choose a 16-bit picture or a filtered layer with
// transparency over another (see Picture).
// Usage: dialog_bench [runs] [--check] [--deep] [--layers]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlueSetup.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/MySliderGVP.h"
#include "dialog/dialogmainGVP.h"
#include "host/Globals.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "hostapp/SampleImage.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/FontSetUp.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// --deep: 16 bits a sample; --layers: the filtered layer has transparency
// (an alpha ramp) over an opaque layer, so the opening composites one.
hostapp::Document Picture(bool deep, bool layers) {
  hostapp::DocumentRequest request;
  hostapp::RasterImage top = hostapp::MakeSampleImage(4000, 3000);
  if (layers) {
    request.layers.push_back(hostapp::LayerImage{"Paper", "the built-in picture", true, top});
    hostapp::RasterImage rgba = top;
    rgba.channels = 4;
    rgba.samples.resize(static_cast<size_t>(top.width) * top.height * 4);
    for (size_t i = 0, n = static_cast<size_t>(top.width) * top.height; i < n; ++i) {
      for (int k = 0; k < 3; ++k) rgba.samples[4 * i + k] = top.samples[3 * i + k];
      rgba.samples[4 * i + 3] = static_cast<uint16_t>(i % static_cast<size_t>(top.width) * 255 / top.width);
    }
    top = std::move(rgba);
  }
  request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true, std::move(top)});
  if (deep) request.depth = 16;
  hostapp::Document doc;
  std::string error;
  if (!hostapp::BuildDocument(request, &doc, &error)) std::fprintf(stderr, "dialog_bench: %s\n", error.c_str());
  return doc;
}

struct Times {
  double open = 1e9, material = 1e9, geometry = 1e9, pan = 1e9, fit = 1e9;
};

void Keep(double* best, double t) {
  if (t < *best) *best = t;
}

constexpr double kOpenTarget = 0.3;  // of the final run

// The machine's load as uptime gives it: the ratios mean little without it.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + ", " + five + ", " + fifteen;
}

double FinalRun(const hostapp::PluginModule& module, const hostapp::Document& picture, bool checks) {
  hostapp::HostSession s(module, &PluginMain);
  s.SetChecks(checks);
  s.SetDocument(picture);
  const hostapp::ActionDescriptor none;  // played without a dialog: the silent run
  s.PlayDescriptor(&none, plugInDialogDontDisplay);
  s.Call(filterSelectorParameters);
  const auto t0 = Clock::now();
  s.Call(filterSelectorStart);
  return Seconds(t0, Clock::now());
}

// One dialog session driven by the robot: opened, edited, panned, fitted, cancelled.
Times DialogSession(const hostapp::PluginModule& module, const hostapp::Document& picture, bool checks) {
  Times t;
  ui::Robot& robot = ui::UseHeadlessBackend(true).robot();
  hostapp::HostSession s(module, &PluginMain);
  s.SetChecks(checks);
  s.SetDocument(picture);
  s.Call(filterSelectorParameters);
  Clock::time_point start, mark;
  auto timed = [&](double* slot, std::function<void()> step) {
    robot.then([slot, step] {
      const auto t0 = Clock::now();
      step();
      *slot = Seconds(t0, Clock::now());
    });
  };
  robot.then([&] { t.open = Seconds(start, Clock::now()); });
  timed(&t.material, [] {
    MySliderGVP* s = DialogController()->slider("iShininess");
    s->SetValue(40);
    DialogController()->MaterialPressed(s);
  });
  timed(&t.geometry, [] {
    MySliderGVP* s = DialogController()->slider("iWidth");
    s->SetValue(60);
    DialogController()->GeometryPressed(s);
  });
  auto previewAt = [](double dx) {
    return [dx](ui::Window& w) -> std::optional<ui::Point> {
      MyPreviewGVP* p = DialogController() ? DialogController()->iPreview() : nullptr;
      if (!p || p->window() != &w) return std::nullopt;
      return p->convertPointToView(ui::Point{p->bounds().midX() + dx, p->bounds().midY()}, nullptr);
    };
  };
  robot.press(previewAt(0));
  robot.dragTo(previewAt(-120), 3);
  robot.then([&] { mark = Clock::now(); });
  robot.release();
  robot.then([&] { t.pan = Seconds(mark, Clock::now()); });
  timed(&t.fit, [] { DialogController()->FitPressed(nullptr); });
  robot.then([] { DialogController()->cancelPressed(nullptr); });
  start = Clock::now();
  s.Call(filterSelectorStart);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool checks = false, deep = false, layers = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--check") checks = true;
    else if (std::string(argv[i]) == "--deep") deep = true;
    else if (std::string(argv[i]) == "--layers") layers = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  unsetenv("TESSERLACE_DIALOG");
  std::string error;
  auto module = hostapp::PluginModule::Load(TESSERLACE_BUNDLE, &error);
  if (!module) {
    std::fprintf(stderr, "dialog_bench: %s\n", error.c_str());
    return 1;
  }
  ResetBundleLookup(TESSERLACE_BUNDLE);
  InstallDialogGlue();
  const hostapp::Document picture = Picture(deep, layers);
  // As the host program does while it decodes the input of a --dialog run.
  ui::WarmUpFonts();
  std::printf("load average at the start: %s\n", Load().c_str());

  double finalRun = 1e9;
  Times best;
  std::vector<double> openRatios;
  for (int i = 0; i < runs; ++i) {
    const double final = FinalRun(*module, picture, checks);
    const Times t = DialogSession(*module, picture, checks);
    Keep(&finalRun, final);
    Keep(&best.open, t.open);
    Keep(&best.material, t.material);
    Keep(&best.geometry, t.geometry);
    Keep(&best.pan, t.pan);
    Keep(&best.fit, t.fit);
    openRatios.push_back(t.open / final);
    std::printf("run %2d: final %.3f s, open %.3f s = %.3f of it\n", i + 1, final, t.open, t.open / final);
  }

  std::vector<double> sorted = openRatios;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  const auto above = std::count_if(sorted.begin(), sorted.end(), [](double r) { return r > kOpenTarget; });
  std::printf("open / final run over %zu runs: min %.3f  median %.3f  max %.3f  above %.1f: %td\n", n, sorted.front(),
              median, sorted.back(), kOpenTarget, above);

  std::printf("load average at the end: %s\n", Load().c_str());
  std::printf("final filter run on 4000 x 3000: %.3f s (best run)\n", finalRun);
  const struct {
    const char* name;
    double t;
  } rows[] = {{"open", best.open}, {"material", best.material}, {"geometry", best.geometry},
              {"pan", best.pan}, {"fit", best.fit}};
  for (const auto& r : rows) std::printf("%-9s %8.3f s  %6.3f of the final run\n", r.name, r.t, r.t / finalRun);
  return 0;
}
