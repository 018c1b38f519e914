#include "hostapp/ColorSpaceSuite.h"

#include "hostapp/ColorEngine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
// The same rules on four 8-bit or two 16-bit colours a register, by
// saturating differences: max(0, ink + k - scale) = k - (scale - ink) at
// least 0, and each stored ink = scale - (k - channel). Returns how many
// colours were done.
int32_t CmykToRgbLanes(Color8* colors, int32_t count) {
  int32_t i = 0;
  const __m128i low = _mm_set1_epi32(0xFF), ones = _mm_set1_epi32(-1);
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors[i]));
    __m128i k = _mm_srli_epi32(v, 24);
    k = _mm_or_si128(k, _mm_slli_epi32(k, 8));
    k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
    const __m128i rgb = _mm_slli_epi32(_mm_subs_epu8(k, _mm_xor_si128(v, ones)), 8);  // C, M, Y to slots 1..3
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors[i]), _mm_or_si128(rgb, _mm_and_si128(v, low)));
  }
  return i;
}

int32_t RgbToCmykLanes(Color8* colors, int32_t count) {
  int32_t i = 0;
  const __m128i three = _mm_set1_epi32(0xFFFFFF), ones = _mm_set1_epi32(-1);
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors[i]));
    const __m128i t = _mm_srli_epi32(v, 8);  // R, G, B in slots 0..2
    const __m128i r = _mm_and_si128(t, _mm_set1_epi32(0xFF)), g = _mm_and_si128(_mm_srli_epi32(t, 8), _mm_set1_epi32(0xFF));
    const __m128i k = _mm_max_epi16(_mm_max_epi16(r, g), _mm_srli_epi32(t, 16));
    __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 8));
    kk = _mm_or_si128(kk, _mm_slli_epi32(k, 16));
    const __m128i inks = _mm_and_si128(_mm_xor_si128(_mm_subs_epu8(kk, t), ones), three);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors[i]), _mm_or_si128(inks, _mm_slli_epi32(k, 24)));
  }
  return i;
}

// 16-bit lanes: min and max of unsigned values by saturating differences.
inline __m128i Min16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
inline __m128i Max16(__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); }

int32_t CmykToRgbLanes(Color16* colors, int32_t count) {
  int32_t i = 0;
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(0x8000)), low = _mm_set1_epi64x(0xFFFF);
  for (; i + 2 <= count; i += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors[i]));
    const __m128i c = Min16(v, scale);
    __m128i k = _mm_srli_epi64(c, 48);
    k = _mm_or_si128(k, _mm_slli_epi64(k, 16));
    k = _mm_or_si128(k, _mm_slli_epi64(k, 32));
    const __m128i rgb = _mm_slli_epi64(_mm_subs_epu16(k, _mm_sub_epi16(scale, c)), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors[i]), _mm_or_si128(rgb, _mm_and_si128(v, low)));
  }
  return i;
}

int32_t RgbToCmykLanes(Color16* colors, int32_t count) {
  int32_t i = 0;
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(0x8000)), one = _mm_set1_epi64x(0xFFFF);
  const __m128i three = _mm_set1_epi64x(0xFFFFFFFFFFFFll);
  for (; i + 2 <= count; i += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors[i]));
    const __m128i t = _mm_srli_epi64(Min16(v, scale), 16);  // R, G, B in slots 0..2
    const __m128i k = Max16(Max16(_mm_and_si128(t, one), _mm_and_si128(_mm_srli_epi64(t, 16), one)), _mm_srli_epi64(t, 32));
    __m128i kk = _mm_or_si128(k, _mm_slli_epi64(k, 16));
    kk = _mm_or_si128(kk, _mm_slli_epi64(k, 32));
    const __m128i inks = _mm_and_si128(_mm_sub_epi16(scale, _mm_subs_epu16(kk, t)), three);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors[i]), _mm_or_si128(inks, _mm_slli_epi64(k, 48)));
  }
  return i;
}
#else
template <typename Color>
int32_t CmykToRgbLanes(Color*, int32_t) { return 0; }
template <typename Color>
int32_t RgbToCmykLanes(Color*, int32_t) { return 0; }
#endif

template <typename Sample>
bool ConvertRgbCmyk(int16_t in, int16_t out, Sample (*colors)[4], int16_t count, int32_t scale) {
  if (in == plugIncolorServicesCMYKSpace && out == plugIncolorServicesRGBSpace) {
    CmykToRgbPlain(colors, CmykToRgbLanes(colors, count), count, scale);
    return true;
  }
  if (in == plugIncolorServicesRGBSpace && out == plugIncolorServicesCMYKSpace) {
    RgbToCmykPlain(colors, RgbToCmykLanes(colors, count), count, scale);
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
