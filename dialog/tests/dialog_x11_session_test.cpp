// The real dialog in a real X window: it opens on a picture, a slider's knob
// dragged with the X server's own input (XTEST) re-renders the preview, and
// OK writes the result into the document. Skipped without a display.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/tests/X11DialogSession.h"

using namespace dialogtest;

namespace {

std::vector<uint8_t> PreviewPixels() {
  dialogmainGVP* c = DialogController();
  const ui::BitmapImageRep* b = c && c->iPreview() ? c->iPreview()->bitmap() : nullptr;
  if (!b) return {};
  return std::vector<uint8_t>(b->bitmapData(), b->bitmapData() + b->bytesPerRow() * b->pixelsHigh());
}

// Where the Width slider's knob sits for `value`, on the root window.
bool Knob(double value, int* x, int* y) {
  MySliderSmallGVP* part = DialogController()->slider("iWidth")->iSlider();
  const double t = (value - part->minValue()) / (part->maxValue() - part->minValue());
  const ui::Point at{6 + (part->bounds().width() - 12) * t, part->bounds().midY()};
  return RootPoint(part, x, y, &at);
}

TEST_F(X11DialogTest, ARealDragOnASliderRendersThePreviewAndOKWritesTheResult) {
  OpenDocument(800, 600);
  std::vector<uint8_t> shownBefore, shownAfter;
  int rendersBefore = 0, x = 0, y = 0;
  WaitForDialog();
  steps_.then([&] {
    shownBefore = PreviewPixels();
    rendersBefore = PreviewRenders().renders;
    EXPECT_TRUE(ui::X11ScreenshotPNG(*C()->dialogMainWindow(), Artifact("dialog_x11_open.png")));
    if (Knob(80, &x, &y)) input_.move(x, y);
    input_.button(true);
    input_.flush();
  });
  for (int k = 1; k <= 8; ++k)
    steps_.then([&, k] {
      if (Knob(80 - 5 * k, &x, &y)) input_.move(x, y);
      input_.flush();
    });
  steps_.then([this] {
    input_.button(false);
    input_.flush();
  });
  steps_.waitFor("the preview rendered after the drag", [&] { return PreviewRenders().renders > rendersBefore; });
  steps_.then([&] {
    shownAfter = PreviewPixels();
    EXPECT_TRUE(ui::X11ScreenshotPNG(*C()->dialogMainWindow(), Artifact("dialog_x11_dragged.png")));
    ClickView(input_, Outlet("iOKBtn"));
  });
  EXPECT_EQ(RunDialog(), noErr);
  ASSERT_FALSE(shownBefore.empty());
  EXPECT_NE(shownAfter, shownBefore);  // the drag re-rendered the preview
  EXPECT_LT(Params()->Width, 79);
  EXPECT_NE(session_->document().targetLayer().samples, before_);  // OK wrote the result
}

}  // namespace
