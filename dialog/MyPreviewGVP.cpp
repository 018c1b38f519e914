/*
 * Shows the filter's result and lets the mouse pan it and move crosshairs. With iStyle 1 a view is
 * the navigator, a small picture of the whole area with the visible part outlined; otherwise it is
 * the main preview. The main path runs from SetupFilterRecordForProxy, which asks the host for
 * pixels, through AdvancedState and DoFilter to RasterBuffer, which turns the output into iBitmap
 * for Draw. The two views meet through the globals Preview and Preview1: the navigator moves the
 * main view's origin and has it render, and the main view has the navigator redraw its outline.
 */
#include "dialog/MyPreviewGVP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "host/FilterRun.h"
#include "host/Globals.h"
#include "host/HostPixels.h"
#include "host/ImageGlobals.h"
#include "host/Staging.h"
#include "platform/pluginapi/PIUtilities.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Window.h"

using ui::Event;
using ui::EventType;

namespace {

// The host's Rect has 16-bit sides: 40000 becomes 32767 and a negative size 0, where a plain cast
// would wrap.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::max(0, std::min(v, 32767))); }

bool CmykDocument(const FilterRecord& fr) {
  return fr.imageMode == plugInModeCMYKColor || fr.imageMode == plugInModeCMYK64;
}

// The main preview's 8-pixel checkerboard, aligned to the image.
unsigned Checker8(ptrdiff_t x, ptrdiff_t y) { return ((x / 8 + y / 8) % 2) ? 204u : 255u; }

// Pixel x of an output row as 8-bit R, G, B in d: with four planes or more
// blended by the fourth sample over `under` (RGB) or else the cell's grey.
void OutputPixel(const uint8_t* row, int x, int planes, bool deep, const uint8_t* under, unsigned cell, uint8_t* d) {
  auto sample = [&](int k) -> unsigned {
    if (!deep) return row[static_cast<size_t>(x) * planes + k];
    uint16_t v;
    // Copied bytewise, since a row need not be aligned for 16-bit reads.
    std::memcpy(&v, row + (static_cast<size_t>(x) * planes + k) * 2, 2);
    return Convert16to8(v);
  };
  // No fourth sample means no alpha, so the colours go through unchanged. Callers have already
  // turned away fewer than three planes.
  if (planes < 4) {
    for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(sample(k));
    return;
  }
  const float a = sample(3) / 255.0f;
  for (int k = 0; k < 3; ++k) {
    const float below = under ? under[k] : static_cast<float>(cell);
    // A sample of 200 with alpha 128 over 255 gives 100.4 + 127.0, cut to 227.
    d[k] = static_cast<uint8_t>(static_cast<int>(sample(k) * a + below * (1 - a)) % 256);
  }
}

}  // namespace

MyPreviewGVP::MyPreviewGVP(ui::Rect frame) : ui::View(frame) {
  TakeFrameSize();
  tracking_ = addTrackingArea(ui::Rect{ui::Point{0, 0}, frame.size},
                              ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved |
                                  ui::kTrackingCursorUpdate | ui::kTrackingActiveAlways,
                              this);
}

void MyPreviewGVP::awakeFromNib() {
  iDrawCrossHair = 0;
  crossHairs_.clear();
  // mouseMoved needs this: a window does not send move events by default.
  if (window()) window()->setAcceptsMouseMovedEvents(true);
}

void MyPreviewGVP::updateTrackingAreas() {
  // The old area goes first, or the view would be told of each move twice after a resize.
  if (tracking_) removeTrackingArea(tracking_);
  tracking_ = addTrackingArea(bounds(),
                              ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved |
                                  ui::kTrackingCursorUpdate | ui::kTrackingActiveAlways,
                              this);
}

void MyPreviewGVP::resetCursorRects() { addCursorRect(bounds(), ui::Cursor::openHandCursor()); }

void MyPreviewGVP::TakeFrameSize() {
  iWidth_ = static_cast<int32_t>(frame().width());
  iHeight_ = static_cast<int32_t>(frame().height());
}

