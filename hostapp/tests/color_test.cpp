// The colour engine: RGB <-> CMYK exact both ways round, the other spaces
// against plain reference formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "hostapp/ColorEngine.h"
#include "hostapp/ColorSpaceSuite.h"
#include "platform/pluginapi/PluginAPI.h"

namespace {

using namespace hostapp;

// Both conversions work in place on the same four slots, so the input is kept aside in rgb for the
// comparison. At either scale full intensity is the scale itself, not one less, hence the modulus
// of scale + 1. The seed is fixed, so a failing colour comes up again on the next run.
TEST(ColorEngine, RgbCmykRgbIsExactAtBothDepths) {
  std::srand(7);
  for (int32_t scale : {255, 32768}) {
    for (int i = 0; i < 20000; ++i) {
      int32_t c[4] = {std::rand() % (scale + 1), std::rand() % (scale + 1), std::rand() % (scale + 1), 0};
      const int32_t rgb[3] = {c[0], c[1], c[2]};
      ASSERT_TRUE(ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, scale, c));
      // Checked between the two conversions, since an overshoot in CMYK could cancel out on the
      // way back and leave the RGB looking right.
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(c[k] >= 0 && c[k] <= scale);
      ASSERT_TRUE(ConvertScaled(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, scale, c));
      ASSERT_EQ(c[0], rgb[0]);
      ASSERT_EQ(c[1], rgb[1]);
      ASSERT_EQ(c[2], rgb[2]);
    }
  }
}

TEST(ColorEngine, CmykFollowsTheStoredInkConvention) {
  // Stored full scale is no ink: white is all 255, black ink alone makes black.
  struct Case {
    uint8_t rgb[3];
    uint8_t cmyk[4];
  } cases[] = {{{255, 255, 255}, {255, 255, 255, 255}},
               {{0, 0, 0}, {255, 255, 255, 0}},
               {{255, 0, 0}, {255, 0, 0, 255}},
               {{10, 20, 30}, {235, 245, 255, 30}}};
  // The last case traced: the largest component is 30, so black is stored as 30 (225 of ink). Red
  // is 20 short of that, so cyan is stored as 255 - 20 = 235, green 10 short gives 245, and blue,
  // equal to the largest, needs no yellow and stays 255.
  for (const Case& c : cases) {
    // In the 8-bit layout RGB leaves slot 0 unused and sits in slots 1 to 3, while CMYK fills all
    // four from slot 0.
    uint8_t v[4] = {0, c.rgb[0], c.rgb[1], c.rgb[2]};
    ASSERT_TRUE(ConvertColor8(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, v));
    EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.cmyk, c.cmyk + 4));
  }
  // Any CMYK: red = full minus cyan ink minus black ink, never below 0.
  uint8_t v[4] = {100, 255, 255, 200};
  ASSERT_TRUE(ConvertColor8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, v));
  // Cyan ink is 255 - 100 = 155 and black ink 255 - 200 = 55, so red is 255 - 155 - 55 = 45. Green
  // and blue lose the black ink alone: 200.
  EXPECT_EQ((std::vector<int>{v[1], v[2], v[3]}), (std::vector<int>{45, 200, 200}));
}

// Plain reference HSV/HSL formulas on doubles.
void RefHsb(double r, double g, double b, double* h, double* s, double* v) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  *v = mx;
  *s = mx > 0 ? d / mx : 0;
  // A grey has no hue; 0 stands for it and the divisions by d below are avoided. In the red case g
  // - b may be negative, so 360 is added and wrapped off again: r = 1, g = 0, b = 0.5 gives -30 +
  // 360 = 330.
  if (d == 0) *h = 0;
  else if (mx == r) *h = std::fmod(60 * (g - b) / d + 360, 360);
  else if (mx == g) *h = 60 * (b - r) / d + 120;
  else *h = 60 * (r - g) / d + 240;
}

