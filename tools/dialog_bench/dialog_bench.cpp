// Times the dialog headless on a 4000 x 3000 picture, in the same process as
// the core (the robot drives the real dialog), and prints each step as a
// fraction of the final filter run:
//   open      Start until the dialog waits for input (staging, first preview, navigator)
//   material  a material slider's action: the cached pattern rendered again
//   geometry  a geometry slider's action: the pattern grown and rendered again
//   pan       a drag of the preview released: the new window staged and rendered
//   fit       the Fit button: the whole area at the fitting divisor
// Each dialog step is the best of `repeats` runs (default 3). The host runs
// as the program runs by default, without its checks; --check keeps them.
// Usage: dialog_bench [repeats] [--check]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>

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
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

hostapp::Document Picture() {
  hostapp::DocumentRequest request;
  request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true,
                                               hostapp::MakeSampleImage(4000, 3000)});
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

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  bool checks = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--check") checks = true;
    else repeats = std::max(1, std::atoi(argv[i]));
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
  const hostapp::Document picture = Picture();

  double finalRun = 1e9;
  for (int i = 0; i < repeats; ++i) {
    hostapp::HostSession s(*module, &PluginMain);
    s.SetChecks(checks);
    s.SetDocument(picture);
    const hostapp::ActionDescriptor none;  // played without a dialog: the silent run
    s.PlayDescriptor(&none, plugInDialogDontDisplay);
    s.Call(filterSelectorParameters);
    const auto t0 = Clock::now();
    s.Call(filterSelectorStart);
    Keep(&finalRun, Seconds(t0, Clock::now()));
  }

  Times best;
  for (int i = 0; i < repeats; ++i) {
    ui::Robot& robot = ui::UseHeadlessBackend(true).robot();
    hostapp::HostSession s(*module, &PluginMain);
    s.SetChecks(checks);
    s.SetDocument(picture);
    s.Call(filterSelectorParameters);
    Clock::time_point start, mark;
    auto timed = [&](double* slot, std::function<void()> step) {
      robot.then([slot, step] {
        const auto t0 = Clock::now();
        step();
        Keep(slot, Seconds(t0, Clock::now()));
      });
    };
    robot.then([&] { Keep(&best.open, Seconds(start, Clock::now())); });
    timed(&best.material, [] {
      MySliderGVP* s = DialogController()->slider("iShininess");
      s->SetValue(40);
      DialogController()->MaterialPressed(s);
    });
    timed(&best.geometry, [] {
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
    robot.then([&] { Keep(&best.pan, Seconds(mark, Clock::now())); });
    timed(&best.fit, [] { DialogController()->FitPressed(nullptr); });
    robot.then([] { DialogController()->cancelPressed(nullptr); });
    start = Clock::now();
    s.Call(filterSelectorStart);
  }

  std::printf("final filter run on 4000 x 3000: %.3f s\n", finalRun);
  const struct {
    const char* name;
    double t;
  } rows[] = {{"open", best.open}, {"material", best.material}, {"geometry", best.geometry},
              {"pan", best.pan}, {"fit", best.fit}};
  for (const auto& r : rows) std::printf("%-9s %8.3f s  %6.3f of the final run\n", r.name, r.t, r.t / finalRun);
  return 0;
}
