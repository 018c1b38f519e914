// The built-in document of the program when no input is given: a soft
// evening gradient with a sun, a hill and a few shapes, 8-bit RGB.
#ifndef TESSERLACE_HOSTAPP_SAMPLEIMAGE_H
#define TESSERLACE_HOSTAPP_SAMPLEIMAGE_H

#include "hostapp/ImageFile.h"

namespace hostapp {

RasterImage MakeSampleImage(int32_t width = 640, int32_t height = 480);

}  // namespace hostapp

#endif
