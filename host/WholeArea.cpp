/*
 * Asks the host for the filter rectangle at a whole-number reduction and turns the reply into
 * RGBA. GetWholeAllPicture allocates the buffer, derives the reduction from the proxy rectangle,
 * fills in the FilterRecord's rectangles, planes and rates, and has the host supply inData before
 * ConvertWholeArea writes _WholeAllByte. _WholeAllCreated is set last, so a failed call leaves it
 * clear and the next call starts over.
 */
#include "host/WholeArea.h"

#include <algorithm>
#include <cmath>

#include "host/Alerts.h"
#include "host/CmykRows.h"
#include "host/RectHelpers.h"
#include "host/StagingSupport.h"
#include "platform/pluginapi/PIUtilities.h"

uint8_t* _WholeAllByte = nullptr;
uint8_t _WholeAllCreated = 0;
int32_t _WholeAllWidth = 0, _WholeAllHeight = 0, _WholeAllRowbytes = 0, _WholeAllPlanes = 4;

namespace {

// The navigator's own CMYK fallback: a soft approximation, not the inverse
// of the write-back.
void NavigatorCmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]) {
  // The bytes are inverted before scaling: a colour byte of 0 becomes 170 and a black byte of 0
  // becomes 100, while 255 becomes 0 in both.
  CMYKtoRGB(static_cast<int>((255 - cmyk[0]) / 1.5), static_cast<int>((255 - cmyk[1]) / 1.5),
            static_cast<int>((255 - cmyk[2]) / 1.5), static_cast<unsigned char>((255 - cmyk[3]) / 2.55), rgb[0],
            rgb[1], rgb[2]);
}

void ConvertWholeArea(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, int16_t mode, int16_t planes) {
  if (IsCmykMode(mode)) {
    _SOURCECMYKMODE = 1;
    CmykToRgbRun convert(src.deep, NavigatorCmykToRgb);
    // Alpha is the same plane with and without the suite.
    CmykToRgba(src, rows, cols, planes >= 5, convert, _WholeAllByte, _WholeAllRowbytes);
    return;
  }
  _SOURCECMYKMODE = 0;
  const bool alpha = planes >= 4;
  for (ptrdiff_t r = 0; r < rows; ++r) {
    uint8_t* d = _WholeAllByte + r * _WholeAllRowbytes;
    for (ptrdiff_t i = 0; i < cols; ++i, d += 4) {
      for (int k = 0; k < 3; ++k) d[k] = src.At8(r, i, k);
      d[3] = alpha ? src.At8(r, i, 3) : 255;
    }
  }
}

}  // namespace

bool GetWholeAllPicture() {
  if (_WholeAllCreated == 1) return true;
  FilterRecord* fr = gFilterRecord;
  if (!fr || !gResult) return false;
  const VRect filter = GetFilterRect();
  const int32_t w = RectWidth(filter), h = RectHeight(filter);
  _WholeAllPlanes = 4;
  FreeWorkingBuffer(_WholeAllByte);
  size_t bytes = 0;
  if (PictureBytes(w, h, 4, &bytes)) _WholeAllByte = NewPicture(bytes);
  if (!_WholeAllByte) {
    DebugAlert("Cannot allocate so big intermedia memory\nTry to use smaller pictures");
    *gResult = userCanceledErr;
    return false;
  }
  _WholeAllWidth = w;
  _WholeAllHeight = h;
  // Rows are spaced for the full rectangle, though a reduced picture fills only the top left
  // corner.
  _WholeAllRowbytes = 4 * w;

  Rect proxy{0, 0, static_cast<int16_t>(std::min(h, 32767)), static_cast<int16_t>(std::min(w, 32767))};
  if (gData) gData->ProxyRect = proxy;
  float f = 1;
  CalcProxyScaleFactor(&fr->filterRect, &proxy, &f);
  // Truncated, so 2.7 reduces by 2; a factor below 1 or not finite becomes 1, which also keeps the
  // divisions below from dividing by zero.
  const short factor = static_cast<short>(std::isfinite(f) && f >= 1 ? std::min(f, 32767.0f) : 1.0f);

  // Scaled in 32 bits: a big document's rectangle does not fit ScaleRect's 16.
  const VRect request{filter.top / factor, filter.left / factor, filter.bottom / factor, filter.right / factor};
  SetInRect(request);
  SetMaskRect(request);
  SetOutRect(request);
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  // Fixed is 16.16, so a factor of 3 is sent as 0x30000; it must match the factor that divided the
  // rectangles.
  fr->inputRate = fr->maskRate = static_cast<Fixed>(factor) << 16;
  fr->inputPadding = fr->outputPadding = fr->maskPadding = 255;
  *gResult = HostAdvanceState();
  if (*gResult != noErr) return false;
  if (!fr->inData) {
    DebugAlert("Photoshop cannot allocate so big memory\nTry to use smaller pictures");
    *gResult = userCanceledErr;
    return false;
  }

  const VRect out = GetOutRect(), in = GetInRect();
  // The smallest of the three extents, so the loops stay inside both host rectangles and the
  // buffer.
  const ptrdiff_t rows = std::min({RectHeight(out), RectHeight(in), h});
  const ptrdiff_t cols = std::min({RectWidth(out), RectWidth(in), w});
  const int16_t depth = fr->depth == 0 ? 8 : fr->depth;
  HostPixels src;
  const int needPlanes = IsCmykMode(fr->imageMode) ? 4 : 3;
  // Other depths stay unconverted (black), as does a buffer that cannot hold the rows.
  if ((depth == 8 || depth == 16) && rows > 0 && cols > 0 && fr->planes >= needPlanes &&
      TakeHostPixels(fr->inData, fr->inRowBytes, fr->planes, depth == 16, static_cast<int32_t>(cols), &src))
    ConvertWholeArea(src, rows, cols, fr->imageMode, fr->planes);
  // Set even when the pixels were not converted, so an unsupported depth does not cause another
  // host request.
  _WholeAllCreated = 1;
  return true;
}

