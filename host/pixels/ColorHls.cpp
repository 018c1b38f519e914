/*
 * Converts colours between RGB bytes and hue, lightness and saturation. Going back to RGB, two
 * levels m1 and m2 are taken from lightness and saturation, and each channel reads the same hue
 * curve a third of a turn apart.
 */
#include "host/pixels/ColorHls.h"

#include <algorithm>

namespace {

// The single-precision values of 1/3 and 2/3 widened to double.
constexpr double kThird = static_cast<double>(1.0f / 3.0f);
constexpr double kTwoThirds = static_cast<double>(2.0f / 3.0f);

// Truncates like the conversion always did; a lightness or saturation outside
// 0..1 (or NaN) would otherwise make the byte conversion undefined.
uint8_t ChannelByte(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<uint8_t>(std::min(v, 1.0) * 255.0);
}

}  // namespace

bool Color_HueToRgb(double m1, double m2, double hue, double& out) {
  // One wrap is enough for a hue in 0..1, since the caller shifts it by at most a third.
  if (hue < 0.0)
    hue += 1.0;
  else if (hue > 1.0)
    hue -= 1.0;
  if (6.0 * hue < 1.0)
    out = m1 + (m2 - m1) * 6.0 * hue;
  else if (2.0 * hue < 1.0)
    out = m2;
  else if (3.0 * hue < 2.0)
    out = m1 + (m2 - m1) * (kTwoThirds - hue) * 6.0;
  else
    out = m1;
  return true;
}

bool Color_RgbToHls(uint8_t r, uint8_t g, uint8_t b, double& hue, double& lightness, double& saturation) {
  const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
  const double max = std::max({R, G, B}), min = std::min({R, G, B});
  hue = 0.0;
  saturation = 0.0;
  lightness = (max + min) * 0.5;
  // A grey leaves here with hue and saturation 0; going on would divide by d = 0.
  if (max == min) return true;
  const double d = max - min;
  saturation = lightness < 0.5 ? d / (max + min) : d / (2.0 - max - min);
  // The largest channel picks the part of the circle, in sixths of a turn: pure blue gives 4, then
  // 4 / 6. Reds leaning to blue come out negative and are turned once round below.
  if (max == R)
    hue = (G - B) / d;
  else if (max == G)
    hue = 2.0 + (B - R) / d;
  else
    hue = 4.0 + (R - G) / d;
  hue /= 6.0;
  if (hue < 0.0) hue += 1.0;
  return true;
}

bool Color_HlsToRgb(double hue, double lightness, double saturation, uint8_t& r, uint8_t& g, uint8_t& b) {
  double R = lightness, G = lightness, B = lightness;
  if (saturation != 0.0) {
    const double m2 = lightness <= 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
    const double m1 = 2.0 * lightness - m2;
    Color_HueToRgb(m1, m2, hue + kThird, R);
    Color_HueToRgb(m1, m2, hue, G);
    Color_HueToRgb(m1, m2, hue - kThird, B);
  }
  r = ChannelByte(R);
  g = ChannelByte(G);
  b = ChannelByte(B);
  return true;
}
