// Draws a 16-bit RGB bitmap into the current port through an off-screen world.
#ifndef TESSERLACE_CARBON_BITMAPDRAWER_H
#define TESSERLACE_CARBON_BITMAPDRAWER_H

#include <cstdint>
#include <vector>

#include "platform/ui/carbon/CarbonDrawing.h"

namespace carbon {

// width x height pixels, three 16-bit samples (R, G, B) each, rows from the
// top, and the same picture in 8-bit samples.
struct TBmpColor {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> rgb;
  std::vector<uint8_t> rgb8;

  TBmpColor() = default;
  TBmpColor(const TBmpColor&) = default;
  TBmpColor& operator=(const TBmpColor&) = default;
  ~TBmpColor() { FreeData(); }

  // Empties the holder: both buffers and the size.
  void FreeData();
  // A w x h checkerboard of 5-pixel cells, white where (x / 5 + y / 5) is
  // even and black where it is odd (16-bit samples the bytes * 256). False,
  // and the holder empty, for a size that is not positive or too large.
  bool ConstructTest(int32_t w, int32_t h);
};

// The bitmap, moved by (dx, dy) inside `r` and cut at r's right and bottom
// edges, over the background grey; copied into the current context.
void DrawBMPS_IDB(const Rect& r, const TBmpColor& bitmap, int dx, int dy, unsigned char ignored);

}  // namespace carbon

#endif
