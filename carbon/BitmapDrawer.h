// Draws a 16-bit RGB bitmap into the current port through an off-screen world.
#ifndef TESSERLACE_CARBON_BITMAPDRAWER_H
#define TESSERLACE_CARBON_BITMAPDRAWER_H

#include "dialog/TBmpColor.h"
#include "platform/ui/carbon/CarbonDrawing.h"

namespace carbon {

using ::TBmpColor;

// The bitmap, moved by (dx, dy) inside `r` and cut at r's right and bottom
// edges, over the background grey; copied into the current context.
void DrawBMPS_IDB(const Rect& r, const TBmpColor& bitmap, int dx, int dy, unsigned char ignored);

}  // namespace carbon

#endif
