/*
 * Converts colours between RGB, CMYK, Gray, HSB, HSL and Lab, one at a time or in long RGB and
 * CMYK runs. Single colours go through ConvertScaled, which turns the source into integer RGB at
 * the caller's scale and that into the target; the wrappers only move components between their own
 * layout and its four slots. Runs go through the widest registers available first, then narrower
 * ones, then a plain loop. Each of these stages returns how many colours it finished, and the next
 * must start exactly there, because conversion in place must not touch a colour twice.
 */
#include "hostapp/ColorEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pluginapi/PluginAPI.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// These compilers can build single functions for AVX2 while the rest keeps the baseline, which the
// wide code below relies on.
#define TESSERLACE_WIDE_LANES 1
#endif

namespace hostapp {

namespace {

struct Rgb {
  double r, g, b;  // 0..1
};

// Takes 64 bits so that callers can multiply before clamping without overflow.
int32_t Clamp(int64_t v, int32_t hi) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), hi)); }
// Maps 0..1 to 0..scale, rounding to nearest and clipping what lies outside: 0.5 at scale 255 is
// 127.5 and gives 128.
int32_t Scale01(double v, int32_t scale) {
  if (!(v >= 0)) return 0;  // NaN too
  if (v >= 1) return scale;
  return static_cast<int32_t>(std::lround(v * scale));
}

// One channel of an HSL colour: it climbs from p to q over the first sixth of the turn, holds q up
// to the half, falls back by two thirds and then stays at p. Wrapping once is enough for a hue in
// 0..1 shifted by a third.
double HueToRgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
// Below the threshold a straight line replaces the cube root, whose slope has no limit near zero.
// LabFInv compares the cube of t with the same threshold, so the two switch branches at the same
// point.
double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }
double LabFInv(double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; }
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;  // D65

// Spaces other than RGB, CMYK and Gray go through floating RGB.
Rgb ToRgb(int from, int32_t scale, const int32_t c[4]) {
  // The components come in unclamped; ConvertScaled clips the result through Scale01. RGB, CMYK
  // and Gray never get here, which leaves Lab as the default case.
  const double s = scale;
  switch (from) {
    case plugIncolorServicesHSBSpace: {
      // A full turn of hue is the whole scale, split into six sectors. A hue equal to scale gives
      // h = 6, and the remainder brings it back to sector 0, the same red as hue 0.
      const double h = c[0] / s * 6, sat = c[1] / s, v = c[2] / s;
      const int i = static_cast<int>(std::floor(h)) % 6;
      const double f = h - std::floor(h), p = v * (1 - sat), q = v * (1 - sat * f), t = v * (1 - sat * (1 - f));
      switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
      }
    }
    case plugIncolorServicesHSLSpace: {
      const double h = c[0] / s, sat = c[1] / s, l = c[2] / s;
      if (sat == 0) return {l, l, l};
      const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat, p = 2 * l - q;
      return {HueToRgb(p, q, h + 1.0 / 3), HueToRgb(p, q, h), HueToRgb(p, q, h - 1.0 / 3)};
    }
    default: {  // Lab
      // Integer division puts the neutral point at 128 for scale 255 and at 16384 for scale 32768.
      // FromRgb must use the same value, or greys would pick up a tint on the way back.
      const double half = (scale + 1) / 2;  // a and b of 0 sit here
      const double L = c[0] / s * 100, a = (c[1] - half) / s * 255, b = (c[2] - half) / s * 255;
      const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
      const double x = LabFInv(fx) * kWhiteX, y = LabFInv(fy), z = LabFInv(fz) * kWhiteZ;
      const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
      const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
      const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
      // Lab reaches colours that RGB cannot show, so the linear values are clipped before the
      // curve is applied.
      return {LinearToSrgb(std::clamp(r, 0.0, 1.0)), LinearToSrgb(std::clamp(g, 0.0, 1.0)),
              LinearToSrgb(std::clamp(bl, 0.0, 1.0))};
    }
  }
}

