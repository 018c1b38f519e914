#include "host/FilterRun.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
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
// host's own samples go back, so untouched areas stay bit-exact. The end of
// the run of untouched pixels from column i, comparing whole pixels as words.
ptrdiff_t UntouchedUntil(const uint8_t* result, const uint8_t* staged, ptrdiff_t i, ptrdiff_t cols) {
  while (i + 4 <= cols && std::memcmp(result + 4 * i, staged + 4 * i, 16) == 0) i += 4;  // four pixels a compare
  while (i < cols && std::memcmp(result + 4 * i, staged + 4 * i, 4) == 0) ++i;
  return i;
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

// One row of pixels: each drawn one given to drawn(i), and, with the host's
// source to restore from, runs of untouched ones copied from it (when copy
// is set; without that source every pixel counts as drawn).
template <typename Drawn>
void WalkRow(uint8_t* out, const uint8_t* in, bool copy, size_t pixelBytes, const uint8_t* result,
             const uint8_t* staged, ptrdiff_t cols, Drawn&& drawn) {
  for (ptrdiff_t i = 0; i < cols;) {
    if (in) {
      const ptrdiff_t j = UntouchedUntil(result, staged, i, cols);
      if (copy && j > i) CopyRun(out + i * pixelBytes, in + i * pixelBytes, static_cast<size_t>(j - i) * pixelBytes);
      i = j;
    }
    for (; i < cols && !(in && std::memcmp(result + 4 * i, staged + 4 * i, 4) == 0); ++i) drawn(i);
  }
}

// Rows first <= r < end of the RGB write-back.
void WriteRgbRows(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t first, ptrdiff_t end,
                  ptrdiff_t cols) {
  const size_t pixelBytes = static_cast<size_t>(out.planes * out.SampleBytes());
  const bool deep = out.deep;
  const ptrdiff_t planes = out.planes;
    for (ptrdiff_t r = first; r < end; ++r) {
      const uint8_t* result = _byte + r * _rowbytes;
      uint8_t* o = out.Pixel(r, 0);
      WalkRow(o, restoreFrom ? restoreFrom->Pixel(r, 0) : nullptr, true, pixelBytes, result,
              _byte1 + r * _rowbytes, cols, [&](ptrdiff_t i) {
                const uint8_t* p = result + 4 * i;
                uint8_t v[4] = {p[0], p[1], p[2], p[3]};
                if (planes < 4 && p[3] != 255)
                  for (int k = 0; k < 3; ++k) v[k] = Premultiply(p[k], p[3]);
                const int n = planes >= 4 ? 4 : 3;
                uint8_t* px = o + static_cast<size_t>(i) * pixelBytes;
                if (!deep) {
                  std::memcpy(px, v, static_cast<size_t>(n));
                  return;
                }
                uint16_t w[4];
                for (int k = 0; k < n; ++k) w[k] = Widen8to16(v[k]);
                std::memcpy(px, w, 2 * static_cast<size_t>(n));
              });
    }
}

// The RGB write-back of the rows the render has not written already
// (written[r] set; null: none).
void WriteRgb(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols,
              WorkingRowsRelease* release, const std::vector<uint8_t>* written = nullptr) {
  // Rows on several threads: nothing here calls the host.
  const size_t rowWork = static_cast<size_t>(cols) * (8 + 2 * static_cast<size_t>(out.planes * out.SampleBytes()));
  for (ptrdiff_t a = 0; a < rows;) {
    ptrdiff_t b = a;
    while (b < rows && !(written && (*written)[static_cast<size_t>(b)])) ++b;
    if (b > a)
      ForRowRanges(b - a, rowWork, [&](ptrdiff_t first, ptrdiff_t end) {
        WriteRgbRows(out, restoreFrom, a + first, a + end, cols);
        if (release) release->Done(a + first, a + end);
      });
    a = b + 1;
  }
}

// The final RGB run writes each band of rows back as soon as the render
// has drawn it, on the drawing thread, and gives its working rows back:
// the result then never stands whole beside the host's, nor the staged
// source where the render reads it no more.
class WriteBehind {
 public:
  WriteBehind(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols,
              WorkingRowsRelease* release)
      : out_(out), restoreFrom_(restoreFrom), rows_(rows), cols_(cols), release_(release),
        written_(static_cast<size_t>(std::max<ptrdiff_t>(rows, 0)), 0) {
    // The source's rows go back only where they can be staged again (from the host's source).
    sink_ = FinishedRows{&WriteBehind::Drawn, restoreFrom ? &WriteBehind::WholeAgain : nullptr, this};
    SetFinishedRows(&sink_);
  }
  ~WriteBehind() { SetFinishedRows(nullptr); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The rows the render wrote (for the write-back of the rest).
  const std::vector<uint8_t>& written() const { return written_; }
  // The staged source's rows of the written rows not given back yet.
  void SourceDone() {
    if (!release_ || whole_) return;
    for (ptrdiff_t a = given_; a < rows_; ++a) {
      ptrdiff_t b = a;
      while (b < rows_ && written_[static_cast<size_t>(b)] == 1) ++b;  // 2: given back already
      if (b > a) release_->Done(a, b, WorkingRowsRelease::kSource);
      a = b;
    }
  }

 private:
  static void Drawn(int y0, int y1, int reach, void* context) {
    auto& w = *static_cast<WriteBehind*>(context);
    const ptrdiff_t first = std::max(y0, 0), end = std::min<ptrdiff_t>(y1, w.rows_);
    if (first >= end) return;
    WriteRgbRows(w.out_, w.restoreFrom_, first, end, w.cols_);
    if (reach == 0 || !w.release_) {  // nothing reads the band's source again (or nothing goes back)
      std::fill(w.written_.begin() + first, w.written_.begin() + end, uint8_t{2});
      if (w.release_) w.release_->Done(first, end);
      return;
    }
    w.release_->Done(first, end, WorkingRowsRelease::kResult);
    std::lock_guard<std::mutex> hold(w.lock_);
    std::fill(w.written_.begin() + first, w.written_.begin() + end, uint8_t{1});
    // The source's rows from `reach` above the lowest row still to come stay.
    while (w.low_ < w.rows_ && w.written_[static_cast<size_t>(w.low_)] != 0) ++w.low_;
    const ptrdiff_t upTo = w.low_ - reach;
    if (reach < 0 || w.whole_ || upTo <= w.given_) return;
    for (ptrdiff_t a = w.given_; a < upTo;) {  // rows given back with the result are skipped
      ptrdiff_t b = a;
      while (b < upTo && w.written_[static_cast<size_t>(b)] == 1) ++b;
      if (b > a) w.release_->Done(a, b, WorkingRowsRelease::kSource);
      a = b + 1;
    }
    w.given_ = upTo;
  }
  // The render reaches farther up the source than it said: the rows given
  // back are staged again, and no more go back.
  static void WholeAgain(void* context) {
    auto& w = *static_cast<WriteBehind*>(context);
    std::lock_guard<std::mutex> hold(w.lock_);
    w.whole_ = true;
    if (w.given_ > 0) StageRgbRowsAgain(0, w.given_);
  }

  const HostPixels& out_;
  const HostPixels* restoreFrom_;
  ptrdiff_t rows_, cols_;
  WorkingRowsRelease* release_;
  FinishedRows sink_{};
  // By row: 0 not written yet, 1 written, 2 written and its source given
  // back with it (each set by the one call that has the row).
  std::vector<uint8_t> written_;
  std::mutex lock_;  // over low_, given_, whole_ and the source's rows given back
  ptrdiff_t low_ = 0;    // every row above it written
  ptrdiff_t given_ = 0;  // the source's rows above it given back
  bool whole_ = false;
};

// The host's CMYK for the drawn pixels through the colour-space suite, a
// block of rows at a time (Color8 at 8 bits, Color16 at 16): the drawn
// pixels of each row gathered and the untouched ones restored on several
// threads, the colours converted on this one, the results put in place on
// several threads again, where the gather's walk noted the runs of drawn
// pixels (notes[0] the words in use, then each run's first and end).
template <typename Color>
void WriteCmykAs(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols,
                 WorkingRowsRelease* release) {
  using Sample = std::remove_reference_t<decltype(std::declval<Color&>()[0])>;
  constexpr bool deep = sizeof(Sample) == 2;
  const bool alpha = out.planes > 4;
  const Sample noColour = deep ? 32768 : 255;  // the first slot carries no colour
  auto widen = [](uint8_t v) { return static_cast<Sample>(deep ? Widen8to16(v) : v); };
  const size_t pixelBytes = static_cast<size_t>(out.planes * out.SampleBytes());
  RgbToCmykRun convert(deep);
  // At most one run in two pixels: two words each, and the count.
  ForColourBlocksNoted<Color>(
      rows, cols, static_cast<size_t>(cols) + 2, static_cast<size_t>(cols) * (8 + 2 * pixelBytes),
      [&](ptrdiff_t r, Color* c, uint32_t* runs) {
        const bool keepsAlpha = alpha;  // a local: the byte stores below cannot change it
        const uint8_t* result = _byte + r * _rowbytes;
        size_t n = 0;
        uint32_t words = 1;
        WalkRow(out.Pixel(r, 0), restoreFrom ? restoreFrom->Pixel(r, 0) : nullptr, true, pixelBytes, result,
                _byte1 + r * _rowbytes, cols, [&](ptrdiff_t i) {
                  const uint32_t at = static_cast<uint32_t>(i);
                  if (words > 1 && runs[words - 1] == at) ++runs[words - 1];
                  else runs[words] = at, runs[words + 1] = at + 1, words += 2;
                  const uint8_t* p = result + 4 * i;
                  const bool plain = keepsAlpha || p[3] == 255;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                  if (!deep && plain) {  // R, G, B moved up a slot in one word, no colour below them
                    uint32_t w;
                    std::memcpy(&w, p, 4);
                    w = w << 8 | 0xFFu;
                    std::memcpy(c[n++], &w, 4);
                    return;
                  }
#endif
                  c[n][0] = noColour;
                  for (int k = 0; k < 3; ++k) c[n][k + 1] = widen(plain ? p[k] : Premultiply(p[k], p[3]));
                  ++n;
                });
        runs[0] = words;
        return n;
      },
      [&](Color* c, size_t n) { convert.ConvertColours(c, n); },
      [&, alpha, pixelBytes](ptrdiff_t r, const Color* c, size_t n, const uint32_t* runs) {
        if (n > 0) {
          const uint8_t* result = _byte + r * _rowbytes;
          uint8_t* o = out.Pixel(r, 0);
          for (uint32_t k = 1; k + 1 < runs[0]; k += 2) {
            const uint32_t first = runs[k], end = runs[k + 1];
            if (!alpha) {  // a colour is the host's pixel
              CopyRun(o + first * pixelBytes, reinterpret_cast<const uint8_t*>(c), (end - first) * sizeof(Color));
              c += end - first;
              continue;
            }
            for (uint32_t i = first; i < end; ++i, ++c) {
              uint8_t* px = o + i * pixelBytes;
              std::memcpy(px, *c, sizeof(Color));
              const Sample a = widen(result[4 * i + 3]);
              std::memcpy(px + sizeof(Color), &a, sizeof a);
            }
          }
        }
        if (release) release->Done(r, r + 1);
      });
}

void WriteCmyk(const HostPixels& out, const HostPixels* restoreFrom, ptrdiff_t rows, ptrdiff_t cols,
               WorkingRowsRelease* release) {
  if (out.deep) WriteCmykAs<Color16>(out, restoreFrom, rows, cols, release);
  else WriteCmykAs<Color8>(out, restoreFrom, rows, cols, release);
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

  // The final run's buffers are freed after it: their rows go back as they
  // are written back, while the host's result grows.
  std::unique_ptr<WorkingRowsRelease> release;
  if (!dialog) release = std::make_unique<WorkingRowsRelease>(rows, static_cast<size_t>(_rowbytes));
  // CMYK goes through the host's colour suite, on this thread: after the render.
  std::unique_ptr<WriteBehind> behind;
  if (!dialog && !cmyk) behind = std::make_unique<WriteBehind>(out, restore ? &in : nullptr, rows, cols, release.get());

  // A failed or cancelled engine run reports so, and the host keeps its
  // image as it was whatever was written (it used to be written back half
  // drawn and reported as done).
  *gResult = noErr;
  doEngine();
  if (*gResult != noErr) return *gResult;

  if (cmyk && !dialog) {
    WriteCmyk(out, restore ? &in : nullptr, rows, cols, release.get());
  } else {
    WriteRgb(out, restore ? &in : nullptr, rows, cols, release.get(), behind ? &behind->written() : nullptr);
    if (behind) behind->SourceDone();
  }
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
