#include "host/FilterRun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/Alerts.h"
#include "engine/EngineRun.h"
#include "host/APixmap.h"
#include "host/ColorRows.h"
#include "host/Globals.h"
#include "host/HostPixels.h"
#include "host/ImageGlobals.h"
#include "host/Paths.h"
#include "host/RowRanges.h"
#include "host/Staging.h"
#include "platform/pluginapi/PIUtilities.h"

void StartWithAdvanceState() {
  FilterRecord* fr = gFilterRecord;
  if (!fr) return;
  fr->inLoPlane = fr->outLoPlane = 0;
  fr->inHiPlane = fr->outHiPlane = static_cast<int16_t>(fr->planes - 1);
  GetPaths();

  // The whole filter rectangle in one piece: the pattern is not tileable.
  const VRect whole = GetFilterRect();
  SetInRect(whole);
  SetOutRect(whole);
  SetMaskRect(whole);
  fr->inputRate = 0x10000;
  fr->maskRate = 0x10000;

  *gResult = HostAdvanceState();
  if (*gResult == noErr) DoFilter();

  const VRect empty{0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}

namespace {

bool IsRgbMode(int16_t mode) { return mode == plugInModeRGBColor || mode == plugInModeRGB48; }
bool IsCmykMode(int16_t mode) { return mode == plugInModeCMYKColor || mode == plugInModeCMYK64; }

// The product R * (A / 255) truncated, as the flattened write-back wants it.
uint8_t Premultiply(uint8_t v, uint8_t a) { return static_cast<uint8_t>(v * (a / 255.0f)); }

// An unsupported image goes through unchanged: every row of the out
// rectangle, the filter rectangle's width in samples of the real depth.
void CopyThrough(const FilterRecord& fr) {
  if (!fr.inData || !fr.outData || fr.planes <= 0 || fr.inRowBytes < 0 || fr.outRowBytes < 0) return;
  const int64_t depth = fr.depth == 0 ? 8 : fr.depth;
  const int64_t bits = int64_t{RectWidth(GetFilterRect())} * fr.planes * depth;
  const int64_t bytes = std::min<int64_t>({(bits + 7) / 8, fr.inRowBytes, fr.outRowBytes});
  const int64_t rows = std::min(RectHeight(GetOutRect()), RectHeight(GetInRect()));
  const auto* in = static_cast<const uint8_t*>(fr.inData);
  auto* out = static_cast<uint8_t*>(fr.outData);
  for (int64_t r = 0; r < rows; ++r)
    std::memmove(out + r * fr.outRowBytes, in + r * fr.inRowBytes, static_cast<size_t>(bytes));
}

// Where the result equals the staged source the pixel was not drawn on: the
// host's own samples go back, so untouched areas stay bit-exact.
bool Untouched(ptrdiff_t r, ptrdiff_t i) {
  return std::memcmp(_byte + r * _rowbytes + 4 * i, _byte1 + r * _rowbytes + 4 * i, 4) == 0;
}

void RestoreSource(const HostPixels& in, const HostPixels& out, ptrdiff_t r, ptrdiff_t i) {
  std::memcpy(out.Pixel(r, i), in.Pixel(r, i), static_cast<size_t>(out.planes * out.SampleBytes()));
}

// Copies n bytes: the short runs between drawn pixels by words in place, not by a call.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 64) {
    std::memcpy(to, from, n);
    return;
  }
  size_t k = 0;
  for (; k + 8 <= n; k += 8) std::memcpy(to + k, from + k, 8);
  if (k + 4 <= n) std::memcpy(to + k, from + k, 4), k += 4;
  if (k + 2 <= n) std::memcpy(to + k, from + k, 2), k += 2;
  if (k < n) to[k] = from[k];
}