void FromRgb(int to, int32_t scale, const Rgb& rgb, int32_t c[4]) {
  const double mx = std::max({rgb.r, rgb.g, rgb.b}), mn = std::min({rgb.r, rgb.g, rgb.b}), d = mx - mn;
  double h = 0;
  if (d > 0) {
    // Adding 6 before fmod keeps hues between magenta and red positive: r = 1, g = 0, b = 1 gives
    // -1 + 6 = 5, so 5/6 of a turn. Greys skip this and keep hue 0.
    if (mx == rgb.r) h = std::fmod((rgb.g - rgb.b) / d + 6, 6);
    else if (mx == rgb.g) h = (rgb.b - rgb.r) / d + 2;
    else h = (rgb.r - rgb.g) / d + 4;
    h /= 6;
  }
  switch (to) {
    case plugIncolorServicesHSBSpace:
      c[0] = Scale01(h, scale) % (scale + 1);
      c[1] = Scale01(mx > 0 ? d / mx : 0, scale);
      c[2] = Scale01(mx, scale);
      return;
    case plugIncolorServicesHSLSpace: {
      const double l = (mx + mn) / 2;
      c[0] = Scale01(h, scale) % (scale + 1);
      // The divisor cannot be zero here: d > 0 means the channels differ, so l lies strictly
      // between 0 and 1. Maximum 1 and minimum 0.5 give l = 0.75 and 0.5 / 0.5 = full saturation.
      c[1] = Scale01(d > 0 ? d / (1 - std::fabs(2 * l - 1)) : 0, scale);
      c[2] = Scale01(l, scale);
      return;
    }
    default: {  // Lab
      const double r = SrgbToLinear(rgb.r), g = SrgbToLinear(rgb.g), b = SrgbToLinear(rgb.b);
      const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
      const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
      const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
      const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
      c[0] = Scale01((116 * fy - 16) / 100, scale);
      // The neutral point as a fraction, so that Scale01 lands a and b of 0 exactly on it: 128 /
      // 255 comes back as 128.
      const double half = ((scale + 1) / 2) / double(scale);
      c[1] = Scale01(500 * (fx - fy) / 255 + half, scale);
      c[2] = Scale01(200 * (fy - fz) / 255 + half, scale);
      return;
    }
  }
}

}  // namespace

// Relies on the known spaces having consecutive values from RGB to HSL.
bool IsKnownColorSpace(int space) {
  return space >= plugIncolorServicesRGBSpace && space <= plugIncolorServicesHSLSpace;
}

// Converts c in place. On false c is unchanged, and with equal spaces it is returned as it came,
// without clamping. Slots the target space doesn't use may keep source components.
bool ConvertScaled(int from, int to, int32_t scale, int32_t c[4]) {
  if (!IsKnownColorSpace(from) || !IsKnownColorSpace(to) || scale <= 0) return false;
  if (from == to) return true;
  // Integer RGB first.
  int32_t r, g, b;
  switch (from) {
    case plugIncolorServicesRGBSpace:
      r = Clamp(c[0], scale), g = Clamp(c[1], scale), b = Clamp(c[2], scale);
      break;
    case plugIncolorServicesCMYKSpace: {
      // Stored convention: ink = scale - value; red = scale - cyan ink - black ink.
      const int32_t k = Clamp(c[3], scale);
      r = StoredCmykToRgbChannel(Clamp(c[0], scale), k, scale);
      g = StoredCmykToRgbChannel(Clamp(c[1], scale), k, scale);
      b = StoredCmykToRgbChannel(Clamp(c[2], scale), k, scale);
      break;
    }
    case plugIncolorServicesGraySpace:
      r = g = b = Clamp(c[0], scale);
      break;
    default: {
      const Rgb f = ToRgb(from, scale, c);
      // Rounding to integer RGB here means that even a conversion such as HSB to Lab passes
      // through RGB in steps of 1 / scale.
      r = Scale01(f.r, scale), g = Scale01(f.g, scale), b = Scale01(f.b, scale);
      break;
    }
  }
  switch (to) {
    case plugIncolorServicesRGBSpace:
      c[0] = r, c[1] = g, c[2] = b;
      return true;
    case plugIncolorServicesCMYKSpace: {
      // Black ink takes what all three share; K's stored value is then the brightest channel.
      RgbToStoredCmyk(r, g, b, scale, c);
      return true;
    }
    case plugIncolorServicesGraySpace:
      // The weights add up to 1000, so white stays at full scale, and the 500 rounds to nearest:
      // pure red at 255 gives 76745 / 1000 = 76. Only slot 0 is written.
      c[0] = static_cast<int32_t>((299 * int64_t{r} + 587 * int64_t{g} + 114 * int64_t{b} + 500) / 1000);
      return true;
    default:
      FromRgb(to, scale, Rgb{r / double(scale), g / double(scale), b / double(scale)}, c);
      return true;
  }
}

