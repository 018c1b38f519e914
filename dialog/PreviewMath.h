// The preview's arithmetic, apart from any view: the proxy request for the
// visible window at the zoom, the zoom steps, panning, the navigator's
// outline and click, the cross-hair's screen place and the layout of the
// controls under the preview. Everything is in whole proxy pixels.
#ifndef TESSERLACE_DIALOG_PREVIEWMATH_H
#define TESSERLACE_DIALOG_PREVIEWMATH_H

#include <cstdint>

#include "platform/pluginapi/PluginAPI.h"

// The zoom: ScaleF image pixels per preview pixel (1 = 100 %), AddScale the
// step (0 = fit, scaleFactor - 1 = 100 %; -1 asks for 100 %), scaleFactor
// the divisor that fits the whole filter area into the view.
struct ZoomState {
  float ScaleF = 1;
  float AddScale = -1;
  float scaleFactor = 1;
};

// The main preview's place in the proxy: origin and shown size.
struct PreviewWindow {
  int32_t Starti = 0, Startj = 0;
  int32_t PreviewWidth = 0, PreviewHeight = 0;
};

// The view size a zoom fits into, rounded up to a whole divisor, at least 1.
float FitScaleFactor(const VRect& filter, int32_t viewWidth, int32_t viewHeight);

// Takes the zoom to its step (scaleFactor from the view, ScaleF from
// AddScale), recentres and limits the origin, and returns the in rectangle
// to ask the host for (proxy pixels at ScaleF). The rectangle starts at the
// filter area's scaled corner and is at most PreviewWidth x PreviewHeight.
VRect ProxyRequest(ZoomState& zoom, PreviewWindow& view, const VRect& filter, int32_t viewWidth, int32_t viewHeight);

// The zoom buttons: the new step and which buttons stay enabled.
struct ZoomButtons {
  bool plusEnabled;
  bool minusEnabled;
};
ZoomButtons ZoomIn(ZoomState& zoom);
ZoomButtons ZoomOut(ZoomState& zoom);

// The percentage label, "%d%%" of int(100 / ScaleF); empty for ScaleF <= 0.
void ScaleLabelText(float scaleF, char* out, int capacity);

// Navigator: its scale (shown / filter size, at most 1) and picture size.
struct NavigatorFit {
  float ScaleS;
  int32_t PreviewWidth, PreviewHeight;
};
NavigatorFit FitNavigator(int32_t filterWidth, int32_t filterHeight, int32_t viewWidth, int32_t viewHeight);

// The outlined area of the main preview in navigator pixels (inclusive
// edges), each limited to 0..size - 1.
struct Outline {
  int32_t x0, x1, y0, y1;
};
Outline NavigatorOutline(const PreviewWindow& main, float scaleF, const NavigatorFit& nav);

// The main preview's origin that centres it on a navigator click at (px, fy)
// (navigator points, y down), with the navigator's view size.
void NavigatorClickOrigin(PreviewWindow& main, float scaleF, const NavigatorFit& nav, int32_t navViewWidth,
                          int32_t navViewHeight, double px, double fy);

// The cross-hair (X, Y in -100..100, Y up) for a point (px, fy) of the main
// view (fy downwards), and back. offX, offY centre the picture in the view.
struct CrossHairPoint {
  float X, Y;
};
CrossHairPoint CrossHairFromView(const PreviewWindow& view, float scaleF, int32_t widthIn, int32_t heightIn,
                                 int32_t offX, int32_t offY, double px, double fy);
void CrossHairToView(const PreviewWindow& view, float scaleF, int32_t widthIn, int32_t heightIn, int32_t offX,
                     int32_t offY, float X, float Y, double dx, double dy, float* screenX, float* screenY);

// Horizontal places of the controls under the preview after a resize.
struct UnderPreviewLayout {
  int32_t okX, cancelX, plusX, minusX, labelX, progressX, progressWidth;
};
UnderPreviewLayout LayoutUnderPreview(double previewX, double previewWidth, double okWidth, double plusWidth);

#endif