// One 8-bit row: runs of untouched pixels are copied from the host's source,
// drawn pixels from the result, comparing whole pixels as words.
void WriteRow8(uint8_t* out, const uint8_t* in, ptrdiff_t planes, const uint8_t* result, const uint8_t* staged,
               ptrdiff_t cols) {
  ptrdiff_t i = 0;
  while (i < cols) {
    ptrdiff_t j = i;
    if (in) {
      while (j + 4 <= cols && std::memcmp(result + 4 * j, staged + 4 * j, 16) == 0) j += 4;  // four pixels a compare
      while (j < cols && std::memcmp(result + 4 * j, staged + 4 * j, 4) == 0) ++j;
      if (j > i) CopyRun(out + i * planes, in + i * planes, static_cast<size_t>((j - i) * planes));
    }
    for (i = j; i < cols && !(in && std::memcmp(result + 4 * i, staged + 4 * i, 4) == 0); ++i) {
      const uint8_t* p = result + 4 * i;
      uint8_t* o = out + i * planes;
      if (planes >= 4) {
        std::memcpy(o, p, 4);
      } else if (p[3] == 255) {
        o[0] = p[0], o[1] = p[1], o[2] = p[2];
      } else {
        for (int k = 0; k < 3; ++k) o[k] = Premultiply(p[k], p[3]);
      }
    }
  }
}

void WriteRgb(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols) {
  // Rows on several threads: nothing here calls the host.
  const size_t rowWork = static_cast<size_t>(cols) * (8 + 2 * static_cast<size_t>(out.planes * out.SampleBytes()));
  if (!out.deep) {
    ForRowRanges(rows, rowWork, [&](ptrdiff_t first, ptrdiff_t end) {
      for (ptrdiff_t r = first; r < end; ++r)
        WriteRow8(out.Pixel(r, 0), restoreFrom ? restoreFrom->Pixel(r, 0) : nullptr, out.planes,
                  _byte + r * _rowbytes, _byte1 + r * _rowbytes, cols);
    });
    return;
  }
  ForRowRanges(rows, rowWork, [&](ptrdiff_t first, ptrdiff_t end) {
    for (ptrdiff_t r = first; r < end; ++r) {
      const uint8_t* p = _byte + r * _rowbytes;
      for (ptrdiff_t i = 0; i < cols; ++i, p += 4) {
        if (restoreFrom && Untouched(r, i)) {
          RestoreSource(*restoreFrom, out, r, i);
        } else if (out.planes >= 4) {
          for (int k = 0; k < 4; ++k) out.Set8(r, i, k, p[k]);
        } else {
          for (int k = 0; k < 3; ++k) out.Set8(r, i, k, p[3] == 255 ? p[k] : Premultiply(p[k], p[3]));
        }
      }
    }
  });
}

void WriteCmyk(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols) {
  const bool alpha = out.planes > 4;
  RgbToCmykRun convert(out.deep);
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(cols));
  std::vector<uint16_t> cmyk(4 * static_cast<size_t>(cols));
  std::vector<ptrdiff_t> drawn(static_cast<size_t>(cols));
  const size_t pixelBytes = static_cast<size_t>(out.planes * out.SampleBytes());
  for (ptrdiff_t r = 0; r < rows; ++r) {
    const uint8_t* p = _byte + r * _rowbytes;
    const uint8_t* staged = _byte1 + r * _rowbytes;
    // Untouched pixels get the host's own samples back; only the drawn ones
    // are converted, gathered into one run for the colour-space suite.
    size_t n = 0;
    for (ptrdiff_t i = 0; i < cols; ++i) {
      if (restoreFrom && std::memcmp(p + 4 * i, staged + 4 * i, 4) == 0) {
        std::memcpy(out.Pixel(r, i), restoreFrom->Pixel(r, i), pixelBytes);
        continue;
      }
      const uint8_t* px = p + 4 * i;
      uint8_t* c = &rgb[3 * n];
      if (alpha || px[3] == 255) {
        c[0] = px[0], c[1] = px[1], c[2] = px[2];
      } else {
        for (int k = 0; k < 3; ++k) c[k] = Premultiply(px[k], px[3]);
      }
      drawn[n++] = i;
    }
    if (n == 0) continue;
    convert.Convert(rgb.data(), cmyk.data(), n);
    for (size_t j = 0; j < n; ++j) {
      const ptrdiff_t i = drawn[j];
      if (out.deep) {
        for (int k = 0; k < 4; ++k) out.Set(r, i, k, cmyk[4 * j + k]);
        if (alpha) out.Set8(r, i, 4, p[4 * i + 3]);
      } else {
        uint8_t* o = out.Pixel(r, i);
        for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>(cmyk[4 * j + k]);
        if (alpha) o[4] = p[4 * i + 3];
      }
    }
  }
}

