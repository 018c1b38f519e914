#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/pixels/FlashHotSpot.h"

namespace {

// A 10 x 10 grey tile (alpha 77) that is the whole image: the spot centre
// (px, py) = (0, 0) falls on pixel (5, 5), and size 80 gives a radius of 4.
struct Tile {
  int w = 10, h = 10;
  std::vector<uint8_t> px = std::vector<uint8_t>(10 * 10 * 4);
  Tile() {
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 100, px[i + 3] = 77;
  }
  const uint8_t* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  bool Unchanged(int x, int y) const { return At(x, y)[0] == 100 && At(x, y)[1] == 100 && At(x, y)[2] == 100; }
};

using Renderer = void (*)(uint8_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, int32_t,
                          int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

void Light(Renderer render, Tile& t, uint8_t mode, int px, int py, int strength, int size, int boost) {
  render(mode, t.px.data(), t.w, t.h, 10, 10, 0, 0, 1.0f, px, py, strength, size, boost, 200, 0, 255);
}

TEST(FlashHotSpot, FalloffAlongARadius) {
  // Mix toward (200, 0, 255) by f = 1 - d / r at the distances d along row 5.
  struct Case {
    int boost, x;
    uint8_t want[3];
  } cases[] = {
      {0, 5, {200, 0, 255}},  // f = 1 at the centre
      {0, 6, {175, 25, 216}},  // f = 3/4: 150 + 25, 0 + 25, 191.25 + 25
      {0, 7, {150, 50, 177}},  // f = 1/2
      {0, 8, {125, 75, 138}},  // f = 1/4
      {0, 9, {100, 100, 100}},  // d = r: unchanged
      {0, 1, {100, 100, 100}},
      {50, 7, {200, 0, 255}},  // boost 50 reaches full light at half the radius
      {50, 8, {150, 50, 177}},
  };
  for (const Case& c : cases) {
    Tile t;
    Light(RenderFlashHotSpotSimple, t, 1, 0, 0, 100, 80, c.boost);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(t.At(c.x, 5)[ch], c.want[ch]) << "boost " << c.boost << " x " << c.x;
  }
}

TEST(FlashHotSpot, LitAreaIsTheDiscWithItsEdgesAndAlphaKept) {
  Tile t;
  Light(RenderFlashHotSpotSimple, t, 2, 0, 0, 100, 80, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int d2 = (x - 5) * (x - 5) + (y - 5) * (y - 5);
      EXPECT_EQ(!t.Unchanged(x, y), d2 < 16) << x << "," << y;  // d = r mixes by 0
      EXPECT_EQ(t.At(x, y)[3], 77);
    }
}

TEST(FlashHotSpot, LastColumnAndRowAreLit) {
  // Centres on the last column (px 800: x = 10 * 0.9 = 9) and the last row.
  struct Case {
    int px, py, x, y;
  } cases[] = {{800, 0, 9, 5}, {0, -800, 5, 9}, {800, -800, 9, 9}};
  for (const Case& c : cases) {
    Tile t;
    Light(RenderFlashHotSpotSimple, t, 1, c.px, c.py, 100, 80, 0);
    EXPECT_EQ(t.At(c.x, c.y)[0], 200) << c.x << "," << c.y;
  }
}

TEST(FlashHotSpot, CornerCentreAndTilesMatchTheWholeImage) {
  Tile t;  // (1000, 1000) is the top-right corner of the image
  Light(RenderFlashHotSpotSimple, t, 1, 1000, 1000, 100, 80, 0);
  EXPECT_FALSE(t.Unchanged(9, 0));
  EXPECT_TRUE(t.Unchanged(0, 9));
  EXPECT_TRUE(t.Unchanged(5, 5));

  // Two 10 x 5 tiles at rows 0 and 5 light the same pixels as the whole.
  for (Renderer render : {RenderFlashHotSpotSimple, RenderFlashHotSpot}) {
    Tile whole, top, bottom;
    render(1, whole.px.data(), 10, 10, 10, 10, 0, 0, 1.0f, 300, -200, 90, 70, 20, 30, 220, 140);
    render(1, top.px.data(), 10, 5, 10, 10, 0, 0, 1.0f, 300, -200, 90, 70, 20, 30, 220, 140);
    render(1, bottom.px.data(), 10, 5, 10, 10, 0, 5, 1.0f, 300, -200, 90, 70, 20, 30, 220, 140);
    std::vector<uint8_t> joined(top.px.begin(), top.px.begin() + 200);
    joined.insert(joined.end(), bottom.px.begin(), bottom.px.begin() + 200);
    EXPECT_EQ(joined, whole.px);
  }
}

TEST(FlashHotSpot, ModesAndLimits) {
  struct Case {
    Renderer render;
    uint8_t mode;
    int strength, size;
    uint8_t want[3];  // at the centre (5, 5), f = strength / 100
  } cases[] = {
      {RenderFlashHotSpotSimple, 0, 100, 80, {100, 100, 100}},
      {RenderFlashHotSpotSimple, 7, 100, 80, {100, 100, 100}},
      {RenderFlashHotSpotSimple, 1, 100, 0, {100, 100, 100}},  // size 0 draws nothing
      {RenderFlashHotSpotSimple, 5, 50, 80, {150, 50, 177}},
      // Overlay of the light on 100: 2 K c / 255 = 156, 0, 200.
      {RenderFlashHotSpotSimple, 3, 100, 80, {156, 0, 200}},
      // Strength 200 overshoots: 2K - c limited to 0..255.
      {RenderFlashHotSpotSimple, 6, 200, 80, {255, 0, 255}},
      // Soft light 148, 101, 162; lightness weight q = 0.4325: K q + s.
      {RenderFlashHotSpot, 1, 100, 80, {234, 101, 255}},
      {RenderFlashHotSpot, 4, 100, 80, {156, 0, 200}},
      {RenderFlashHotSpot, 0, 100, 80, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    Tile t;
    Light(c.render, t, c.mode, 0, 0, c.strength, c.size, 0);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(t.At(5, 5)[ch], c.want[ch]) << "mode " << int(c.mode) << " ch " << ch;
  }
}

TEST(FlashHotSpot, AbsurdGeometryDrawsNothingOrStaysInside) {
  Tile t;
  RenderFlashHotSpotSimple(1, t.px.data(), 10, 10, 10, 10, 0, 0, 0.0f, 0, 0, 100, 80, 0, 200, 0, 255);
  RenderFlashHotSpotSimple(1, nullptr, 10, 10, 10, 10, 0, 0, 1.0f, 0, 0, 100, 80, 0, 200, 0, 255);
  EXPECT_TRUE(t.Unchanged(5, 5));
  // A radius far beyond the tile lights it all and touches nothing outside.
  RenderFlashHotSpotSimple(1, t.px.data(), 10, 10, 0x7FFFFFFF, 10, -2000000000, 2000000000, 1.0f, 1000, 1000, 100,
                           0x7FFFFFFF, 0, 200, 0, 255);
  RenderFlashHotSpot(1, t.px.data(), 10, 10, 10, 10, 0, 0, 1.0f, 0, 0, 100, 80, 0, 1000, -1000, 1000);
}

TEST(FlashGradient, RadialRampFromTheCentre) {
  std::vector<uint8_t> mask(100, 9);
  GenerateFlashGradient(mask.data(), 10, 10, 10, 10, 0, 0, 1.0f, 0, 0);
  EXPECT_EQ(mask[5 * 10 + 5], 255);
  EXPECT_EQ(mask[0], 0);             // a corner of the ramp: 1 - 50 / 50
  EXPECT_EQ(mask[5 * 10 + 0], 127);  // 1 - 25 / 50
  GenerateFlashGradient(mask.data(), 10, 10, 10, 10, 0, 0, 1.0f, 200, 0);  // 10 / 2000 * 200 = 1 to the right
  EXPECT_EQ(mask[5 * 10 + 6], 255);
  GenerateFlashGradient(mask.data(), 10, 10, 10, 10, 0, 0, 1.0f, 0, -200);  // y upward: one row down
  EXPECT_EQ(mask[6 * 10 + 5], 255);
  std::vector<uint8_t> tiny(4, 9);
  GenerateFlashGradient(tiny.data(), 2, 2, 1, 1, 0, 0, 1.0f, 0, 0);  // no ramp to divide by
  EXPECT_EQ(tiny[0], 9);
  GenerateFlashGradient(nullptr, 2, 2, 10, 10, 0, 0, 1.0f, 0, 0);
}

}  // namespace
