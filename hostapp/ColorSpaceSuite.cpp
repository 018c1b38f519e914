/*
 * Fills the suite's function table with two array converters, one for each depth. Each first
 * offers the job to the engine's batch routines, which handle RGB to CMYK and back, and otherwise
 * goes through ConvertArray, which checks the arguments and converts colour by colour in place.
 */
#include "hostapp/ColorSpaceSuite.h"

#include "hostapp/ColorEngine.h"

namespace hostapp {

namespace {

template <typename Color, typename Convert>
SPErr ConvertArray(int16_t in, int16_t out, Color* colors, int16_t count, Convert convert) {
  if (!IsKnownColorSpace(in) || !IsKnownColorSpace(out) || count < 0 || (count > 0 && !colors)) return paramErr;
  for (int16_t i = 0; i < count; ++i) convert(in, out, colors[i]);
  return kSPNoError;
}

// RGB <-> CMYK, the filter's staging and write-back: the engine's batches.
template <typename Sample>
bool ConvertRgbCmyk(int16_t in, int16_t out, Sample (*colors)[4], int16_t count) {
  if (in == plugIncolorServicesCMYKSpace && out == plugIncolorServicesRGBSpace) {
    StoredCmykToRgbColors(colors, count);
    return true;
  }
  if (in == plugIncolorServicesRGBSpace && out == plugIncolorServicesCMYKSpace) {
    RgbToStoredCmykColors(colors, count);
    return true;
  }
  return false;
}

SPErr Convert8(int16_t in, int16_t out, Color8* colors, int16_t count) {
  // The batch path bypasses ConvertArray's checks, so count and pointer are tested first. Calls
  // that fail this test get their result below: a count of 0 with known spaces succeeds even for a
  // null array, a negative count gives paramErr.
  if (count > 0 && colors && ConvertRgbCmyk(in, out, colors, count)) return kSPNoError;
  return ConvertArray(in, out, colors, count, [](int a, int b, Color8& c) { ConvertColor8(a, b, c); });
}
SPErr Convert16(int16_t in, int16_t out, Color16* colors, int16_t count) {
  if (count > 0 && colors && ConvertRgbCmyk(in, out, colors, count)) return kSPNoError;
  return ConvertArray(in, out, colors, count, [](int a, int b, Color16& c) { ConvertColor16(a, b, c); });
}

}  // namespace

ColorSpaceSuite::ColorSpaceSuite() {
  procs_.Convert8 = Convert8;
  procs_.Convert16 = Convert16;
}

}  // namespace hostapp
