// The real dialog in a real X window: it opens on a picture, a slider's knob
// dragged with the X server's own input (XTEST) re-renders the preview, and
// OK writes the result into the document. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "dialog/MyPreviewGVP.h"
#include "dialog/tests/DialogSession.h"
#include "dialog/tests/FakeXInput.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/SampleImage.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Timer.h"
#include "platform/ui/X11Backend.h"

using namespace dialogtest;

namespace {

dialogmainGVP* C() { return DialogController(); }

std::vector<uint8_t> PreviewPixels() {
  const ui::BitmapImageRep* b = C() && C()->iPreview() ? C()->iPreview()->bitmap() : nullptr;
  if (!b) return {};
  return std::vector<uint8_t>(b->bitmapData(), b->bitmapData() + b->bytesPerRow() * b->pixelsHigh());
}

TEST(DialogX11, ARealDragOnASliderRendersThePreviewAndOKWritesTheResult) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  std::string error;
  std::unique_ptr<ui::Backend> x11 = ui::CreateX11Backend(&error);
  if (!x11) GTEST_SKIP() << error;
  FakeXInput input;
  if (!input.usable()) GTEST_SKIP() << "the X server has no XTEST";
  ui::Application& app = ui::Application::shared();
  app.setBackend(std::move(x11));
  app.resetForTesting();
  unsetenv("TESSERLACE_DIALOG");

  PluginFolder folder;
  ResetBundleLookup(folder.bundle().c_str());
  widgetBundle = nullptr;
  pluginBundle = nullptr;
  InstallDialogGlue();
  ResetPreviewRenders();
  hostapp::DocumentRequest request;
  request.layers.push_back(
      hostapp::LayerImage{"Background", "the built-in picture", true, hostapp::MakeSampleImage(800, 600)});
  hostapp::Document doc;
  ASSERT_TRUE(hostapp::BuildDocument(request, &doc, &error)) << error;
  const std::vector<uint16_t> before = doc.targetLayer().samples;
  auto session = std::make_unique<hostapp::HostSession>(RealPlugin(), &PluginMain);
  session->SetDocument(std::move(doc));
  ASSERT_EQ(session->Call(filterSelectorParameters), noErr);

  // The gestures, one step a tick of a timer that fires inside the dialog's loop.
  int step = 0, rendersBefore = 0;
  std::vector<uint8_t> shownBefore, shownAfter;
  bool opened = false;
  auto onRoot = [](ui::View* v, ui::Point local, int* x, int* y) {
    unsigned long xid = 0;
    int rootX = 0, rootY = 0;
    ui::Window* w = v->window();
    if (!X11WindowGeometry(*w, &xid, &rootX, &rootY)) return false;
    const ui::Point p = v->convertPointToView(local, nullptr);
    *x = rootX + static_cast<int>(p.x);
    *y = rootY + static_cast<int>(w->contentSize().height - p.y);
    return true;
  };
  auto knob = [&](double value, int* x, int* y) {
    MySliderSmallGVP* part = C()->slider("iWidth")->iSlider();
    const double t = (value - part->minValue()) / (part->maxValue() - part->minValue());
    return onRoot(part, ui::Point{6 + (part->bounds().width() - 12) * t, part->bounds().midY()}, x, y);
  };
  std::shared_ptr<ui::Timer> ticks = ui::Timer::scheduledTimer(0.1, true, [&](ui::Timer&) {
    int x = 0, y = 0;
    ++step;
    if (step == 8) {  // the window is up and drawn
      opened = C() && C()->dialogMainWindow()->isVisible();
      shownBefore = PreviewPixels();
      rendersBefore = PreviewRenders().renders;
      EXPECT_TRUE(X11ScreenshotPNG(*C()->dialogMainWindow(), TESSERLACE_ARTIFACTS_DIR "/dialog_x11_open.png"));
      if (knob(80, &x, &y)) input.move(x, y);
      input.flush();
    } else if (step == 9) {
      input.button(true);
      input.flush();
    } else if (step >= 10 && step < 18) {
      if (knob(80 - 5 * (step - 9), &x, &y)) input.move(x, y);
      input.flush();
    } else if (step == 18) {
      input.button(false);
      input.flush();
    } else if (step > 18 && step < 60 && PreviewRenders().renders > rendersBefore && shownAfter.empty()) {
      shownAfter = PreviewPixels();
      EXPECT_TRUE(X11ScreenshotPNG(*C()->dialogMainWindow(), TESSERLACE_ARTIFACTS_DIR "/dialog_x11_dragged.png"));
      auto* ok = dynamic_cast<ui::View*>(C()->outlet("iOKBtn"));
      if (onRoot(ok, ui::Point{ok->bounds().midX(), ok->bounds().midY()}, &x, &y)) input.move(x, y);
      input.flush();
    } else if (!shownAfter.empty() && step < 200) {
      input.button(true);
      input.button(false);
      input.flush();
      shownAfter.push_back(0);  // clicked once
    } else if (step >= 200 && C()) {
      C()->cancelPressed(nullptr);  // nothing happened in time: end the test's dialog
    }
  });
  const int16_t result = session->Call(filterSelectorStart);
  ticks->invalidate();
  EXPECT_TRUE(opened);
  EXPECT_EQ(result, noErr);
  ASSERT_FALSE(shownBefore.empty());
  ASSERT_FALSE(shownAfter.empty());
  shownAfter.pop_back();
  EXPECT_NE(shownAfter, shownBefore);  // the drag re-rendered the preview
  const auto* params = reinterpret_cast<const TFilterParams*>(session->handles().Data(session->record().parameters));
  EXPECT_LT(params->Width, 79);
  EXPECT_NE(session->document().targetLayer().samples, before);  // OK wrote the result

  session.reset();
  SetDialogGlue(DialogGlue{});
  ResetBundleLookup(nullptr);
  widgetBundle = nullptr;
  pluginBundle = nullptr;
  ui::UseHeadlessBackend();
}

}  // namespace
