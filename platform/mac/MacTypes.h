// Toolbox value types shared by the host side and the Carbon face.
#ifndef TESSERLACE_PLATFORM_MAC_MACTYPES_H
#define TESSERLACE_PLATFORM_MAC_MACTYPES_H

#include <cstdint>

// A colour of 16-bit components (0..65535), as the Mac toolbox keeps one.
struct RGBColor {
  uint16_t red, green, blue;
};

#endif