// Replaces the whole set with fresh objects, so earlier positions are lost; a negative count gives
// an empty set.
void MyPreviewGVP::allocCrossHairs(int n) { crossHairs_.assign(static_cast<size_t>(std::max(n, 0)), TCrossHairObject{}); }

void MyPreviewGVP::SetDrawCrossHair(uint8_t on) {
  iDrawCrossHair = on;
  setNeedsDisplay();
}

// ---- the host record ------------------------------------------------------

void MyPreviewGVP::SetupFilterRecordForProxy() {
  FilterRecord* fr = gFilterRecord;
  if (!fr) return;
  const VRect filter = GetFilterRect();
  // The order is top, left, bottom, right, so the height comes before the width.
  if (gData) gData->ProxyRect = Rect{0, 0, Clamp16(iHeight_), Clamp16(iWidth_)};
  SetInRect(filter);
  ZoomState zoom{ScaleF, AddScale, scaleFactor};
  const VRect r = ProxyRequest(zoom, window_, filter, iWidth_, iHeight_);
  // ProxyRequest works on a copy of the zoom and may change it, so the values are read back before
  // the rate is set from ScaleF below.
  ScaleF = zoom.ScaleF;
  AddScale = zoom.AddScale;
  scaleFactor = zoom.scaleFactor;
  // The engine and the staging read the origin from the image globals.
  Starti = window_.Starti;
  Startj = window_.Startj;
  // Input, mask and output share one rectangle, so a pixel has the same place in the three
  // buffers.
  SetInRect(r);
  SetMaskRect(r);
  SetOutRect(r);
  fr->inLoPlane = fr->outLoPlane = 0;
  // Asks for the full set of planes: 4 planes are numbers 0 to 3.
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  // Fixed is 16.16, so a ScaleF of 2 becomes 131072 and the host delivers every second pixel.
  fr->inputRate = fr->maskRate = static_cast<Fixed>(ScaleF * 65536.0f);
  fr->inputPadding = 255;
  fr->outputPadding = fr->maskPadding = fr->inputPadding;
  // The host fills its buffers for the request above during this call, so the fields must be set
  // by now.
  const OSErr result = HostAdvanceState();
  if (gResult) *gResult = result;
}

// Fits the whole filter area into the view. The resulting size and scale are what
// CreateWholePixtureForPreview1 samples with, so this runs before it.
void MyPreviewGVP::SetupFilterRecordForProxyAll() {
  const VRect filter = GetFilterRect();
  nav_ = FitNavigator(RectWidth(filter), RectHeight(filter), iWidth_, iHeight_);
  window_.PreviewWidth = nav_.PreviewWidth;
  window_.PreviewHeight = nav_.PreviewHeight;
}

// The order matters: the request brings in the pixels, staging prepares them and DoFilter renders.
// The bitmap is still the old one until RasterBuffer runs.
void MyPreviewGVP::StageAndRender() {
  SetupFilterRecordForProxy();
  AdvancedState();
  DoFilter();
}

void MyPreviewGVP::Initialize() {
  TakeFrameSize();
  window_.PreviewWidth = iWidth_;
  window_.PreviewHeight = iHeight_;
  // Starts at the area's top left corner, while ReInitialize keeps the place the user panned to.
  window_.Starti = window_.Startj = 0;
  if (iStyle == 1) {
    SetupFilterRecordForProxyAll();
    // The navigator does not run the filter here; it samples a picture of the source.
    CreateWholePixtureForPreview1(this);
  } else {
    StageAndRender();
  }
  RasterBuffer();
}

void MyPreviewGVP::ReInitialize() {
  TakeFrameSize();
  window_.PreviewWidth = iWidth_;
  window_.PreviewHeight = iHeight_;
  StageAndRender();
  RasterBuffer();
  setNeedsDisplay();
}

// ---- pictures ---------------------------------------------------------------

