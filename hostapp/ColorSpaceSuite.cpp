#include "hostapp/ColorSpaceSuite.h"

#include "hostapp/ColorEngine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSERLACE_WIDE_LANES 1
#endif

namespace hostapp {

namespace {

template <typename Color, typename Convert>
SPErr ConvertArray(int16_t in, int16_t out, Color* colors, int16_t count, Convert convert) {
  if (!IsKnownColorSpace(in) || !IsKnownColorSpace(out) || count < 0 || (count > 0 && !colors)) return paramErr;
  for (int16_t i = 0; i < count; ++i) convert(in, out, colors[i]);
  return kSPNoError;
}

// RGB <-> CMYK, the filter's staging and write-back, with the engine's own
// integer rules (components are in range by their type at 8 bits; 16-bit
// ones are clamped as the engine clamps): plain loops over the colours from
// `from` on.
template <typename Sample>
void CmykToRgbPlain(Sample (*colors)[4], int32_t from, int32_t count, int32_t scale) {
  auto clamp = [scale](int32_t v) { return v > scale ? scale : v; };
  for (int32_t i = from; i < count; ++i) {
    Sample* c = colors[i];
    const int32_t k = clamp(c[3]);
    const int32_t r = StoredCmykToRgbChannel(clamp(c[0]), k, scale), g = StoredCmykToRgbChannel(clamp(c[1]), k, scale),
                  b = StoredCmykToRgbChannel(clamp(c[2]), k, scale);
    c[1] = static_cast<Sample>(r), c[2] = static_cast<Sample>(g), c[3] = static_cast<Sample>(b);
  }
}

template <typename Sample>
void RgbToCmykPlain(Sample (*colors)[4], int32_t from, int32_t count, int32_t scale) {
  auto clamp = [scale](int32_t v) { return v > scale ? scale : v; };
  for (int32_t i = from; i < count; ++i) {
    Sample* c = colors[i];
    int32_t v[4];
    RgbToStoredCmyk(clamp(c[1]), clamp(c[2]), clamp(c[3]), scale, v);
    for (int k = 0; k < 4; ++k) c[k] = static_cast<Sample>(v[k]);
  }
}

#if defined(__SSE2__)
// Four 8-bit or two 16-bit colours a register.
#define LANES_NAME(f) f##Lanes
#define LANES_ATTR
#define LANES_REG __m128i
#define LANES(op) _mm_##op
#define LANES_SI(op) _mm_##op##_si128
#include "hostapp/ColorLanes.inc"
#undef LANES_NAME
#undef LANES_ATTR
#undef LANES_REG
#undef LANES
#undef LANES_SI
#else
template <typename Color>
int32_t CmykToRgbLanes(Color*, int32_t) { return 0; }
template <typename Color>
int32_t RgbToCmykLanes(Color*, int32_t) { return 0; }
#endif

#if defined(TESSERLACE_WIDE_LANES)
// Twice as wide where the processor has AVX2 (the build's baseline is SSE2).
bool HaveWideLanes() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#define LANES_NAME(f) f##Wide
#define LANES_ATTR __attribute__((target("avx2")))
#define LANES_REG __m256i
#define LANES(op) _mm256_##op
#define LANES_SI(op) _mm256_##op##_si256
#include "hostapp/ColorLanes.inc"
#undef LANES_NAME
#undef LANES_ATTR
#undef LANES_REG
#undef LANES
#undef LANES_SI

// The wide lanes first, the narrow ones on what they leave.
template <typename Color>
int32_t CmykToRgbAll(Color* colors, int32_t count) {
  const int32_t wide = HaveWideLanes() ? CmykToRgbWide(colors, count) : 0;
  return wide + CmykToRgbLanes(colors + wide, count - wide);
}
template <typename Color>
int32_t RgbToCmykAll(Color* colors, int32_t count) {
  const int32_t wide = HaveWideLanes() ? RgbToCmykWide(colors, count) : 0;
  return wide + RgbToCmykLanes(colors + wide, count - wide);
}
#else
template <typename Color>
int32_t CmykToRgbAll(Color* colors, int32_t count) { return CmykToRgbLanes(colors, count); }
template <typename Color>
int32_t RgbToCmykAll(Color* colors, int32_t count) { return RgbToCmykLanes(colors, count); }
#endif

template <typename Sample>
bool ConvertRgbCmyk(int16_t in, int16_t out, Sample (*colors)[4], int16_t count, int32_t scale) {
  if (in == plugIncolorServicesCMYKSpace && out == plugIncolorServicesRGBSpace) {
    CmykToRgbPlain(colors, CmykToRgbAll(colors, count), count, scale);
    return true;
  }
  if (in == plugIncolorServicesRGBSpace && out == plugIncolorServicesCMYKSpace) {
    RgbToCmykPlain(colors, RgbToCmykAll(colors, count), count, scale);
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
