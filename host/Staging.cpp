#include "host/Staging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/Alerts.h"
#include "host/ColorRows.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/LayerReading.h"
#include "host/RowRanges.h"
#include "platform/pluginapi/PIUtilities.h"

APixmap* _Background = nullptr;
APixmap* _PreviewPixmap = nullptr;
uint8_t* _byteBackground = nullptr;
int32_t _rowbytesBackground = 0;
uint8_t* _WholeAllByte = nullptr;
uint8_t _WholeAllCreated = 0;
int32_t _WholeAllWidth = 0, _WholeAllHeight = 0, _WholeAllRowbytes = 0, _WholeAllPlanes = 4;

namespace {

constexpr int32_t kMaxLayers = 4096;  // bounds the walk of a host's layer list

bool IsCmykMode(int16_t mode) { return mode == plugInModeCMYKColor || mode == plugInModeCMYK64; }
bool DialogRuns() { return DialogActive == 1; }

// Bytes of a w x h picture; false when it is negative or over the limit.
bool PictureBytes(int64_t w, int64_t h, int64_t perPixel, size_t* bytes) {
  if (w < 0 || h < 0 || w > INT32_MAX / perPixel) return false;
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(perPixel);
  if (n > kMaxStagingBytes) return false;
  *bytes = static_cast<size_t>(n);
  return true;
}

// A zeroed working buffer (FreeWorkingBuffer frees it), straight from the
// system (no memset), so its pages are first touched by whoever fills them.
uint8_t* NewPicture(size_t bytes) { return AllocZeroedWorkingBuffer(bytes); }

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

// Sample (row, col) of an 8-bit plane, or `missing` for a plane it lacks.
uint8_t PlaneAt(const APixmap& p, int k, ptrdiff_t row, ptrdiff_t col, uint8_t missing) {
  return k < p.Channels() ? p.InnerRow(k, row)[col] : missing;
}

bool UsablePicture(const APixmap* p) {
  return p && p->HasStorage() && p->SampleDepth() == 8 && p->Width() > 0 && p->Height() > 0 && p->Channels() > 0;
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

// The 8-bit value of a suite colour's slot.
inline uint8_t Narrow(uint8_t v) { return v; }
inline uint8_t Narrow(uint16_t v) { return Convert16to8(v); }

#if defined(__SSE2__)
// Four converted colours to four opaque RGBA pixels a step (the slots' bytes
// moved down one; 16-bit slots narrowed first, packus capping v >> 7 at 255
// as Convert16to8 does); how many pixels were done.
ptrdiff_t OpaqueRgbaLanes(const Color8* c, ptrdiff_t cols, uint8_t* d) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  ptrdiff_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_srli_epi32(v, 8), opaque));
  }
  return i;
}
ptrdiff_t OpaqueRgbaLanes(const Color16* c, ptrdiff_t cols, uint8_t* d) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  ptrdiff_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i])), 7);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i + 2])), 7);
    const __m128i v = _mm_packus_epi16(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_srli_epi32(v, 8), opaque));
  }
  return i;
}
#else
template <typename Color>
ptrdiff_t OpaqueRgbaLanes(const Color*, ptrdiff_t, uint8_t*) { return 0; }
#endif

// A row of converted suite colours (R, G, B in slots 1..3) as RGBA bytes: the
// alpha the host sample at `alpha` (every `pixel` bytes), else 255.
template <typename Color>
void ScatterRgba(const Color* c, ptrdiff_t cols, const uint8_t* alpha, size_t pixel, uint8_t* d) {
  for (ptrdiff_t i = OpaqueRgbaLanes(c, cols, d); i < cols; ++i) {
    for (int k = 0; k < 3; ++k) d[4 * i + k] = Narrow(c[i][k + 1]);
    d[4 * i + 3] = 255;
  }
  if (!alpha) return;
  for (ptrdiff_t i = 0; i < cols; ++i, alpha += pixel) {
    std::remove_cv_t<std::remove_reference_t<decltype(c[i][0])>> a;
    std::memcpy(&a, alpha, sizeof a);
    d[4 * i + 3] = Narrow(a);
  }
}