void MyPreviewGVP::RasterBuffer() {
  if (iStyle == 1) RasterNavigator();
  else RasterMain();
  setNeedsDisplay();
}

void MyPreviewGVP::NewBitmap(int w, int h) {
  // At least 1 by 1, so Draw has a bitmap even when there is nothing to show; iBitmapRect keeps
  // the real size.
  iBitmap = std::make_unique<ui::BitmapImageRep>(std::max(w, 1), std::max(h, 1));
  iBitmapRect = ui::MakeRect(0, 0, w, h);
}

void MyPreviewGVP::RasterMain() {
  FilterRecord* fr = gFilterRecord;
  const VRect out = fr ? GetOutRect() : VRect{0, 0, 0, 0};
  // The host may deliver less than the view asked for, so the size shrinks to the output
  // rectangle, or to 0 without a host record.
  window_.PreviewWidth = std::max(0, std::min(RectWidth(out), iWidth_));
  window_.PreviewHeight = std::max(0, std::min(RectHeight(out), iHeight_));
  const int w = window_.PreviewWidth, h = window_.PreviewHeight;
  NewBitmap(w, h);
  // Remembers the origin and scale this picture belongs to. Draw compares them with the current
  // ones to place an old picture while a new render is under way.
  pictureStarti_ = window_.Starti;
  pictureStartj_ = window_.Startj;
  pictureScale_ = ScaleF;
  // Leaves the new bitmap unfilled when there is no usable output.
  if (!fr || !fr->outData || w <= 0 || h <= 0 || fr->planes < 3) return;
  const bool deep = fr->depth == 16;
  const int planes = fr->planes;
  const size_t sampleBytes = deep ? 2 : 1;
  // Rows the host's buffer really holds, so a short row count never reads past it.
  if (fr->outRowBytes < static_cast<int64_t>(w) * planes * static_cast<int64_t>(sampleBytes)) return;
  const bool cmyk = CmykDocument(*fr);
  // The background is 8-bit, so deep output goes over the checkerboard. In a CMYK document a
  // background is used from five planes up.
  const bool overLayers = !deep && _byteBackground && !(cmyk && planes < 5);
  uint8_t* dst = iBitmap->bitmapData();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(fr->outData) + static_cast<ptrdiff_t>(y) * fr->outRowBytes;
    // The bitmap's rows may be padded, so a row is found by bytesPerRow and not by 3 * w.
    uint8_t* d = dst + static_cast<size_t>(y) * iBitmap->bytesPerRow();
    if (!deep && planes == 3) {  // the usual RGB output is the bitmap's own layout
      std::memcpy(d, row, static_cast<size_t>(w) * 3);
      continue;
    }
    for (int x = 0; x < w; ++x, d += 3) {
      // Pixels beyond the background's size get no colour from it and fall back to the
      // checkerboard.
      const uint8_t* under = overLayers && x < _width && y < _height
                                 ? _byteBackground + static_cast<ptrdiff_t>(y) * _rowbytesBackground + 3 * x
                                 : nullptr;
      OutputPixel(row, x, planes, deep, under, Checker8(x + window_.Starti, y + window_.Startj), d);
    }
  }
}

