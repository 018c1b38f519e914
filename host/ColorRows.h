// Runs of pixels converted between the host's CMYK samples and 8-bit RGB:
// through the host's colour-space suite when it is there, else through the
// plain conversions (inverted host CMYK, 255 = no ink).
#ifndef TESSERLACE_HOST_COLORROWS_H
#define TESSERLACE_HOST_COLORROWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/RowRanges.h"
#include "host/ScopedSuite.h"
#include "platform/pluginapi/PluginAPI.h"

// The suite converts at most this many colours in one call.
constexpr size_t kMaxColours = 32767;

// 8-bit host CMYK <-> RGB; each is the exact inverse of the other on RGB.
void PlainHostCmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]);
void PlainRgbToHostCmyk(const uint8_t rgb[3], uint8_t cmyk[4]);
using CmykFallback = void (*)(const uint8_t cmyk[4], uint8_t rgb[3]);

class CmykToRgbRun {
 public:
  // deep: the CMYK samples are 16-bit host values.
  CmykToRgbRun(bool deep, CmykFallback fallback = PlainHostCmykToRgb);
  bool HasSuite() const { return static_cast<bool>(suite_); }
  // n pixels (given to the suite in runs of kMaxColours): 4 host samples a pixel in, 3 bytes a pixel out.
  void Convert(const uint16_t* cmyk, uint8_t* rgb, size_t n);
  // n suite colours in place, in runs as above: C, M, Y, K in slots 0..3 in,
  // R, G, B in slots 1..3 out. A deep run takes 16-bit colours; what comes
  // out of them narrows to 8 bits with Convert16to8.
  void ConvertColours(Color8* colours, size_t n);
  void ConvertColours(Color16* colours, size_t n);

 private:
  ScopedSuite<PSColorSpaceSuite1> suite_;
  bool deep_;
  CmykFallback fallback_;
  std::unique_ptr<Color8[]> c8_;  // work arrays of kMaxColours, made on first use
  std::unique_ptr<Color16[]> c16_;
};

class RgbToCmykRun {
 public:
  explicit RgbToCmykRun(bool deep);
  bool HasSuite() const { return static_cast<bool>(suite_); }
  // n suite colours in place, in runs as above: R, G, B in slots 1..3 in
  // (slot 0 unused), the host's C, M, Y, K in slots 0..3 out. A deep run takes
  // 16-bit colours (8-bit values widened with Widen8to16).
  void ConvertColours(Color8* colours, size_t n);
  void ConvertColours(Color16* colours, size_t n);

 private:
  ScopedSuite<PSColorSpaceSuite1> suite_;
  bool deep_;
};

// Rows [0, rows) of up to perRow colours each through the colour-space
// suite in chunks of about kColourChunk colours (a few hundred kilobytes,
// kept in the cache from gathering to scattering): gather(row, colours) fills
// a row's colours and returns how many, and scatter(row, colours, n) takes
// them back, both on several threads (they must not call the host);
// convert(colours, n) runs on the calling thread, the only one that calls the
// host's procs, while the other chunks are gathered and scattered.
// bytesPerRow is the memory a row's gather and scatter touch.
constexpr size_t kColourChunk = size_t(1) << 15;

// The same, each row with notesPerRow words of notes of its own that the
// gather leaves for the scatter: gather(row, colours, notes) and
// scatter(row, colours, n, notes).
template <typename Color, typename Gather, typename Convert, typename Scatter>
void ForColourBlocksNoted(ptrdiff_t rows, ptrdiff_t perRow, size_t notesPerRow, size_t bytesPerRow, Gather&& gather,
                          Convert&& convert, Scatter&& scatter) {
  if (rows <= 0 || perRow <= 0) return;
  const ptrdiff_t chunkRows = std::max<ptrdiff_t>(1, static_cast<ptrdiff_t>(kColourChunk) / perRow);
  const ptrdiff_t chunks = (rows + chunkRows - 1) / chunkRows;
  const size_t chunkBytes = static_cast<size_t>(chunkRows) * bytesPerRow;
  const int slots = ChunkSlots(chunks, chunkBytes);
  const size_t slotColours = static_cast<size_t>(chunkRows) * static_cast<size_t>(perRow);
  const size_t slotRows = static_cast<size_t>(slots) * static_cast<size_t>(chunkRows);
  std::unique_ptr<Color[]> colours(new Color[static_cast<size_t>(slots) * slotColours]);
  std::unique_ptr<size_t[]> counts(new size_t[slotRows]);
  std::unique_ptr<uint32_t[]> notes(notesPerRow ? new uint32_t[slotRows * notesPerRow] : nullptr);
  ForChunksInSteps(chunks, chunkBytes, slots, [&](ChunkStep step, ptrdiff_t chunk, int slot) {
    const ptrdiff_t first = chunk * chunkRows, n = std::min(chunkRows, rows - first);
    Color* base = colours.get() + static_cast<size_t>(slot) * slotColours;
    const size_t slotRow = static_cast<size_t>(slot) * static_cast<size_t>(chunkRows);
    size_t* count = counts.get() + slotRow;
    auto at = [&](ptrdiff_t k) { return base + k * perRow; };
    auto notesAt = [&](ptrdiff_t k) {
      return notesPerRow ? notes.get() + (slotRow + static_cast<size_t>(k)) * notesPerRow : nullptr;
    };
    switch (step) {
      case ChunkStep::kGather:
        for (ptrdiff_t k = 0; k < n; ++k) count[k] = gather(first + k, at(k), notesAt(k));
        break;
      case ChunkStep::kConvert:
        // Full rows lie end to end: one call for each run of them.
        for (ptrdiff_t k = 0; k < n;) {
          ptrdiff_t end = k + 1;
          if (count[k] == static_cast<size_t>(perRow))
            while (end < n && count[end] == static_cast<size_t>(perRow)) ++end;
          const size_t total = count[k] == static_cast<size_t>(perRow) ? static_cast<size_t>(end - k) * count[k] : count[k];
          if (total) convert(at(k), total);
          k = end;
        }
        break;
      case ChunkStep::kScatter:
        for (ptrdiff_t k = 0; k < n; ++k)
          scatter(first + k, static_cast<const Color*>(at(k)), count[k], static_cast<const uint32_t*>(notesAt(k)));
        break;
    }
  });
}

template <typename Color, typename Gather, typename Convert, typename Scatter>
void ForColourBlocks(ptrdiff_t rows, ptrdiff_t perRow, size_t bytesPerRow, Gather&& gather, Convert&& convert,
                     Scatter&& scatter) {
  ForColourBlocksNoted<Color>(
      rows, perRow, 0, bytesPerRow, [&](ptrdiff_t r, Color* c, uint32_t*) { return gather(r, c); }, convert,
      [&](ptrdiff_t r, const Color* c, size_t n, const uint32_t*) { scatter(r, c, n); });
}

#endif