namespace {

// Where a space's components sit in a suite colour.
int FirstSlot(int space) { return space == plugIncolorServicesCMYKSpace ? 0 : 1; }
// CMYK fills slots 0..3, Gray only slot 1, and the three-part spaces slots 1..3.
int SlotCount(int space) {
  return space == plugIncolorServicesCMYKSpace ? 4 : space == plugIncolorServicesGraySpace ? 1 : 3;
}

// Packs the components from slot 0 up for ConvertScaled and puts the result back at the target's
// own slots. Slots the target doesn't use keep their old contents, so CMYK to RGB leaves the old
// first component in slot 0.
template <typename T>
bool ConvertSuiteColor(int from, int to, int32_t scale, T c[4]) {
  if (!IsKnownColorSpace(from) || !IsKnownColorSpace(to)) return false;
  int32_t v[4] = {0, 0, 0, 0};
  for (int i = 0; i < SlotCount(from); ++i) v[i] = c[FirstSlot(from) + i];
  if (!ConvertScaled(from, to, scale, v)) return false;
  for (int i = 0; i < SlotCount(to); ++i) c[FirstSlot(to) + i] = static_cast<T>(v[i]);
  return true;
}

}  // namespace

namespace {

// Runs of RGB <-> CMYK colours with the integer rules above (components are
// in range by their type at 8 bits; 16-bit ones are clamped as
// ConvertScaled clamps): plain loops over the colours from `from` on.
template <typename Sample>
void CmykToRgbPlain(Sample (*colors)[4], int32_t from, int32_t count, int32_t scale) {
  // Only the upper end needs a test, since the samples are unsigned.
  auto clamp = [scale](int32_t v) { return v > scale ? scale : v; };
  for (int32_t i = from; i < count; ++i) {
    Sample* c = colors[i];
    const int32_t k = clamp(c[3]);
    // All three results are worked out before any is stored, because slots 1..3 hold both the
    // inputs and the outputs.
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
    // Goes through v because the stored CMYK overwrites the RGB slots it is made from.
    RgbToStoredCmyk(clamp(c[1]), clamp(c[2]), clamp(c[3]), scale, v);
    for (int k = 0; k < 4; ++k) c[k] = static_cast<Sample>(v[k]);
  }
}

#if defined(__SSE2__)
// Four 8-bit or two 16-bit colours a register.
#define LANES_NAME(f) f##Lanes
#define LANES_ATTR
// ColorLanes.inc is written against these macros and included once per register width; the suffix
// in LANES_NAME keeps the two sets of functions apart.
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
// Without SSE2 no colours are done here, so the plain loops start at 0 and do the whole run.
template <typename Color>
int32_t CmykToRgbLanes(Color*, int32_t) { return 0; }
template <typename Color>
int32_t RgbToCmykLanes(Color*, int32_t) { return 0; }
#endif

#if defined(TESSERLACE_WIDE_LANES)
// Twice as wide where the processor has AVX2 (the build's baseline is SSE2).
bool HaveWideLanes() {
  // Static, so the processor is asked only once.
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#define LANES_NAME(f) f##Wide
// Lets the compiler use AVX2 in these functions alone. They must run only after HaveWideLanes has
// said yes, as other processors would stop on the instructions.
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

// Eight 3-byte pixels spread into colours (slot 0 clear) and converted, or
// converted and packed back, a step: 16 bytes read or written a lane, 4 of
// them past the step's 24, so the loops stop short of the end.
__attribute__((target("avx2"))) int32_t RgbPixelsToStoredCmykWide(const uint8_t* rgb, int32_t count, Color8* c) {
  // The shuffle works within each 16-byte half, so each half is loaded with its own four pixels,
  // the second from 12 bytes further on. An index of -1 clears the byte, here slot 0.
  const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                          -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  int32_t i = 0;
  // A step reads 12 + 16 = 28 bytes. Nine pixels have only 27, so ten must remain, although just
  // eight are converted.
  for (; i + 10 <= count; i += 8) {
    const uint8_t* s = rgb + 3 * static_cast<size_t>(i);
    const __m256i v = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c[i]), RgbToCmykRegWide(_mm256_shuffle_epi8(v, spread)));
  }
  return i;
}
__attribute__((target("avx2"))) int32_t StoredCmykToRgbPixelsWide(const Color8* c, int32_t count, uint8_t* rgb) {
  const __m256i pack = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1,  //
                                        1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
  int32_t i = 0;
  // Writes reach 28 bytes as well, so the same margin applies. The four bytes past the step are
  // zeros over pixels not done yet; later steps and the caller's remainder must overwrite them,
  // which is why the work runs upwards.
  for (; i + 10 <= count; i += 8) {
    const __m256i v = CmykToRgbRegWide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c[i])));
    const __m256i p = _mm256_shuffle_epi8(v, pack);
    uint8_t* d = rgb + 3 * static_cast<size_t>(i);
    // The low half goes first: its last four bytes are zeros that fall on the next pixels, and the
    // second store replaces them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(p, 1));
  }
  return i;
}