// Copies the rendered output into a picture of a given size, in both 16-bit and 8-bit form.
void MyPreviewGVP::CutRastered(TBmpColor& picture, int w, int h) const {
  if (!picture.Allocate(w, h)) return;
  FilterRecord* fr = gFilterRecord;
  if (!fr || !fr->outData || fr->planes < 3) return;
  const VRect out = GetOutRect();
  const int W = std::max(0, RectWidth(out)), H = std::max(0, RectHeight(out));
  const bool deep = fr->depth == 16;
  const int planes = fr->planes;
  if (fr->outRowBytes < static_cast<int64_t>(W) * planes * (deep ? 2 : 1)) return;
  // A larger output is cut about its centre; a smaller one leaves zeros.
  const int ox = W > w ? (W - w) / 2 : 0, oy = H > h ? (H - h) / 2 : 0;
  for (int y = 0; y < h && y + oy < H; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(fr->outData) + static_cast<ptrdiff_t>(y + oy) * fr->outRowBytes;
    for (int x = 0; x < w && x + ox < W; ++x) {
      uint8_t d[3];
      // Transparent parts are blended with the checkerboard here, even where the main preview
      // shows layers.
      OutputPixel(row, x + ox, planes, deep, nullptr, Checker8(x + ox + window_.Starti, y + oy + window_.Startj), d);
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      for (int k = 0; k < 3; ++k) {
        // Widens 8 bits to 16 by a factor of 256, so 255 becomes 65280.
        picture.rgb[i + k] = static_cast<uint16_t>(d[k] * 256);
        picture.rgb8[i + k] = d[2 - k];  // B, G, R
      }
    }
  }
}

