// Images masked by the grey samples of another image (white keeps a pixel,
// black removes it), as the picture control's state images are.
#ifndef TESSERLACE_CARBON_MASKEDIMAGES_H
#define TESSERLACE_CARBON_MASKEDIMAGES_H

#include "platform/ui/carbon/CarbonDrawing.h"

namespace carbon {

// The mask is drawn into an 8-bit grey bitmap of its size and read with an
// inverted decode; null when an image is missing or the sizes differ.
CGImageRef CreateMaskedImage2(const CGImageRef& image, const CGImageRef& mask);
// The image masked by its own grey samples.
CGImageRef CreateMaskedImage(const CGImageRef& image);

}  // namespace carbon

#endif
