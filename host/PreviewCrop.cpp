/*
 * Draws the tile's view of the dialog's two pictures, taking one source pixel for each tile pixel
 * with no filtering. Both routines work out the source column of each tile column once, then share
 * the rows out through ForRowRanges, where SampleIndex picks the source row. CropBackground
 * refills its own RGB buffer, while PreviewPixToByte writes into the working buffer or the host's
 * output. Starti, Startj and ScaleF are shared state and must hold still until a routine returns.
 */
#include "host/PreviewCrop.h"

#include <algorithm>
#include <vector>

#include "host/HostPixels.h"
#include "host/RowRanges.h"
#include "host/StagingSupport.h"
#include "host/UnderLayers.h"
#include "platform/pluginapi/PIUtilities.h"

uint8_t* _byteBackground = nullptr;
int32_t _rowbytesBackground = 0;

// The product is cut, not rounded: i 10, start 5 and scale 0.5 give 7.5 and index 7. In a picture
// of size 6 the same product is past the end and gives 5.
ptrdiff_t SampleIndex(ptrdiff_t i, int32_t start, float scale, ptrdiff_t size) {
  const float v = static_cast<float>(i + start) * scale;
  if (!(v >= 0)) return 0;  // NaN too
  // Tested before the cast, since a float too large for the integer type has no defined
  // conversion.
  if (v >= static_cast<float>(size)) return size - 1;
  return std::min<ptrdiff_t>(static_cast<ptrdiff_t>(v), size - 1);
}

namespace {

// The picture's columns for the tile's columns 0..cols-1 at the current zoom and origin.
std::vector<ptrdiff_t> SampledColumns(ptrdiff_t cols, ptrdiff_t width) {
  // A negative count would become a huge size_t, so it is raised to 0.
  std::vector<ptrdiff_t> xs(static_cast<size_t>(std::max<ptrdiff_t>(cols, 0)));
  for (ptrdiff_t i = 0; i < cols; ++i) xs[static_cast<size_t>(i)] = SampleIndex(i, Starti, ScaleF, width);
  return xs;
}

}  // namespace

void CropBackground() {
  FreeWorkingBuffer(_byteBackground);
  const APixmap* bg = _Background;
  size_t bytes = 0;
  if (!PreparePictureRows(bg) || !PictureBytes(_width, _height, 3, &bytes)) return;
  _byteBackground = AllocWorkingBuffer(bytes);
  if (!_byteBackground) return;
  _rowbytesBackground = 3 * _width;
  const int ch = bg->Channels();
  // One channel fills all three colours from plane 0; two channels give planes 0, 1, 1.
  const int gPlane = ch > 1 ? 1 : 0;
  const int bPlane = ch > 2 ? 2 : gPlane;
  const std::vector<ptrdiff_t> xs = SampledColumns(_width, bg->Width());
  // Rows on several threads: nothing here calls the host.
  ForRowRanges(_height, 6 * static_cast<size_t>(_width), [&](ptrdiff_t first, ptrdiff_t end) {
    for (ptrdiff_t r = first; r < end; ++r) {
      const ptrdiff_t sy = SampleIndex(r, Startj, ScaleF, bg->Height());
      const uint8_t* plane[3] = {PictureRow(*bg, 0, sy), PictureRow(*bg, gPlane, sy), PictureRow(*bg, bPlane, sy)};
      uint8_t* d = _byteBackground + r * _rowbytesBackground;
      if (ch < 4) {
        for (ptrdiff_t i = 0; i < _width; ++i, d += 3) {
          const ptrdiff_t sx = xs[static_cast<size_t>(i)];
          d[0] = plane[0][sx], d[1] = plane[1][sx], d[2] = plane[2][sx];
        }
        continue;
      }
      const uint8_t* alpha = PictureRow(*bg, 3, sy);
      for (ptrdiff_t i = 0; i < _width; ++i, d += 3) {
        const ptrdiff_t sx = xs[static_cast<size_t>(i)];
        const float a = alpha[sx] / 255.0f;
        // Counted in tile pixels, so the board stays put at any zoom: row 0 has 204 at column 0
        // and 255 at column 7.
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
  // Only the overlap of the tile and picture sizes is written; pixels beyond it keep what they
  // held.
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
      // Missing colour planes repeat the last channel, and a null fourth plane marks a picture
      // without alpha.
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

