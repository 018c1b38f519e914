// Conversion between 8-bit RGB and hue, lightness, saturation in double
// precision: hue in 0..1 (one turn), lightness and saturation in 0..1.
#ifndef TESSERLACE_HOST_PIXELS_COLORHLS_H
#define TESSERLACE_HOST_PIXELS_COLORHLS_H

#include <cstdint>

// One channel of the HLS-to-RGB conversion; hue is wrapped once into 0..1.
bool Color_HueToRgb(double m1, double m2, double hue, double& out);
bool Color_RgbToHls(uint8_t r, uint8_t g, uint8_t b, double& hue, double& lightness, double& saturation);
// Channels are stored truncated (0.999 gives 254), not rounded.
bool Color_HlsToRgb(double hue, double lightness, double saturation, uint8_t& r, uint8_t& g, uint8_t& b);

#endif