void MyPreviewGVP::RasterNavigator() {
  const int w = window_.PreviewWidth, h = window_.PreviewHeight;
  NewBitmap(w, h);
  // The stored picture may still be missing or too small for this size; the bitmap then stays
  // empty.
  if (w <= 0 || h <= 0 || _Preview1RGB.size() < static_cast<size_t>(w) * h * 3) return;
  uint8_t* dst = iBitmap->bitmapData();
  for (int y = 0; y < h; ++y) {
    // _Preview1RGB holds the bottom row first and its colours as B, G, R; the bitmap wants the top
    // row first and R, G, B. For h = 100, row 0 comes from stored row 99.
    const uint8_t* s = _Preview1RGB.data() + static_cast<size_t>(h - 1 - y) * w * 3;
    uint8_t* d = dst + static_cast<size_t>(y) * iBitmap->bytesPerRow();
    for (int x = 0; x < w; ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  if (!Preview) return;
  // The outline is drawn for a window kept inside the area (the main
  // preview limits its own origin again before it stages).
  PreviewWindow shown = Preview->window_;
  const VRect filter = GetFilterRect();
  const float s = ScaleF >= 1 ? ScaleF : 1;
  // shown is a copy, so the limit does not touch the main view. An area 1000 wide at scale 2 is
  // 500 wide; with 300 visible the origin stays within 0 to 200. When the view is wider than the
  // area, the outer max gives 0.
  shown.Starti = std::max(0, std::min(shown.Starti, static_cast<int32_t>(RectWidth(filter) / s) - shown.PreviewWidth));
  shown.Startj = std::max(0, std::min(shown.Startj, static_cast<int32_t>(RectHeight(filter) / s) - shown.PreviewHeight));
  const Outline o = NavigatorOutline(shown, s, nav_);
  auto invert = [&](int x, int y) {
    uint8_t* p = dst + static_cast<size_t>(y) * iBitmap->bytesPerRow() + 3 * static_cast<size_t>(x);
    // Inverting makes the outline stand out on both light and dark pictures. The bitmap was
    // refilled above, so no old outline is left in it.
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(255 - p[k]);
  };
  for (int x = o.x0; x < o.x1; ++x) {
    invert(x, o.y0);
    invert(x, o.y1);
  }
  for (int y = o.y0; y < o.y1; ++y) {
    invert(o.x0, y);
    invert(o.x1, y);
  }
}

// Samples the source down to the navigator's size, blends its transparency and stores the result
// in _Preview1RGB. The preview pixmap is preferred; the whole-area picture serves when that is
// unusable or the document is CMYK.
void CreateWholePixtureForPreview1(MyPreviewGVP* navigator) {
  FilterRecord* fr = gFilterRecord;
  if (!navigator || !fr) return;
  const int w = navigator->PreviewWidth(), h = navigator->PreviewHeight();
  const float c = navigator->ScaleS();
  // Written as !(c > 0) so that NaN is turned away too, before the divisions by c.
  if (w <= 0 || h <= 0 || !(c > 0)) return;
  _SOURCECMYKMODE = CmykDocument(*fr) ? 1 : 0;

  const APixmap* layer = _PreviewPixmap && _PreviewPixmap->HasStorage() && _PreviewPixmap->Channels() >= 3 &&
                                 _PreviewPixmap->Width() > 0 && _PreviewPixmap->Height() > 0 && !_SOURCECMYKMODE
                             ? _PreviewPixmap
                             : nullptr;
  int32_t srcW = 0, srcH = 0;
  bool wholeAlpha = false;
  if (layer) {
    srcW = layer->Width();
    srcH = layer->Height();
  } else {
    // Read before the call, which may create the picture: a fresh fetch is what moves the host's
    // rectangles.
    const bool hadWhole = _WholeAllCreated == 1;
    if (!GetWholeAllPicture()) return;  // the old picture stays
    // Taking the whole area moved the host's rectangles: ask again for the
    // main preview's window, so the next render does not run on the whole area.
    if (!hadWhole && navigator->mainPreview()) navigator->mainPreview()->SetupFilterRecordForProxy();
    srcW = _WholeAllWidth;
    srcH = _WholeAllHeight;
    // Is there a plane beyond the colours? In RGB 4 planes pass (4 + 1 > 4) and 3 do not; in CMYK
    // it takes 5. Otherwise the fourth byte is ignored and the pixel is opaque.
    wholeAlpha = fr->planes + (_SOURCECMYKMODE ? 0 : 1) > 4;
  }
  if (srcW <= 0 || srcH <= 0) return;

  // Built aside and swapped in at the end, so an early return leaves the old picture whole.
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3);
  const APixmap* under = PreparePictureRows(_Background) ? _Background : nullptr;
  // The sampled columns once, and each row's planes once, not per pixel.
  std::vector<ptrdiff_t> columns(static_cast<size_t>(w));
  // At a scale of 0.25, column 10 reads source column 40. The limit keeps rounding at the right
  // edge inside the source.
  for (int x = 0; x < w; ++x) columns[static_cast<size_t>(x)] = std::min(static_cast<int32_t>(x / c), srcW - 1);
  for (int y = 0; y < h; ++y) {
    const ptrdiff_t sy = std::min(static_cast<int32_t>(y / c), srcH - 1);
    const uint8_t* planes[4] = {};
    if (layer)
      for (int k = 0; k < 4; ++k) planes[k] = k < 3 || layer->Channels() >= 4 ? layer->InnerRow(k, sy) : nullptr;
    const uint8_t* whole = layer ? nullptr : _WholeAllByte + sy * _WholeAllRowbytes;
    const bool underRow = under && sy < under->Height();
    const uint8_t* below[3] = {};
    // A background with fewer than three channels repeats its last one, so a grey one serves for
    // the three colours.
    if (underRow)
      for (int k = 0; k < 3; ++k) below[k] = PictureRow(*under, std::min(k, under->Channels() - 1), sy);
    // Filled from the bottom row up, which RasterNavigator undoes.
    uint8_t* d = picture.data() + static_cast<size_t>(h - 1 - y) * w * 3;
    for (int x = 0; x < w; ++x, d += 3) {
      const ptrdiff_t sx = columns[static_cast<size_t>(x)];
      uint8_t rgba[4];
      if (layer) {
        for (int k = 0; k < 3; ++k) rgba[k] = planes[k][sx];
        rgba[3] = planes[3] ? planes[3][sx] : 255;
      } else {
        std::memcpy(rgba, whole + 4 * sx, 4);
        if (!wholeAlpha) rgba[3] = 255;
      }
      const float a = rgba[3] / 255.0f;
      const bool overUnder = underRow && sx < under->Width();
      for (int k = 0; k < 3; ++k) {
        int v;
        if (overUnder) {
          v = static_cast<int>(rgba[k] * a + below[k][sx] * (1 - a));
        } else {
          // These cells are 15 pixels of the small picture and start with 204 in the corner,
          // unlike the main preview's.
          const int cell = ((y / 15 + x / 15) % 2) ? 255 : 204;
          v = static_cast<int>(rgba[k] * a + static_cast<int>((1 - a) * cell));
        }
        d[2 - k] = static_cast<uint8_t>(std::min(v, 255));  // stored B, G, R
      }
    }
  }
  _Preview1RGB.swap(picture);
}

// ---- drawing ----------------------------------------------------------------

void MyPreviewGVP::drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) {
  // The picture can be smaller than the view or shifted by a pan, so the ground is painted first.
  ctx.setFillColor(ui::Color::WindowBackground());
  ctx.fillRect(dirty);
  Draw(ctx);
}

