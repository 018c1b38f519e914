// Draws a 16-bit RGB bitmap into the current port through an off-screen world.
#ifndef TESSERLACE_CARBON_BITMAPDRAWER_H
#define TESSERLACE_CARBON_BITMAPDRAWER_H

#include <cstdint>
#include <vector>

#include "platform/ui/carbon/CarbonDrawing.h"

namespace carbon {

// width x height pixels, three 16-bit samples (R, G, B) each, rows from the top.
struct TBmpColor {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> rgb;
};

// The bitmap, moved by (dx, dy) inside `r` and cut at r's right and bottom
// edges, over the background grey; copied into the current context.
void DrawBMPS_IDB(const Rect& r, const TBmpColor& bitmap, int dx, int dy, unsigned char ignored);

}  // namespace carbon

#endif