TEST(ColorEngine, HueSpacesAgreeWithTheReferenceAndComeBack) {
  std::srand(11);
  for (int i = 0; i < 5000; ++i) {
    const int r = std::rand() % 256, g = std::rand() % 256, b = std::rand() % 256;
    int32_t c[4] = {r, g, b, 0};
    ASSERT_TRUE(ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesHSBSpace, 255, c));
    double h, s, v;
    RefHsb(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
    // Rounding to a whole step costs up to 0.5; the rest is slack for floating point.
    EXPECT_NEAR(c[1], s * 255, 0.51);
    EXPECT_NEAR(c[2], v * 255, 0.51);
    // Close to grey or black a small change in one component swings the hue widely, so hue is
    // compared only away from there.
    if (s > 0.1 && v > 0.1) {
      // The difference is taken the short way round the circle: 1 degree against 359 gives 1 - 359
      // + 540 = 182, less 180 is 2, not -358. One stored hue step is 360 / 255, about 1.4 degrees,
      // which the tolerance just covers.
      EXPECT_NEAR(std::fmod(c[0] * 360.0 / 255 - h + 540, 360) - 180, 0, 1.5);
    }
    for (int space : {plugIncolorServicesHSBSpace, plugIncolorServicesHSLSpace, plugIncolorServicesLabSpace}) {
      // Through 16 bits the round trip is within one 8-bit step.
      int32_t wide[4] = {r * 32768 / 255, g * 32768 / 255, b * 32768 / 255, 0};
      ASSERT_TRUE(ConvertScaled(plugIncolorServicesRGBSpace, space, 32768, wide));
      ASSERT_TRUE(ConvertScaled(space, plugIncolorServicesRGBSpace, 32768, wide));
      EXPECT_NEAR(wide[0], r * 32768 / 255, 128) << space;
      EXPECT_NEAR(wide[1], g * 32768 / 255, 128) << space;
      EXPECT_NEAR(wide[2], b * 32768 / 255, 128) << space;
    }
  }
}

TEST(ColorEngine, KnownValuesOfGrayLabAndServices) {
  int32_t white[4] = {255, 255, 255, 0};
  ASSERT_TRUE(ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesLabSpace, 255, white));
  EXPECT_EQ((std::vector<int>{white[0], white[1], white[2]}), (std::vector<int>{255, 128, 128}));
  int32_t grey[4] = {255, 0, 0, 0};
  ASSERT_TRUE(ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesGraySpace, 255, grey));
  // 76 / 255 is about 0.3, the usual weight of red in luma; an even average would give 85.
  EXPECT_EQ(grey[0], 76);

  int16_t red[4] = {255, 0, 0, 0};
  ASSERT_TRUE(ConvertServiceColor(plugIncolorServicesRGBSpace, plugIncolorServicesHSBSpace, red));
  EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{0, 255, 255}));
  int16_t blue[4] = {0, 0, 255, 0};
  ASSERT_TRUE(ConvertServiceColor(plugIncolorServicesRGBSpace, plugIncolorServicesHSLSpace, blue));
  // Service colours carry hue in degrees, where the 0 to 255 scale would give 170 for blue. Red,
  // at hue 0, cannot tell the two apart.
  EXPECT_NEAR(blue[0], 240, 1);
  int16_t lab[4] = {255, 255, 255, 0};
  ASSERT_TRUE(ConvertServiceColor(plugIncolorServicesRGBSpace, plugIncolorServicesLabSpace, lab));
  // The same white as above, but here lightness runs to 100 and the neutral a and b are 0 instead
  // of 128.
  EXPECT_EQ((std::vector<int>{lab[0], lab[1], lab[2]}), (std::vector<int>{100, 0, 0}));

  int32_t c[4] = {1, 2, 3, 4};
  EXPECT_FALSE(ConvertScaled(plugIncolorServicesRGBSpace, 9, 255, c)) << "unknown space";
  // The source space is checked as well as the destination.
  EXPECT_FALSE(ConvertScaled(-1, plugIncolorServicesRGBSpace, 255, c));
}