void MyPreviewGVP::Draw(ui::GraphicsContext& ctx) {
  if (!iBitmap) return;
  const int32_t ox = offX(), oy = offY();
  const double pw = window_.PreviewWidth, ph = window_.PreviewHeight;
  const bool panning = IsMoving && iStyle == 0;
  // While a pan is dragged the picture follows the mouse. Once it is
  // released the origin has moved but the picture is still the old one
  // until the new render is rastered: it stays where the drag left it, so
  // a redraw meanwhile (a progress step) never shows it back in its old place.
  double shiftX = 0, shiftY = 0;
  if (panning) {
    // GotoX and GotoY are where the mouse is, MoveX and MoveY where it was pressed. The vertical
    // ones are measured from the top while the view's y grows upward, hence the swapped order: 10
    // points down gives -10.
    shiftX = GotoX - MoveX;
    shiftY = MoveY - GotoY;
  } else if (iStyle == 0 && pictureScale_ == ScaleF) {
    // A pan to the right by 30 took Starti from 100 to 70, so the old picture is drawn 30 to the
    // right. At another scale the two origins cannot be compared, so there is no shift.
    shiftX = pictureStarti_ - window_.Starti;
    shiftY = window_.Startj - pictureStartj_;
  }
  ctx.saveGraphicsState();
  ctx.clipToRect(bounds());
  iBitmap->drawInRect(ui::MakeRect(ox + shiftX, oy + shiftY, pw, ph));
  ctx.restoreGraphicsState();

  // Crosshairs move along with a dragged picture. dy is measured downward here, opposite to
  // shiftY.
  const double dx = panning ? GotoX - MoveX : 0, dy = panning ? GotoY - MoveY : 0;
  for (TCrossHairObject& c : crossHairs_) {
    if (!c.Visible) continue;
    // The screen position is stored in the crosshair as it is drawn.
    CrossHairToView(window_, ScaleF, _widthIn, _heightIn, ox, oy, c.X, c.Y, dx, dy, &c.ScreenX, &c.ScreenY);
    DrawCrosHair(ctx, static_cast<int>(c.ScreenX), static_cast<int>(c.ScreenY), c.Type);
  }
}

void MyPreviewGVP::DrawCrosHair(ui::GraphicsContext& ctx, int x, int y, uint8_t type) {
  ctx.saveGraphicsState();
  ctx.setShouldAntialias(false);
  // Difference with white inverts what lies below, so the lines show on light and dark pictures.
  ctx.setCompositingOperation(ui::CompositingOperation::Difference);
  ctx.setStrokeColor(ui::Color::White());
  const ui::Rect area = ui::MakeRect(x - 21, y - 21, 42, 42);
  ctx.composite(area, 1, [&] {
    // Half a point puts a one-point line on the middle of its pixels.
    const ui::Point c{x + 0.5, y + 0.5};
    // Type 0 has four arms, 1 left and up, 2 left and down, 3 right and up. Other types get the
    // square alone.
    const bool left = type == 0 || type == 1 || type == 2, right = type == 0 || type == 3;
    const bool up = type == 0 || type == 1 || type == 3, down = type == 0 || type == 2;
    if (left) ctx.strokeLine(c, ui::Point{c.x - 20, c.y});
    if (right) ctx.strokeLine(c, ui::Point{c.x + 20, c.y});
    if (up) ctx.strokeLine(c, ui::Point{c.x, c.y + 20});
    if (down) ctx.strokeLine(c, ui::Point{c.x, c.y - 20});
    ctx.strokeRect(ui::MakeRect(c.x - 10, c.y - 10, 20, 20));
  });
  ctx.restoreGraphicsState();
}