OSErr RunPass(FilterRecord& fr, bool dialog) {
  _depth = static_cast<uint8_t>(fr.depth == 0 ? 8 : fr.depth);
  _Deep = fr.depth == 16 ? 1 : 0;
  _haveMask = fr.haveMask && fr.maskData ? 1 : 0;
  _bytemsk = _haveMask ? static_cast<uint8_t*>(fr.maskData) : nullptr;
  _rowbytesmsk = _haveMask ? fr.maskRowBytes : 0;

  const bool cmyk = IsCmykMode(fr.imageMode);
  if ((!cmyk && !IsRgbMode(fr.imageMode)) || (_depth != 8 && _depth != 16)) {
    DebugAlert("Wrong Image mode!\r\n Image should be RGB or CMYK");
    CopyThrough(fr);
    return noErr;
  }
  _SOURCECMYKMODE = cmyk ? 1 : 0;

  // The host's buffers must hold the tile before anything is staged or drawn.
  const VRect outRect = GetOutRect();
  const int32_t outW = RectWidth(outRect), outH = RectHeight(outRect);
  if (outW == 0 || outH == 0) return noErr;
  HostPixels out, in;
  const bool deep = _Deep == 1;
  if (fr.planes < (cmyk ? 4 : 3) || !TakeHostPixels(fr.outData, fr.outRowBytes, fr.planes, deep, outW, &out))
    return paramErr;

  if (!dialog) {
    ScaleF = 1;
    Starti = Startj = 0;
    const OSErr staged = AdvancedState();
    if (staged != noErr) return staged;
  } else if (!_byte || !_byte1) {
    return memFullErr;  // the dialog's staging could not allocate
  }
  const ptrdiff_t rows = std::min(_height, outH), cols = std::min(_width, outW);
  // The final run restores untouched pixels from the host's own source.
  const bool restore = !dialog && TakeHostPixels(fr.inData, fr.inRowBytes, fr.planes, deep,
                                                 std::min(static_cast<int32_t>(cols), RectWidth(GetInRect())), &in) &&
                       RectWidth(GetInRect()) >= cols && RectHeight(GetInRect()) >= rows;

  // A failed or cancelled engine run writes nothing back (it used to be
  // written back half drawn and reported as done).
  *gResult = noErr;
  doEngine();
  if (*gResult != noErr) return *gResult;

  if (cmyk && !dialog) WriteCmyk(out, restore ? &in : nullptr, rows, cols);
  else WriteRgb(out, restore ? &in : nullptr, rows, cols);
  return noErr;
}

}  // namespace

void DoFilter() {
  FilterRecord* fr = gFilterRecord;
  if (!fr || !gResult) return;
  const bool dialog = DialogActive == 1;
  OSErr result = noErr;
  // Nothing is written back before the pass is complete, so any failure
  // leaves the host's image as it was.
  try {
    result = RunPass(*fr, dialog);
  } catch (const std::bad_alloc&) {  // HostAllocError included
    result = memFullErr;
  }
  if (!dialog) EngineDelete();
  SETPROGRESSOR(0, 100);
  *gResult = result;
}
