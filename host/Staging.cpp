#include "host/Staging.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "host/CmykRows.h"
#include "host/RowRanges.h"
#include "host/StagingSupport.h"
#include "platform/pluginapi/PIUtilities.h"

namespace {

// Pixels of three samples (no alpha) to the working buffer's four, opaque;
// four pixels at a time as three words in and four out.
void Rgb3ToRgba(const uint8_t* s, uint8_t* d, ptrdiff_t cols) {
  ptrdiff_t i = 0;
  for (; i + 4 <= cols; i += 4, s += 12, d += 16) {
    uint32_t w[3];
    std::memcpy(w, s, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const uint32_t o[4] = {(w[0] & 0xFFFFFF00u) | 0xFFu, (w[0] << 24) | ((w[1] >> 8) & 0x00FFFF00u) | 0xFFu,
                           (w[1] << 16) | ((w[2] >> 16) & 0xFF00u) | 0xFFu, (w[2] << 8) | 0xFFu};
#else
    const uint32_t o[4] = {w[0] | 0xFF000000u, (w[0] >> 24) | (w[1] << 8) | 0xFF000000u,
                           (w[1] >> 16) | (w[2] << 16) | 0xFF000000u, (w[2] >> 8) | 0xFF000000u};
#endif
    std::memcpy(d, o, sizeof o);
  }
  for (; i < cols; ++i, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

OSErr FailStaging(OSErr code) {
  FreeWorkingBuffer(_byte);
  FreeWorkingBuffer(_byte1);
  if (gResult) *gResult = code;
  return code;
}

// n 16-bit host samples (any alignment) to n bytes.
void Narrow16Samples(const uint8_t* s, uint8_t* d, ptrdiff_t n) {
  for (ptrdiff_t j = 0; j < n; ++j) {
    uint16_t v;
    std::memcpy(&v, s + 2 * j, 2);
    d[j] = Convert16to8(v);
  }
}

// Pixels of `planes` 16-bit samples to four bytes: the first `taken`
// samples narrowed, 255 for the rest.
template <int taken>
void NarrowPixels(const uint8_t* s, size_t planes, uint8_t* d, ptrdiff_t cols) {
  const size_t pixel = 2 * planes;
  for (ptrdiff_t i = 0; i < cols; ++i, s += pixel, d += 4) {
    uint16_t v[4] = {0, 0, 0, 0};
    std::memcpy(v, s, 2 * taken);
    for (int k = 0; k < 4; ++k) d[k] = k < taken ? Convert16to8(v[k]) : 255;
  }
}

// Rows firstRow <= r < rows of StageRgb.
void StageRgbRows(const HostPixels& src, ptrdiff_t firstRow, ptrdiff_t rows, ptrdiff_t cols, bool alpha);

void StageRgb(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha) {
  // Rows on several threads: nothing here calls the host.
  ForRowRanges(rows, static_cast<size_t>(cols) * (4 + static_cast<size_t>(src.planes * src.SampleBytes())),
               [&](ptrdiff_t first, ptrdiff_t end) { StageRgbRows(src, first, end, cols, alpha); });
}

void StageRgbRows(const HostPixels& src, ptrdiff_t firstRow, ptrdiff_t rows, ptrdiff_t cols, bool alpha) {
  if (!src.deep) {  // the common case, kept free of per-sample depth tests
    for (ptrdiff_t r = firstRow; r < rows; ++r) {
      const uint8_t* s = src.Pixel(r, 0);
      uint8_t* d = _byte1 + r * _rowbytes;
      if (alpha && src.planes == 4) {  // the layout of the working buffer already
        std::memcpy(d, s, static_cast<size_t>(4 * cols));
        continue;
      }
      if (src.planes == 3) {
        Rgb3ToRgba(s, d, cols);
        continue;
      }
      for (ptrdiff_t i = 0; i < cols; ++i, s += src.planes, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = alpha ? s[3] : 255;
      }
    }
    return;
  }
  // 16-bit samples, narrowed: with alpha and four planes every sample in
  // turn, else three a pixel and an opaque fourth.
  for (ptrdiff_t r = firstRow; r < rows; ++r) {
    const uint8_t* s = src.Pixel(r, 0);
    uint8_t* d = _byte1 + r * _rowbytes;
    if (alpha && src.planes == 4) {
      Narrow16Samples(s, d, 4 * cols);
    } else if (alpha) {
      NarrowPixels<4>(s, static_cast<size_t>(src.planes), d, cols);
    } else {
      NarrowPixels<3>(s, static_cast<size_t>(src.planes), d, cols);
    }
  }
}

// CMYK from the host source or, in the dialog, from the sampled target layer;
// alpha always from the host source.
void StageCmyk(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, const APixmap* layer) {
  if (!layer) {
    CmykToRgbRun convert(src.deep);
    CmykToRgba(src, rows, cols, alpha, convert, _byte1, _rowbytes);
    return;
  }
  const ptrdiff_t tileRows = std::min<ptrdiff_t>(_height, layer->Height());
  const ptrdiff_t tileCols = std::min<ptrdiff_t>(_width, layer->Width());
  CmykToRgbRun convert(false);
  std::vector<uint16_t> cmyk(4 * static_cast<size_t>(tileCols));
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(tileCols));
  for (ptrdiff_t r = 0; r < tileRows; ++r) {
    const ptrdiff_t sy = SampleIndex(r, Startj, ScaleF, layer->Height());
    for (ptrdiff_t i = 0; i < tileCols; ++i) {
      const ptrdiff_t sx = SampleIndex(i, Starti, ScaleF, layer->Width());
      for (int k = 0; k < 4; ++k) cmyk[4 * i + k] = PlaneAt(*layer, k, sy, sx, 255);
    }
    convert.Convert(cmyk.data(), rgb.data(), static_cast<size_t>(tileCols));
    uint8_t* d = _byte1 + r * _rowbytes;
    for (ptrdiff_t i = 0; i < tileCols; ++i, d += 4) {
      std::memcpy(d, &rgb[3 * i], 3);
      d[3] = alpha && r < rows && i < cols ? src.At8(r, i, 4) : 255;
    }
  }
}

}  // namespace

void StageRgbRowsAgain(ptrdiff_t first, ptrdiff_t end) {
  FilterRecord* fr = gFilterRecord;
  if (!fr || !_byte1 || _SOURCECMYKMODE) return;
  const VRect in = GetInRect();
  const ptrdiff_t rows = std::min(_height, RectHeight(in)), cols = std::min(_width, RectWidth(in));
  HostPixels src;
  if (rows <= 0 || cols <= 0 || fr->planes < 3 ||
      !TakeHostPixels(fr->inData, fr->inRowBytes, fr->planes, _Deep, static_cast<int32_t>(cols), &src))
    return;
  first = std::max<ptrdiff_t>(first, 0), end = std::min(end, rows);
  if (first < end) StageRgbRows(src, first, end, cols, fr->planes > 3);
}

OSErr AdvancedState() {
  FilterRecord* fr = gFilterRecord;
  if (!fr) return paramErr;
  if (gParams) gParams->RebuildGeometry = 1;  // a new staging always grows the pattern again
  if (!DialogRuns()) {
    Starti = Startj = 0;
    ScaleF = 1;
  }
  SETPROGRESSOR(0, 100);

  const VRect out = GetOutRect(), in = GetInRect(), filter = GetFilterRect();
  _width = RectWidth(out);
  _height = RectHeight(out);
  _planes = 4;
  _SOURCECMYKMODE = IsCmykMode(fr->imageMode) ? 1 : 0;
  _depth = static_cast<uint8_t>(fr->depth == 0 ? 8 : fr->depth);
  _Deep = fr->depth == 16 ? 1 : 0;
  _widthIn = RectWidth(filter);
  _heightIn = RectHeight(filter);

  FreeWorkingBuffer(_byte);
  FreeWorkingBuffer(_byte1);
  size_t bytes = 0;
  if (!PictureBytes(_width, _height, 4, &bytes)) return FailStaging(memFullErr);
  _rowbytes = 4 * _width;

  const ptrdiff_t rows = std::min(_height, RectHeight(in));
  const ptrdiff_t cols = std::min(_width, RectWidth(in));
  const int needPlanes = _SOURCECMYKMODE ? 4 : 3;
  HostPixels src;
  if (_depth != 8 && _depth != 16) return FailStaging(paramErr);
  if (rows > 0 && cols > 0 &&
      (fr->planes < needPlanes || !TakeHostPixels(fr->inData, fr->inRowBytes, fr->planes, _Deep, static_cast<int32_t>(cols), &src)))
    return FailStaging(paramErr);

  // The result on small pages: the final render backs its rows a band at a
  // time and gives them back behind the bands, and a huge page would back
  // a hundred rows ahead of them.
  _byte = NewPicture(bytes, false);
  _byte1 = NewPicture(bytes);
  if (!_byte || !_byte1) return FailStaging(memFullErr);

  const APixmap* layer = DialogRuns() && UsablePicture(_PreviewPixmap) ? _PreviewPixmap : nullptr;
  if (rows > 0 && cols > 0) {
    try {
      if (_SOURCECMYKMODE) StageCmyk(src, rows, cols, fr->planes > 4, layer);
      else if (layer) PreviewPixToByte(0);
      else StageRgb(src, rows, cols, fr->planes > 3);
    } catch (const std::bad_alloc&) {  // the conversion's work memory
      return FailStaging(memFullErr);
    }
  }
  SETPROGRESSOR(5, 100);
  if (DialogRuns()) CropBackground();

  // A mask flag without data would send the engine to a null pointer.
  _haveMask = fr->haveMask && fr->maskData ? 1 : 0;
  _bytemsk = _haveMask ? static_cast<uint8_t*>(fr->maskData) : nullptr;
  _rowbytesmsk = _haveMask ? fr->maskRowBytes : 0;
  SETPROGRESSOR(10, 100);
  return noErr;
}