// The suite converts RGB <-> CMYK arrays several colours at a time: every
// colour, at every position of a run (the tail included) and at both depths,
// comes out as the engine converts it alone, also 16-bit samples above the scale.
TEST(ColorSpaceSuite, RgbCmykArraysAgreeWithTheEngineColourByColour) {
  const ColorSpaceSuite held;
  const PSColorSpaceSuite1* suite = held.Procs();
  std::mt19937 rng(11);
  for (int count = 1; count <= 37; ++count)
    for (const bool toCmyk : {false, true}) {
      const int16_t from = toCmyk ? plugIncolorServicesRGBSpace : plugIncolorServicesCMYKSpace;
      const int16_t to = toCmyk ? plugIncolorServicesCMYKSpace : plugIncolorServicesRGBSpace;
      std::vector<Color8> c8(static_cast<size_t>(count)), want8(c8.size());
      std::vector<Color16> c16(c8.size()), want16(c8.size());
      for (size_t i = 0; i < c8.size(); ++i)
        for (int k = 0; k < 4; ++k) {
          c8[i][k] = want8[i][k] = static_cast<uint8_t>(rng());
          // Three samples in four lie within 0 to 32768; the rest take the full 16 bits, up to
          // 65535.
          c16[i][k] = want16[i][k] = static_cast<uint16_t>(rng() % 4 ? rng() % 32769 : rng());
        }
      ASSERT_EQ(suite->Convert8(from, to, c8.data(), static_cast<int16_t>(count)), kSPNoError);
      ASSERT_EQ(suite->Convert16(from, to, c16.data(), static_cast<int16_t>(count)), kSPNoError);
      for (size_t i = 0; i < c8.size(); ++i) {
        ASSERT_TRUE(ConvertColor8(from, to, want8[i]));
        ASSERT_TRUE(ConvertColor16(from, to, want16[i]));
        // All four slots are compared, so in RGB results the unused slot 0 must match too.
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(c8[i][k], want8[i][k]) << count << " " << toCmyk << " colour " << i << " slot " << k;
          ASSERT_EQ(c16[i][k], want16[i][k]) << count << " " << toCmyk << " colour " << i << " slot " << k;
        }
      }
    }
}

}  // namespace

namespace {

// Three-byte RGB pixels to stored CMYK and stored CMYK to RGB pixels, in
// rows of every length around the steps the fast loops take (their tails
// included), with the extremes among random values: each pixel as the
// engine converts it alone, and nothing written past the row.
TEST(ColorEngine, PixelRowsAgreeWithTheEngineColourByColour) {
  std::mt19937 rng(5);
  const uint8_t edges[] = {0, 1, 127, 128, 254, 255};
  for (int32_t count = 1; count <= 45; ++count) {
    // The 4 extra bytes are a guard behind the row, with a fill that differs between the buffers.
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(count) + 4, 0xA5), back(rgb.size(), 0x5A);
    std::vector<Color8> cmyk(static_cast<size_t>(count) + 1), want(cmyk.size());
    for (size_t i = 0; i < 3 * static_cast<size_t>(count); ++i)
      rgb[i] = rng() % 3 ? static_cast<uint8_t>(rng()) : edges[rng() % 6];
    for (int k = 0; k < 4; ++k) cmyk[static_cast<size_t>(count)][k] = want[static_cast<size_t>(count)][k] = 0x3C;
    RgbPixelsToStoredCmyk8(rgb.data(), count, cmyk.data());
    // Fed with the CMYK just made, so the pixels return unchanged only if both directions are
    // exact.
    StoredCmykToRgbPixels8(cmyk.data(), count, back.data());
    for (int32_t i = 0; i < count; ++i) {
      Color8& w = want[static_cast<size_t>(i)];
      // Pixel bytes are packed by threes: pixel 2 is bytes 6, 7 and 8, moved to slots 1 to 3.
      w[0] = 0, w[1] = rgb[3 * i], w[2] = rgb[3 * i + 1], w[3] = rgb[3 * i + 2];
      ASSERT_TRUE(ConvertColor8(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, w));
      for (int k = 0; k < 4; ++k) ASSERT_EQ(cmyk[static_cast<size_t>(i)][k], w[k]) << count << " pixel " << i << " slot " << k;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(back[3 * i + k], rgb[3 * i + k]) << count << " pixel " << i << " back";
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cmyk[static_cast<size_t>(count)][k], 0x3C) << count << ": past the colours";
    for (size_t i = 3 * static_cast<size_t>(count); i < back.size(); ++i) EXPECT_EQ(back[i], 0x5A) << count << ": past the row";
  }
}

}  // namespace
