#include "hostapp/ColorSpaceSuite.h"

#include "hostapp/ColorEngine.h"

#include <type_traits>

namespace hostapp {

namespace {

template <typename Color, typename Convert>
SPErr ConvertArray(int16_t in, int16_t out, Color* colors, int16_t count, Convert convert) {
  if (!IsKnownColorSpace(in) || !IsKnownColorSpace(out) || count < 0 || (count > 0 && !colors)) return paramErr;
  for (int16_t i = 0; i < count; ++i) convert(in, out, colors[i]);
  return kSPNoError;
}

// RGB <-> CMYK, the filter's staging and write-back, in one plain loop over
// the colours with the engine's own integer rules (components are in range
// by their type at 8 bits; 16-bit ones are clamped as the engine clamps).
template <typename Color>
bool ConvertRgbCmyk(int16_t in, int16_t out, Color* colors, int16_t count, int32_t scale) {
  auto clamp = [scale](int32_t v) { return v > scale ? scale : v; };
  if (in == plugIncolorServicesCMYKSpace && out == plugIncolorServicesRGBSpace) {
    for (int16_t i = 0; i < count; ++i) {
      Color& c = colors[i];
      const int32_t k = clamp(c[3]);
      const int32_t r = StoredCmykToRgbChannel(clamp(c[0]), k, scale), g = StoredCmykToRgbChannel(clamp(c[1]), k, scale),
                    b = StoredCmykToRgbChannel(clamp(c[2]), k, scale);
      c[1] = static_cast<std::remove_reference_t<decltype(c[0])>>(r);
      c[2] = static_cast<std::remove_reference_t<decltype(c[0])>>(g);
      c[3] = static_cast<std::remove_reference_t<decltype(c[0])>>(b);
    }
    return true;
  }
  if (in == plugIncolorServicesRGBSpace && out == plugIncolorServicesCMYKSpace) {
    for (int16_t i = 0; i < count; ++i) {
      Color& c = colors[i];
      int32_t v[4];
      RgbToStoredCmyk(clamp(c[1]), clamp(c[2]), clamp(c[3]), scale, v);
      for (int k = 0; k < 4; ++k) c[k] = static_cast<std::remove_reference_t<decltype(c[0])>>(v[k]);
    }
    return true;
  }
  return false;
}

SPErr Convert8(int16_t in, int16_t out, Color8* colors, int16_t count) {
  if (count > 0 && colors && ConvertRgbCmyk(in, out, colors, count, 255)) return kSPNoError;
  return ConvertArray(in, out, colors, count, [](int a, int b, Color8& c) { ConvertColor8(a, b, c); });
}
SPErr Convert16(int16_t in, int16_t out, Color16* colors, int16_t count) {
  if (count > 0 && colors && ConvertRgbCmyk(in, out, colors, count, 32768)) return kSPNoError;
  return ConvertArray(in, out, colors, count, [](int a, int b, Color16& c) { ConvertColor16(a, b, c); });
}

}  // namespace

ColorSpaceSuite::ColorSpaceSuite() {
  procs_.Convert8 = Convert8;
  procs_.Convert16 = Convert16;
}

}  // namespace hostapp