// Rows [0, rows) of a CMYK host source as 8-bit RGBA rows at dst through the
// colour-space suite (Color8 for 8-bit samples, Color16 for 16-bit ones);
// alpha is plane 4 when asked for, else 255.
template <typename Color>
void CmykRowsToRgba(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, CmykToRgbRun& convert,
                    uint8_t* dst, ptrdiff_t dstRowBytes) {
  const size_t rowBytes = static_cast<size_t>(cols) * (4 + static_cast<size_t>(src.planes * src.SampleBytes()));
  ForColourBlocks<Color>(
      rows, cols, rowBytes,
      [&](ptrdiff_t r, Color* c) {
        const uint8_t* s = src.Pixel(r, 0);
        if (src.planes == 4) {  // a colour is the host's pixel
          std::memcpy(c, s, static_cast<size_t>(cols) * sizeof(Color));
        } else {
          const size_t pixel = static_cast<size_t>(src.planes * src.SampleBytes());
          for (ptrdiff_t i = 0; i < cols; ++i, s += pixel) std::memcpy(c[i], s, sizeof(Color));
        }
        return static_cast<size_t>(cols);
      },
      [&](Color* c, size_t n) { convert.ConvertColours(c, n); },
      [&](ptrdiff_t r, const Color* c, size_t) {
        ScatterRgba(c, cols, alpha ? src.Pixel(r, 0) + 4 * src.SampleBytes() : nullptr,
                    static_cast<size_t>(src.planes * src.SampleBytes()), dst + r * dstRowBytes);
      });
}

