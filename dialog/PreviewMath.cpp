#include "dialog/PreviewMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/pluginapi/PIUtilities.h"

namespace {

constexpr float kMaxScale = 65535;  // the host's 16.16 sampling rate holds no more

// A float that becomes a proxy coordinate: NaN and overflow go to 0 or the limit.
int32_t ToPixels(double v) {
  if (!(v == v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int32_t>(v);
}

float UsableScale(float s) { return s >= 1 && s <= kMaxScale ? s : 1; }

}  // namespace

float FitScaleFactor(const VRect& filter, int32_t viewWidth, int32_t viewHeight) {
  const double fw = RectWidth(filter), fh = RectHeight(filter);
  const double across = viewWidth > 0 ? fw / viewWidth : 0, down = viewHeight > 0 ? fh / viewHeight : 0;
  const double f = std::ceil(std::max(across, down));
  if (!(f > 1)) return 1;
  return static_cast<float>(std::min<double>(f, kMaxScale));
}

VRect ProxyRequest(ZoomState& zoom, PreviewWindow& view, const VRect& filter, int32_t viewWidth, int32_t viewHeight) {
  const float oldScale = UsableScale(zoom.ScaleF);
  zoom.scaleFactor = FitScaleFactor(filter, viewWidth, viewHeight);
  const float sf = zoom.scaleFactor;
  if (zoom.AddScale == -1) zoom.AddScale = sf - 1;
  zoom.ScaleF = std::min(sf, std::max(1.0f, sf - zoom.AddScale));
  if (!(zoom.ScaleF >= 1)) zoom.ScaleF = 1;  // a NaN step
  const int32_t n = static_cast<int32_t>(zoom.ScaleF);

  // The limits are those of the filter area: with a selection away from the
  // image corner, the image's size would let the window run off the area.
  const double W = RectWidth(filter), H = RectHeight(filter);
  VRect r{filter.top / n, filter.left / n, filter.bottom / n, filter.right / n};
  // At most the shown size from the area's own corner (from 0 the clip would
  // turn an offset area's rectangle inside out).
  r.bottom = std::min(r.bottom, r.top + view.PreviewHeight);
  r.right = std::min(r.right, r.left + view.PreviewWidth);

  view.Starti += (ToPixels(W / zoom.ScaleF) - ToPixels(W / oldScale)) / 2;
  view.Startj += (ToPixels(H / zoom.ScaleF) - ToPixels(H / oldScale)) / 2;
  view.Starti = std::max(view.Starti, 0);
  view.Startj = std::max(view.Startj, 0);
  if (zoom.AddScale == 0) {
    view.Starti = view.Startj = 0;
  } else {
    view.Starti = std::min(view.Starti, ToPixels(W / zoom.ScaleF - view.PreviewWidth));
    view.Startj = std::min(view.Startj, ToPixels(H / zoom.ScaleF - view.PreviewHeight));
    view.Starti = std::max(view.Starti, 0);
    view.Startj = std::max(view.Startj, 0);
  }
  r.top += view.Startj;
  r.bottom += view.Startj;
  r.left += view.Starti;
  r.right += view.Starti;
  return r;
}

ZoomButtons ZoomIn(ZoomState& zoom) {
  zoom.AddScale += 1;
  bool plus = true;
  if (zoom.AddScale >= zoom.scaleFactor - 1) {
    zoom.AddScale = zoom.scaleFactor - 1;
    plus = false;
  }
  return {plus, true};
}

ZoomButtons ZoomOut(ZoomState& zoom) {
  zoom.AddScale -= 1;
  bool minus = true;
  if (zoom.AddScale <= 0) {
    zoom.AddScale = 0;
    minus = false;
  }
  return {true, minus};
}

void ScaleLabelText(float scaleF, char* out, int capacity) {
  if (capacity <= 0) return;
  out[0] = 0;
  if (scaleF > 0) std::snprintf(out, static_cast<size_t>(capacity), "%d%%", ToPixels(100.0 / scaleF));
}

NavigatorFit FitNavigator(int32_t filterWidth, int32_t filterHeight, int32_t viewWidth, int32_t viewHeight) {
  double g = filterWidth > 0 && filterHeight > 0
                 ? std::min(static_cast<double>(viewWidth) / filterWidth, static_cast<double>(viewHeight) / filterHeight)
                 : 1;
  if (!(g > 0 && g <= 1)) g = 1;
  return {static_cast<float>(g), ToPixels(filterWidth * g), ToPixels(filterHeight * g)};
}

Outline NavigatorOutline(const PreviewWindow& main, float scaleF, const NavigatorFit& nav) {
  const double k = static_cast<double>(nav.ScaleS) * scaleF;
  auto limit = [](int32_t v, int32_t size) { return std::max(0, std::min(v, size - 1)); };
  const int32_t x0 = ToPixels(main.Starti * k), y0 = ToPixels(main.Startj * k);
  const int32_t x1 = ToPixels(x0 + main.PreviewWidth * k), y1 = ToPixels(y0 + main.PreviewHeight * k);
  return {limit(x0, nav.PreviewWidth), limit(x1, nav.PreviewWidth), limit(y0, nav.PreviewHeight),
          limit(y1, nav.PreviewHeight)};
}

void NavigatorClickOrigin(PreviewWindow& main, float scaleF, const NavigatorFit& nav, int32_t navViewWidth,
                          int32_t navViewHeight, double px, double fy) {
  // From the click through the navigator's centred picture to image pixels,
  // then to proxy pixels at the zoom: the click becomes the window's centre.
  const double k = static_cast<double>(nav.ScaleS) * UsableScale(scaleF);
  const int32_t offX = (navViewWidth - nav.PreviewWidth) / 2, offY = (navViewHeight - nav.PreviewHeight) / 2;
  main.Starti = ToPixels((px - offX) / k - main.PreviewWidth / 2);
  main.Startj = ToPixels((fy - offY) / k - main.PreviewHeight / 2);
}

CrossHairPoint CrossHairFromView(const PreviewWindow& view, float scaleF, int32_t widthIn, int32_t heightIn,
                                 int32_t offX, int32_t offY, double px, double fy) {
  const float s = UsableScale(scaleF);
  // At least one pixel: a tiny zoomed area must not divide by zero.
  const int32_t w = std::max(1, ToPixels(widthIn / s)), h = std::max(1, ToPixels(heightIn / s));
  const double X = (view.Starti + px - offX - w / 2) * 200 / w;
  const double Y = (h / 2 - (view.Startj + fy - offY)) * 200 / h;
  return {static_cast<float>(X), static_cast<float>(Y)};
}

void CrossHairToView(const PreviewWindow& view, float scaleF, int32_t widthIn, int32_t heightIn, int32_t offX,
                     int32_t offY, float X, float Y, double dx, double dy, float* screenX, float* screenY) {
  const float s = UsableScale(scaleF);
  *screenX = static_cast<float>(widthIn * (X / 200.0 + 0.5) / s - view.Starti + dx + offX);
  *screenY = static_cast<float>(view.PreviewHeight - (heightIn * (Y / -200.0 + 0.5) / s - view.Startj) - dy + offY);
}

UnderPreviewLayout LayoutUnderPreview(double previewX, double previewWidth, double okWidth, double plusWidth) {
  const int32_t half = ToPixels(0.5 * previewWidth);
  const int32_t c = ToPixels(previewX) + half + 1;  // the preview's centre line
  return {c - ToPixels(okWidth) + 180, c - 180, c - ToPixels(plusWidth) + 60, c - 60, c - 25,
          ToPixels(previewX) + 22, 2 * half - 50};
}