// The wide lanes first, the narrow ones on what they leave.
template <typename Color>
int32_t CmykToRgbAll(Color* colors, int32_t count) {
  // The wide functions return how many colours they converted, so the narrow ones get only the
  // rest and the sum is where the plain loop begins.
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
// With no wide code these report nothing done, so callers need no conditional compilation of their
// own.
bool HaveWideLanes() { return false; }
int32_t RgbPixelsToStoredCmykWide(const uint8_t*, int32_t, Color8*) { return 0; }
int32_t StoredCmykToRgbPixelsWide(const Color8*, int32_t, uint8_t*) { return 0; }
#endif

// Four 3-byte pixels as 12 bytes to four colours with the bytes in slots
// 1..3, and back, in whole words (each stored as it is made: words put
// together in memory and read back wider stall the processor); on other
// byte orders a byte at a time.
inline void SpreadToSlots(const uint8_t* s, uint8_t (*c)[4], int32_t n) {
  int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 4 <= n; i += 4, s += 12) {
    uint64_t a;
    uint32_t b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + 8, 4);
    // With the first source byte lowest in a, bytes 0..2 move up one place into slots 1..3 of the
    // first colour and bytes 3..5 move up two into the second. Slot 0 is left zero in both.
    const uint64_t lo = ((a & 0xFFFFFFu) << 8) | ((a & 0xFFFFFF000000u) << 16);
    // The third pixel straddles the two loads: its first two bytes are the top of a and its last
    // is the bottom of b. The other three bytes of b are the fourth pixel.
    const uint64_t hi = ((a >> 48) << 8) | (uint64_t{b & 0xFFu} << 24) | (uint64_t{b & 0xFFFFFF00u} << 32);
    std::memcpy(c[i], &lo, 8);
    std::memcpy(c[i + 2], &hi, 8);
  }
#endif
  for (; i < n; ++i, s += 3) c[i][0] = 0, c[i][1] = s[0], c[i][2] = s[1], c[i][3] = s[2];
}
inline void GatherFromSlots(const uint8_t (*c)[4], int32_t n, uint8_t* d) {
  int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 4 <= n; i += 4, d += 12) {
    uint64_t lo, hi;
    std::memcpy(&lo, c[i], 8);
    std::memcpy(&hi, c[i + 2], 8);
    // Undoes the spreading: slot 0 is masked or shifted out, and the third pixel is split again,
    // two bytes into a and one into b. Exactly 12 bytes are stored, so nothing past the run is
    // touched.
    const uint64_t a = ((lo >> 8) & 0xFFFFFFu) | ((lo >> 16) & 0xFFFFFF000000u) | ((hi >> 8) << 48);
    const uint32_t b = static_cast<uint32_t>(((hi >> 24) & 0xFFu) | ((hi >> 32) & 0xFFFFFF00u));
    std::memcpy(d, &a, 8);
    std::memcpy(d + 8, &b, 4);
  }
#endif
  for (; i < n; ++i, d += 3) d[0] = c[i][1], d[1] = c[i][2], d[2] = c[i][3];
}


}  // namespace

