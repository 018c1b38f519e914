/*
 * Masks an image by drawing the mask, which may be the image itself, into a temporary grey bitmap
 * and applying its samples.
 */
#include "carbon/MaskedImages.h"

namespace carbon {

CGImageRef CreateMaskedImage2(const CGImageRef& image, const CGImageRef& mask) {
  if (!image || !mask) return nullptr;
  std::unique_ptr<GreyBitmap> grey = DrawIntoGreyBitmap(mask);
  return grey ? CGImageCreateWithGreyMask(image, *grey) : nullptr;
}

CGImageRef CreateMaskedImage(const CGImageRef& image) { return CreateMaskedImage2(image, image); }

}  // namespace carbon