// ---- the mouse -----------------------------------------------------------------

void MyPreviewGVP::ViewPoint(const Event& e, double* px, double* py, double* fy) const {
  // py is measured from the bottom and fy from the top: in a view 200 high, py = 150 is fy = 50.
  // Hit tests take py; panning and crosshair placement take fy.
  const ui::Point p = convertPointFromView(e.locationInWindow, nullptr);
  *px = p.x - bounds().origin.x;
  *py = p.y - bounds().origin.y;
  *fy = bounds().height() - *py;
}

void MyPreviewGVP::mouseMoved(const Event& e) {
  double px, py, fy;
  ViewPoint(e, &px, &py, &fy);
  bool over = false;
  for (const TCrossHairObject& c : crossHairs_) over = over || c.isHit(static_cast<float>(px), static_cast<float>(py));
  ui::Application::shared().setCursor(over ? ui::CursorKind::PointingHand : ui::CursorKind::OpenHand);
}

void MyPreviewGVP::mouseDown(const Event& e) {
  // The second press of a double click would start another drag, so it is dropped.
  if (e.clickCount >= 2) return;
  Process_mouseDown(e);
}

// Handles the whole stroke in its own event loop and returns after the release. A navigator press
// moves the main view's origin; in the main view a press drags a crosshair, places the centre or
// pans.
void MyPreviewGVP::Process_mouseDown(const Event& e) {
  ui::Window* w = window();
  if (!w) return;
  double px, py, fy;
  ViewPoint(e, &px, &py, &fy);
  isScrolled = 1;
  const int32_t startI = iStyle == 0 ? window_.Starti : (Preview ? Preview->window_.Starti : 0);
  const int32_t startJ = iStyle == 0 ? window_.Startj : (Preview ? Preview->window_.Startj : 0);
  bool changed = false;
  int dragged = -1;

  if (iStyle == 0) {
    for (size_t i = 0; i < crossHairs_.size(); ++i)
      if (crossHairs_[i].isHit(static_cast<float>(px), static_cast<float>(py))) {
        // The first one hit wins when crosshairs overlap. A hit counts as a change even if the
        // mouse never moves, so it leads to a render.
        crossHairs_[i].Dragging = 1;
        dragged = static_cast<int>(i);
        changed = true;
        break;
      }
  }
  // Command-click places the centre; Control is the Command key here.
  const bool command = (e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask)) != 0;
  // The navigator pans whatever the modifiers; the main view does so unless a crosshair was hit or
  // Command is down.
  if (dragged < 0 && (iStyle == 1 || !command)) {
    IsMoving = 1;
    MoveX = GotoX = static_cast<int32_t>(px);
    MoveY = GotoY = static_cast<int32_t>(fy);
  } else if (dragged < 0 && !crossHairs_.empty()) {
    const CrossHairPoint p = CrossHairFromView(window_, ScaleF, _widthIn, _heightIn, offX(), offY(), px, fy);
    crossHairs_[0].X = p.X;
    crossHairs_[0].Y = p.Y;
    changed = true;
    // From here the placed crosshair follows the mouse like one that was grabbed.
    dragged = 0;
  }
  if (iStyle == 1 && Preview) {
    NavigatorClickOrigin(Preview->window_, ScaleF, nav_, iWidth_, iHeight_, px, fy);
    RasterBuffer();
  }
  ui::Application::shared().setCursor(ui::CursorKind::ClosedHand);
  // Draws at once, since the loop below holds up the normal redraw.
  display();

  // Waiting for events can run other code that destroys this view or its window. The guards tell,
  // and no member may be touched before they are checked.
  const ui::ObjectGuard self = guard(), win = w->guard();
  while (isScrolled) {
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
    if (!self || !win || window() != w) return;  // a timer's action took the view or its window away
    if (!next) {
      isScrolled = 0;
      break;
    }
    ViewPoint(*next, &px, &py, &fy);
    if (next->type == EventType::LeftMouseDragged) {
      if (IsMoving && iStyle == 1 && Preview) {
        // Points in the navigator to steps of the main origin: with ScaleS 0.25 and ScaleF 2, k is
        // 0.5 and 10 points move the origin by 20.
        const double k = nav_.ScaleS * (ScaleF >= 1 ? ScaleF : 1);
        Preview->window_.Starti += static_cast<int32_t>((px - MoveX) / k);
        Preview->window_.Startj += static_cast<int32_t>((fy - MoveY) / k);
        // The next step is measured from here, because the origin has already taken this one.
        MoveX = static_cast<int32_t>(px);
        MoveY = static_cast<int32_t>(fy);
        RasterBuffer();
      } else if (IsMoving) {
        // The origin waits for the release; until then Draw shifts the old picture by the distance
        // from MoveX and MoveY.
        GotoX = static_cast<int32_t>(px);
        GotoY = static_cast<int32_t>(fy);
      } else if (dragged >= 0) {
        const CrossHairPoint p = CrossHairFromView(window_, ScaleF, _widthIn, _heightIn, offX(), offY(), px, fy);
        crossHairs_[static_cast<size_t>(dragged)].X = p.X;
        crossHairs_[static_cast<size_t>(dragged)].Y = p.Y;
      }
      display();
      continue;
    }
    isScrolled = 0;  // the release
  }

  if (iStyle == 1) {
    const bool panned = IsMoving != 0;
    IsMoving = 0;
    if (panned && Preview) {
      // The main view renders once, at the release. The navigator rasters after it, so that the
      // outline shows the origin the render settled on.
      Preview->StageAndRender();
      Preview->RasterBuffer();
      Preview->setNeedsDisplay();
    }
    RasterBuffer();
    return;
  }

  if (IsMoving) {
    // The origin moves against the mouse: dragging right by 30 takes 100 to 70 and brings the part
    // on the left into view.
    window_.Starti -= static_cast<int32_t>(px) - MoveX;
    window_.Startj -= static_cast<int32_t>(fy) - MoveY;
    IsMoving = 0;
    GotoX = MoveX;
    GotoY = MoveY;
    // A click that moved nothing leaves changed false and costs no render.
    if (window_.Starti != startI || window_.Startj != startJ) changed = true;
  }
  if (dragged >= 0) {
    TCrossHairObject& c = crossHairs_[static_cast<size_t>(dragged)];
    c.Dragging = 0;
    // Crosshair 0 is the filter's centre, so its place goes to the parameters, the globals and the
    // edit fields together. The others skip this step.
    if (dragged == 0 && gParams) {
      gParams->CenterX = c.X;
      gParams->CenterY = c.Y;
      _fCenterX = c.X;
      _fCenterY = c.Y;
      SetUpfCenterEdits(c.X, c.Y);
    }
    if (gParams) gParams->RebuildGeometry = 1;
    // Serves as a mark that a crosshair was handled, which selects the branch below.
    _iPreviewOffsetX = 1;
  }
  if (_iPreviewOffsetX || _iPreviewOffsetY) {
    // Cleared before the render, so the next pan is staged again.
    _iPreviewOffsetX = _iPreviewOffsetY = 0;
    if (changed) DoFilter();  // the window is the same: no staging
  } else if (changed) {
    // A pan shows other pixels, so they must be fetched from the host first.
    StageAndRender();
  }
  if (changed) {
    RasterBuffer();
    // The outline must follow the new origin.
    if (Preview1) Preview1->RasterBuffer();
  }
  ui::Application::shared().setCursor(ui::CursorKind::OpenHand);
  setNeedsDisplay();
}