void StoredCmykToRgbColors(uint8_t (*colors)[4], int32_t count) {
  // The lanes run first, while the arguments are evaluated, and their count tells the plain loop
  // where to start.
  CmykToRgbPlain(colors, CmykToRgbAll(colors, count), count, 255);
}
void StoredCmykToRgbColors(uint16_t (*colors)[4], int32_t count) {
  // Full scale for 16-bit samples is 32768, not 65535; larger values are clamped to it.
  CmykToRgbPlain(colors, CmykToRgbAll(colors, count), count, 32768);
}
void RgbToStoredCmykColors(uint8_t (*colors)[4], int32_t count) {
  RgbToCmykPlain(colors, RgbToCmykAll(colors, count), count, 255);
}
void RgbToStoredCmykColors(uint16_t (*colors)[4], int32_t count) {
  RgbToCmykPlain(colors, RgbToCmykAll(colors, count), count, 32768);
}

void RgbPixelsToStoredCmyk8(const uint8_t* rgb, int32_t count, uint8_t (*cmyk)[4]) {
  const int32_t wide = HaveWideLanes() ? RgbPixelsToStoredCmykWide(rgb, count, cmyk) : 0;
  // The bytes are spread straight into the output, which is then converted in place, so no other
  // buffer is needed.
  SpreadToSlots(rgb + 3 * static_cast<size_t>(wide), cmyk + wide, count - wide);
  RgbToStoredCmykColors(cmyk + wide, count - wide);
}

void StoredCmykToRgbPixels8(const uint8_t (*cmyk)[4], int32_t count, uint8_t* rgb) {
  // What the wide lanes leave: a run at a time converted in a copy.
  constexpr int32_t kRun = 1024;
  // The conversion works in place and the source is const, hence the copy; its fixed size keeps
  // the stack use at 4 KB however long the run. Without wide lanes, 2500 colours go as 1024, 1024
  // and 452.
  uint8_t c[kRun][4];
  for (int32_t x = HaveWideLanes() ? StoredCmykToRgbPixelsWide(cmyk, count, rgb) : 0; x < count; x += kRun) {
    const int32_t n = std::min(kRun, count - x);
    std::memcpy(c, cmyk + x, 4 * static_cast<size_t>(n));
    StoredCmykToRgbColors(c, n);
    GatherFromSlots(c, n, rgb + 3 * static_cast<size_t>(x));
  }
}

bool ConvertColor8(int from, int to, uint8_t c[4]) { return ConvertSuiteColor(from, to, 255, c); }
bool ConvertColor16(int from, int to, uint16_t c[4]) { return ConvertSuiteColor(from, to, 32768, c); }

bool ConvertServiceColor(int from, int to, int16_t c[4]) {
  if (!IsKnownColorSpace(from) || !IsKnownColorSpace(to)) return false;
  // The services' units to and from a common 0..255 scale; hue and Lab need care.
  int32_t v[4] = {c[0], c[1], c[2], c[3]};
  const bool hue = from == plugIncolorServicesHSBSpace || from == plugIncolorServicesHSLSpace;
  // Degrees outside one turn are wrapped first, negative ones too: -90 becomes 270, then 270 * 255
  // / 360 = 191.
  if (hue) v[0] = static_cast<int32_t>(((v[0] % 360 + 360) % 360) * 255 / 360);
  if (from == plugIncolorServicesLabSpace) {
    // Lightness comes as 0..100: 50 becomes (12750 + 50) / 100 = 128. The signed a and b are moved
    // up by 128, which is where ConvertScaled puts neutral at scale 255.
    v[0] = Clamp((int64_t{v[0]} * 255 + 50) / 100, 255);
    v[1] = Clamp(int64_t{v[1]} + 128, 255);
    v[2] = Clamp(int64_t{v[2]} + 128, 255);
  }
  // c has not been written yet, so a failure leaves the caller's colour as it was.
  if (!ConvertScaled(from, to, 255, v)) return false;
  // Dividing by 256 rather than 255 keeps the hue below 360: the largest, 255, gives 358.
  if (to == plugIncolorServicesHSBSpace || to == plugIncolorServicesHSLSpace) v[0] = v[0] * 360 / 256;
  if (to == plugIncolorServicesLabSpace) {
    v[0] = (v[0] * 100 + 127) / 255;
    v[1] -= 128;
    v[2] -= 128;
  }
  // Here components start at slot 0 in every space, unlike the suite colours, and slots past n
  // keep their old values.
  const int n = to == plugIncolorServicesCMYKSpace ? 4 : to == plugIncolorServicesGraySpace ? 1 : 3;
  for (int i = 0; i < n; ++i) c[i] = static_cast<int16_t>(v[i]);
  return true;
}

}  // namespace hostapp
