/*
 * Checks the colour conversion, the per-channel blend modes and the flash mixes against answers
 * worked out separately from the code under test. The HLS tests use known colours, a round trip
 * and a second formula for the same conversion. The blend test walks kChannelBlendModes and uses
 * each entry's name to pick the matching integer formula in Expected, then applies the opacity
 * itself. Smaller tables of hand-worked numbers pin edge cases. The tests share no changing state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/pixels/ChannelBlend.h"
#include "host/pixels/ColorHls.h"
#include "host/pixels/FlashMix.h"

namespace {

// ---- HLS ----

// The textbook chroma form of HSL to RGB, truncated like the conversion.
void TextbookHlsToRgb(double h, double l, double s, int out[3]) {
  const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s, hp = std::fmod(h, 1.0) * 6.0;
  const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0)), m = l - c / 2.0;
  // The sector picks which channels get c and x. For h = 0.25, l = 0.5, s = 1: c = 1, hp = 1.5, x
  // = 0.5, m = 0, so sector 1 gives (x, c, 0), which is 127, 255, 0.
  const int sector = static_cast<int>(hp);
  const double rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int>((rgb[sector % 6][i] + m) * 255.0);
}

TEST(ColorHls, KnownColours) {
  struct Case {
    uint8_t r, g, b;
    double h, l, s;
  } cases[] = {
      {255, 0, 0, 0.0, 0.5, 1.0},       {0, 0, 255, 4.0 / 6.0, 0.5, 1.0}, {255, 0, 255, 5.0 / 6.0, 0.5, 1.0},
      {0, 255, 0, 2.0 / 6.0, 0.5, 1.0}, {128, 128, 128, 0.0, 128 / 255.0, 0.0},
      {255, 255, 0, 1.0 / 6.0, 0.5, 1.0},  // a red-green tie goes to red
  };
  for (const Case& c : cases) {
    double h, l, s;
    EXPECT_TRUE(Color_RgbToHls(c.r, c.g, c.b, h, l, s));
    EXPECT_NEAR(h, c.h, 1e-12) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(l, c.l, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
  }
}

TEST(ColorHls, RgbRoundTripWithinOne) {
  // Steps of 3 land exactly on 255, so black, white and the pure colours are included. The
  // tolerance of 1 is needed because the way back truncates: a channel that lands just under its
  // whole number loses one.
  for (int r = 0; r <= 255; r += 3)
    for (int g = 0; g <= 255; g += 3)
      for (int b = 0; b <= 255; b += 3) {
        double h, l, s;
        uint8_t o[3];
        Color_RgbToHls(uint8_t(r), uint8_t(g), uint8_t(b), h, l, s);
        Color_HlsToRgb(h, l, s, o[0], o[1], o[2]);
        ASSERT_LE(std::abs(o[0] - r), 1) << r << "," << g << "," << b;
        ASSERT_LE(std::abs(o[1] - g), 1) << r << "," << g << "," << b;
        ASSERT_LE(std::abs(o[2] - b), 1) << r << "," << g << "," << b;
      }
}

TEST(ColorHls, HlsToRgbAgreesWithChromaForm) {
  // Hue stops at 47/48, and every eighth step falls on a sector boundary, where the two formulas
  // could choose different branches. Lightness and saturation include both ends.
  for (int hi = 0; hi < 48; ++hi)
    for (int li = 0; li <= 16; ++li)
      for (int si = 0; si <= 16; ++si) {
        const double h = hi / 48.0, l = li / 16.0, s = si / 16.0;
        uint8_t o[3];
        int want[3];
        Color_HlsToRgb(h, l, s, o[0], o[1], o[2]);
        TextbookHlsToRgb(h, l, s, want);
        for (int i = 0; i < 3; ++i) ASSERT_LE(std::abs(o[i] - want[i]), 1) << h << " " << l << " " << s << " ch " << i;
      }
}

TEST(ColorHls, TruncatesAndClampsChannels) {
  uint8_t r, g, b;
  Color_HlsToRgb(0.0, 0.999, 0.0, r, g, b);  // 254.7: truncated, not rounded
  EXPECT_EQ(r, 254);
  Color_HlsToRgb(0.3, 1.0, 0.7, r, g, b);
  // Three bytes can add up to 765 only if each is 255, so one check covers all channels.
  EXPECT_EQ(r + g + b, 3 * 255);
  // Lightness outside 0..1 and NaN give the nearest byte, not undefined ones.
  Color_HlsToRgb(0.0, 1.5, 0.0, r, g, b);
  EXPECT_EQ(r, 255);
  Color_HlsToRgb(0.0, -0.5, 0.0, r, g, b);
  EXPECT_EQ(r, 0);
  Color_HlsToRgb(NAN, NAN, 0.5, r, g, b);
  EXPECT_EQ(r, 0);
}

// ---- channel blend modes ----

int Floor(int num, int den) { return num / den; }  // num, den >= 0 here

// The blend value of every mode worked out afresh from its definition.
int Expected(const std::string& mode, int A, int B) {
  const int lo = std::min(A, B), hi = std::max(A, B);
  if (mode == "Normal") return B;
  if (mode == "Dark") return lo;
  if (mode == "Mult") return Floor(A * B, 255);
  if (mode == "Average") return Floor(A + B, 2);
  if (mode == "Substract" || mode == "LinearBurn") return std::max(0, A + B - 255);
  if (mode == "Difference") return hi - lo;
  if (mode == "Negation") return 255 - std::abs(255 - A - B);
  if (mode == "Exclusion") return (A + B - Floor(2 * A * B, 255)) % 256;
  if (mode == "Smoke") return Floor(Floor(A * B, 255) * B + B * (255 - B), 255);
  if (mode == "Add") return std::min(255, A + B);
  // The divisor is 256, not 255, so black on black gives 255 - 65025 / 256 = 255 - 254 = 1, as
  // NamedValues also expects.
  if (mode == "Screen") return 255 - Floor((255 - A) * (255 - B), 256);
  if (mode == "Overlay") return B < 128 ? Floor(2 * A * B, 255) : 255 - Floor(2 * (255 - A) * (255 - B), 255);
  if (mode == "ColorDodge") return B == 255 ? 255 : std::min(255, Floor(256 * A, 255 - B));
  if (mode == "ColorBurn") return B == 0 ? 0 : std::max(0, 255 - Floor(256 * (255 - A), B));
  if (mode == "SoftLight") {
    const int m = A / 2 + 64;  // trunc(255 - x) for x >= 0 is 255 - ceil(x)
    // Adding 254 before dividing rounds up. For A = 100, B = 200: m = 114 and 2 * 141 * 55 =
    // 15510, which is 60.8 times 255, so 61 is subtracted and the result is 194; rounding down
    // would give 195.
    return B < 128 ? Floor(2 * m * B, 255) : 255 - (2 * (255 - m) * (255 - B) + 254) / 255;
  }
  // The upper half subtracts 256 so that B = 128 leaves A unchanged.
  if (mode == "LinearLight") return B < 128 ? std::max(0, A + 2 * B - 255) : std::min(255, A + 2 * B - 256);
  // Colour burn with 2 * B in the lower half, colour dodge with 2 * (B - 128) in the upper. The
  // dodge divisor 255 - 2 * (B - 128) is 511 - 2 * B, which is still 1 at B = 255, so only B = 0
  // needs a guard.
  const int vivid = B < 128 ? (B == 0 ? 0 : std::max(0, 255 - Floor(256 * (255 - A), 2 * B)))
                            : std::min(255, Floor(256 * A, 511 - 2 * B));
  if (mode == "VividLight") return vivid;
  if (mode == "HardMix") return vivid >= 128 ? 255 : 0;
  if (mode == "PinLight") return A < 128 ? std::min(2 * A, B) : std::max(2 * A - 256, B);
  if (mode == "Glow") return A == 255 ? 255 : std::min(255, Floor(B * B, 255 - A));
  if (mode == "Reflect") return B == 255 ? 255 : std::min(255, Floor(A * A, 255 - B));
  if (mode == "Phoenix") return 255 - (hi - lo);
  // A mode added to the table without a formula here fails by name instead of being skipped.
  ADD_FAILURE() << "no oracle for " << mode;
  return -1;
}

// Whether the exact quotient behind the smoke value is a whole number.
bool SmokeQuotientIsWhole(int A, int B) { return (Floor(A * B, 255) * B + B * (255 - B)) % 255 == 0; }

TEST(ChannelBlend, EveryModeOnTheWholeGridAtFourOpacities) {
  // Opacities whose mixes are exact in single precision, so the oracle can
  // mix in double.
  for (const ChannelBlendMode& mode : kChannelBlendModes)
    for (float alpha : {0.0f, 0.25f, 0.5f, 1.0f})
      for (int A = 0; A <= 255; ++A)
        for (int B = 0; B <= 255; ++B) {
          int a = A;
          mode.blend(a, B, alpha);
          const int F = Expected(mode.name, A, B);
          // Truncation comes once, after the mix: A = 100, f = 45 at opacity 0.25 gives 11.25 + 75
          // = 86.25, so 86.
          auto mixed = [&](int f) { return static_cast<int>(f * double(alpha) + A * (1.0 - alpha)); };
          // Smoke works in single precision, which lands a hair below some
          // whole quotients (66 cells of the grid): one less is its to give.
          const bool smoke = !std::strcmp(mode.name, "Smoke");
          // The allowance holds only where the division is exact; a smoke result that is too low
          // anywhere else still fails below.
          if (smoke && a == mixed(F - 1) && SmokeQuotientIsWhole(A, B)) continue;
          ASSERT_EQ(a, mixed(F)) << mode.name << " A=" << A << " B=" << B << " alpha=" << alpha;
        }
}

TEST(ChannelBlend, NamedValues) {
  struct Case {
    void (*blend)(int&, int, float);
    int A, B, want;
  } cases[] = {
      {ChannelBlend_PhoenixWithAlpha, 77, 77, 255},     {ChannelBlend_SubstractWithAlpha, 100, 154, 0},
      {ChannelBlend_SubstractWithAlpha, 200, 100, 45},  {ChannelBlend_LinearBurnWithAlpha, 200, 100, 45},
      {ChannelBlend_PinLightWithAlpha, 50, 200, 100},   {ChannelBlend_ColorDodgeWithAlpha, 3, 255, 255},
      {ChannelBlend_ColorBurnWithAlpha, 250, 0, 0},     {ChannelBlend_ScreenWithAlpha, 0, 0, 1},
      {ChannelBlend_HardMixWithAlpha, 200, 200, 255},   {ChannelBlend_NegationWithAlpha, 200, 200, 110},
  };
  for (const Case& c : cases) {
    int a = c.A;
    c.blend(a, c.B, 1.0f);
    EXPECT_EQ(a, c.want) << c.A << " " << c.B;
  }
}

TEST(ChannelBlend, OutOfRangeInputsAreClamped) {
  int a = 100000;
  ChannelBlend_MultWithAlpha(a, 100000, 1.0f);  // 255 * 255 / 255, no overflow
  EXPECT_EQ(a, 255);
  a = -7;
  ChannelBlend_NormalWithAlpha(a, 200, 3.0f);  // opacity taken as 1
  EXPECT_EQ(a, 200);
  a = 40;
  ChannelBlend_NormalWithAlpha(a, 200, NAN);  // a NaN opacity changes nothing
  EXPECT_EQ(a, 40);
}

// This two-argument function follows a different formula from the table's "SoftLight" mode. For A
// = 100, B = 200 the product is 78 and the result 255 - 177 * 55 / 256 = 217, where the mode's
// formula gives 194.
TEST(ChannelBlend, SoftLightIsScreenOfMultOnTheWholeGrid) {
  for (int A = 0; A <= 255; ++A)
    for (int B = 0; B <= 255; ++B) {
      const int m = Floor(A * B, 255);
      ASSERT_EQ(ChannelBlend_SoftLight(A, B), 255 - Floor((255 - m) * (255 - B), 256)) << A << " " << B;
    }
}

// ---- flash mixes ----

TEST(FlashMix, MixesByTheLightsBrightness) {
  // The half-brightness rows show both rules. Plain: the mean of the darker and the lighter value,
  // so light 127.5 on 50 gives 88.75. Pro: the mean of product and sum, with the limit applied
  // after mixing, so 255 on 100 gives (100 + 355) / 2 = 227.5; limiting the sum first would give
  // 177.5.
  struct Case {
    void (*mix)(float, float, float, float&, float&, float&);
    float light[3], colour[3], want[3];
  } cases[] = {
      // A light of brightness 1/2: halfway between the dark and the bright rule.
      {MixAsEnhancedFlash, {255, 0, 127.5f}, {100, 100, 50}, {177.5f, 50, 88.75f}},
      {MixAsEnhancedFlashPro, {255, 0, 127.5f}, {100, 100, 50}, {227.5f, 50, 101.25f}},
      // Black light: the darker of the two; multiplicative.
      {MixAsEnhancedFlash, {0, 0, 0}, {10, 200, 0}, {0, 0, 0}},
      {MixAsEnhancedFlashPro, {0, 0, 0}, {10, 200, 0}, {0, 0, 0}},
      // White light: limited to 255 from above only.
      {MixAsEnhancedFlash, {255, 255, 255}, {10, 255, 100}, {255, 255, 255}},
      {MixAsEnhancedFlashPro, {255, 255, 255}, {200, 0, 255}, {255, 255, 255}},
      {MixAsEnhancedFlash, {0, 0, 0}, {-10, -1, 0}, {-10, -1, 0}},
  };
  for (const Case& c : cases) {
    // The mix overwrites its colour arguments, so it works on a copy and the table stays intact.
    float v[3] = {c.colour[0], c.colour[1], c.colour[2]};
    c.mix(c.light[0], c.light[1], c.light[2], v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.want[i], 1e-3) << "channel " << i;
  }
}

}  // namespace