void CmykToRgba(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, CmykToRgbRun& convert,
                uint8_t* dst, ptrdiff_t dstRowBytes) {
  if (src.deep) CmykRowsToRgba<Color16>(src, rows, cols, alpha, convert, dst, dstRowBytes);
  else CmykRowsToRgba<Color8>(src, rows, cols, alpha, convert, dst, dstRowBytes);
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

// A channel list read into an 8-bit picture; 16-bit channels are read at
// their depth and narrowed, so that every picture the dialog keeps is 8-bit.
bool ReadLayerAs8(ReadChannelDesc* list, APixmap* into) {
  if (!list || !into) return false;
  const int32_t depth = list->depth ? list->depth : 8;
  if (depth == 8) return ReadLayer(list, into) && *gResult == noErr;
  if (depth != 16) return false;
  APixmap wide(into->ImageMode(), into->Bounds(), static_cast<signed char>(into->Channels()), 16, 0);
  if (!ReadLayer(list, &wide) || *gResult != noErr) return false;
  into->Allocate();
  for (int k = 0; k < into->Channels(); ++k) {
    for (ptrdiff_t y = 0; y < into->Height(); ++y) {
      const uint8_t* s = wide.InnerRow(k, y);
      uint8_t* d = into->InnerRow(k, y);
      for (ptrdiff_t x = 0; x < into->Width(); ++x) {
        uint16_t v;
        std::memcpy(&v, s + 2 * x, 2);
        d[x] = Convert16to8(v);
      }
    }
  }
  return true;
}

// The navigator's own CMYK fallback: a soft approximation, not the inverse
// of the write-back.
void NavigatorCmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]) {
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

ptrdiff_t SampleIndex(ptrdiff_t i, int32_t start, float scale, ptrdiff_t size) {
  const float v = static_cast<float>(i + start) * scale;
  if (!(v >= 0)) return 0;  // NaN too
  if (v >= static_cast<float>(size)) return size - 1;
  return std::min<ptrdiff_t>(static_cast<ptrdiff_t>(v), size - 1);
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

  _byte = NewPicture(bytes);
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

bool InitializeUnderlied() {
  const ReadImageDocumentDesc* doc = gFilterRecord ? gFilterRecord->documentInfo : nullptr;
  ReadChannelDesc* list = nullptr;
  if (doc) list = doc->targetCompositeChannels ? doc->targetCompositeChannels : doc->alphaChannels;
  return InitializeUnderSource(list);
}

bool InitializeUnderSource(ReadChannelDesc* list) {
  FilterRecord* fr = gFilterRecord;
  if (!fr || !gResult) return false;
  const VRect rect = GetFilterRect();
  const int n = NumberOfChannels(fr);
  const int channels = n < 4 && fr->planes > 3 ? 4 : n;
  if (channels <= 0 || channels > 64) return false;
  (void)list;  // every read below takes the depth of its own channel list
  const short mode = fr->imageMode;
  const auto c = static_cast<signed char>(channels);
  try {
    auto background = std::make_unique<APixmap>(mode, rect, c, 8, 0);
    bool ok = FillWithBlack(background.get());
    APixmap layerPix(mode, rect, c, 8, 0);
    APixmap maskPix(plugInModeGrayScale, rect, 1, 8, 0);
    std::unique_ptr<char[]> name(TargetLayerName());
    const ReadImageDocumentDesc* doc = fr->documentInfo;
    if (doc && doc->minVersion <= 2 && doc->maxVersion >= 2 && name) {
      int32_t walked = 0;
      for (ReadLayerDesc* l = doc->layersDescriptor; l && walked < kMaxLayers; l = l->next, ++walked) {
        if (l->name && std::strcmp(l->name, name.get()) == 0) {
          auto target = std::make_unique<APixmap>(mode, rect, c, 8, 0);
          ok = ReadLayerAs8(l->compositeChannelsList, target.get());
          if (l->transparency) {
            if (ReadLayerAs8(l->transparency, &maskPix) && background->Channels() >= 4)
              MergeWithMask(target.get(), &maskPix);
          } else if (target->Channels() >= 4) {
            JustFillWithMask(target.get(), 255);
          }
          delete _PreviewPixmap;
          _PreviewPixmap = target.release();
          break;
        }
        if (!LayerIsVisible(l)) continue;
        ok = ReadLayerAs8(l->compositeChannelsList, &layerPix);
        if (!ok) continue;
        if (l->transparency) {
          ok = ReadLayerAs8(l->transparency, &maskPix);
          if (ok) {
            ok = CopyWithMask(background.get(), &layerPix, &maskPix, rect);
            if (background->Channels() > 3) MergeWithMask(background.get(), &maskPix);
          }
        } else {
          ok = Copy(background.get(), &layerPix);
          if (background->Channels() > 3) JustFillWithMask(background.get(), 255);
        }
      }
    }
    delete _Background;
    _Background = ok ? background.release() : nullptr;
    return ok;
  } catch (const std::bad_alloc&) {  // HostAllocError included
    *gResult = memFullErr;
    delete _Background;
    _Background = nullptr;
    return false;
  }
}

namespace {

// The picture's columns for the tile's columns 0..cols-1 at the current zoom and origin.
std::vector<ptrdiff_t> SampledColumns(ptrdiff_t cols, ptrdiff_t width) {
  std::vector<ptrdiff_t> xs(static_cast<size_t>(std::max<ptrdiff_t>(cols, 0)));
  for (ptrdiff_t i = 0; i < cols; ++i) xs[static_cast<size_t>(i)] = SampleIndex(i, Starti, ScaleF, width);
  return xs;
}

}  // namespace

void CropBackground() {
  FreeWorkingBuffer(_byteBackground);
  const APixmap* bg = _Background;
  size_t bytes = 0;
  if (!UsablePicture(bg) || !PictureBytes(_width, _height, 3, &bytes)) return;
  _byteBackground = AllocWorkingBuffer(bytes);
  if (!_byteBackground) return;
  _rowbytesBackground = 3 * _width;
  const int ch = bg->Channels();
  const int gPlane = ch > 1 ? 1 : 0;
  const int bPlane = ch > 2 ? 2 : gPlane;
  const std::vector<ptrdiff_t> xs = SampledColumns(_width, bg->Width());
  // Rows on several threads: nothing here calls the host.
  ForRowRanges(_height, 6 * static_cast<size_t>(_width), [&](ptrdiff_t first, ptrdiff_t end) {
    for (ptrdiff_t r = first; r < end; ++r) {
      const ptrdiff_t sy = SampleIndex(r, Startj, ScaleF, bg->Height());
      const uint8_t* plane[3] = {bg->InnerRow(0, sy), bg->InnerRow(gPlane, sy), bg->InnerRow(bPlane, sy)};
      uint8_t* d = _byteBackground + r * _rowbytesBackground;
      if (ch < 4) {
        for (ptrdiff_t i = 0; i < _width; ++i, d += 3) {
          const ptrdiff_t sx = xs[static_cast<size_t>(i)];
          d[0] = plane[0][sx], d[1] = plane[1][sx], d[2] = plane[2][sx];
        }
        continue;
      }
      const uint8_t* alpha = bg->InnerRow(3, sy);
      for (ptrdiff_t i = 0; i < _width; ++i, d += 3) {
        const ptrdiff_t sx = xs[static_cast<size_t>(i)];
        const float a = alpha[sx] / 255.0f;
        const float v = (r / 7 + i / 7) % 2 ? 255.0f : 204.0f;  // 7-pixel checkerboard of the tile
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(plane[k][sx] * a + v * (1 - a));
      }
    }
  });
}

void PreviewPixToByte(unsigned char toOutput) {
  const APixmap* p = _PreviewPixmap;
  FilterRecord* fr = gFilterRecord;
  if (!fr || !UsablePicture(p)) return;
  const ptrdiff_t rows = std::min<ptrdiff_t>(_height, p->Height());
  const ptrdiff_t cols = std::min<ptrdiff_t>(_width, p->Width());
  if (rows <= 0 || cols <= 0) return;
  const bool alpha = fr->planes > 3;
  HostPixels dst;
  if (toOutput) {
    if (fr->planes < 3 || !TakeHostPixels(fr->outData, fr->outRowBytes, fr->planes, fr->depth == 16,
                                          static_cast<int32_t>(cols), &dst))
      return;
  } else {
    if (!_byte1) return;
    dst = HostPixels{_byte1, _rowbytes, 4, false};
  }
  const int ch = p->Channels();
  const std::vector<ptrdiff_t> xs = SampledColumns(cols, p->Width());
  // Rows on several threads: the host's output buffer is plain memory here.
  ForRowRanges(rows, static_cast<size_t>(cols) * 8, [&](ptrdiff_t first, ptrdiff_t end) {
    for (ptrdiff_t r = first; r < end; ++r) {
      const ptrdiff_t sy = SampleIndex(r, Startj, ScaleF, p->Height());
      const uint8_t* plane[4] = {p->InnerRow(0, sy), p->InnerRow(std::min(1, ch - 1), sy),
                                 p->InnerRow(std::min(2, ch - 1), sy), ch > 3 ? p->InnerRow(3, sy) : nullptr};
      if (!toOutput) {  // the working buffer: four bytes a pixel
        uint8_t* d = _byte1 + r * _rowbytes;
        for (ptrdiff_t i = 0; i < cols; ++i, d += 4) {
          const ptrdiff_t sx = xs[static_cast<size_t>(i)];
          d[0] = plane[0][sx], d[1] = plane[1][sx], d[2] = plane[2][sx];
          d[3] = alpha && plane[3] ? plane[3][sx] : 255;
        }
        continue;
      }
      for (ptrdiff_t i = 0; i < cols; ++i) {
        const ptrdiff_t sx = xs[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) dst.Set8(r, i, k, plane[k][sx]);
        if (alpha) dst.Set8(r, i, 3, plane[3] ? plane[3][sx] : 255);
      }
    }
  });
}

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
  _WholeAllRowbytes = 4 * w;

  Rect proxy{0, 0, static_cast<int16_t>(std::min(h, 32767)), static_cast<int16_t>(std::min(w, 32767))};
  if (gData) gData->ProxyRect = proxy;
  float f = 1;
  CalcProxyScaleFactor(&fr->filterRect, &proxy, &f);
  const short factor = static_cast<short>(std::isfinite(f) && f >= 1 ? std::min(f, 32767.0f) : 1.0f);

  // Scaled in 32 bits: a big document's rectangle does not fit ScaleRect's 16.
  const VRect request{filter.top / factor, filter.left / factor, filter.bottom / factor, filter.right / factor};
  SetInRect(request);
  SetMaskRect(request);
  SetOutRect(request);
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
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
  const ptrdiff_t rows = std::min({RectHeight(out), RectHeight(in), h});
  const ptrdiff_t cols = std::min({RectWidth(out), RectWidth(in), w});
  const int16_t depth = fr->depth == 0 ? 8 : fr->depth;
  HostPixels src;
  const int needPlanes = IsCmykMode(fr->imageMode) ? 4 : 3;
  // Other depths stay unconverted (black), as does a buffer that cannot hold the rows.
  if ((depth == 8 || depth == 16) && rows > 0 && cols > 0 && fr->planes >= needPlanes &&
      TakeHostPixels(fr->inData, fr->inRowBytes, fr->planes, depth == 16, static_cast<int32_t>(cols), &src))
    ConvertWholeArea(src, rows, cols, fr->imageMode, fr->planes);
  _WholeAllCreated = 1;
  return true;
}

void FreeStagingPictures() {
  delete _Background;
  _Background = nullptr;
  delete _PreviewPixmap;
  _PreviewPixmap = nullptr;
  FreeWorkingBuffer(_byteBackground);
  FreeWorkingBuffer(_WholeAllByte);
  _WholeAllCreated = 0;
}

void CMYKtoRGB(int c, int m, int y, unsigned char k, unsigned char& r, unsigned char& g, unsigned char& b) {
  auto channel = [k](int ink) { return static_cast<unsigned char>(ink + k > 254 ? 0 : std::min(255, 255 - (ink + k))); };
  r = channel(c);
  g = channel(m);
  b = channel(y);
}

void CalcProxyScaleFactor(const Rect* image, Rect* view, float* factor) {
  if (!image || !view || !factor) return;
  const float iw = static_cast<float>(image->right - image->left), ih = static_cast<float>(image->bottom - image->top);
  const float vw = static_cast<float>(view->right - view->left), vh = static_cast<float>(view->bottom - view->top);
  // An empty view side says nothing about the scale.
  const float across = vw > 0 ? iw / vw : 0, down = vh > 0 ? ih / vh : 0;
  *factor = vw > 0 || vh > 0 ? std::max(across, down) : 1.0f;
}

void ScaleRect(VRect& r, short a, short b) {
  if (b == 0) return;
  auto scale = [a, b](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(int64_t{a} * v / b)); };
  r = VRect{scale(r.top), scale(r.left), scale(r.bottom), scale(r.right)};
}

void ShrinkRect(VRect& r, short dx, short dy) {
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right - dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom - dy);
}

void CopyRect(VRect& dst, const VRect& src) { dst = src; }

VRect SetRect(Rect r) { return VRect{r.top, r.left, r.bottom, r.right}; }

void CopyColor(unsigned char dst[4], const unsigned char src[4]) { std::memcpy(dst, src, 4); }

void SetColor(unsigned char colour[4], unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  colour[3] = a;
}
