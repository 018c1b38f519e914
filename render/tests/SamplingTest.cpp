#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Sampling.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {

// A malloc'ed map of w x h texels, every channel of column x = cols[x].
struct Map {
  __Texture tex{};
  bitmap3ds desc{};
  Map(int w, int h, const std::vector<int>& cols, bool wide = false) {
    tex.present = 1, tex.width = w, tex.height = h, tex.converted = wide ? 1 : 0;
    tex.pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4 * (wide ? 2 : 1)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const size_t i = (size_t(y) * w + x) * 4 + c;
          const int v = c == 3 ? (wide ? 32768 : 255) : cols[size_t(x)];
          if (wide)
            reinterpret_cast<uint16_t*>(tex.pixels)[i] = uint16_t(v);
          else
            tex.pixels[i] = uint8_t(v);
        }
    desc.strength = 1, desc.uScale = 1, desc.vScale = 1;
  }
  ~Map() { std::free(tex.pixels); }
};

}  // namespace

using Sampling = RendererTest;

TEST_F(Sampling, TextureCoordinatesRepeatTheMap) {
  bitmap3ds m{};
  m.uScale = m.vScale = 1;
  struct Case {
    float u, fu;
  } cases[] = {{1.0f, 99.0f}, {1.5f, 48.5f}, {-0.1f, 90.1f}, {0.0f, 0.0f}, {0.5f, 49.5f}};
  for (const Case& c : cases) {
    float fu, fv;
    MapTexCoords(&m, 100, 100, c.u, 0, fu, fv);
    EXPECT_NEAR(fu, c.fu, 1e-3) << "u = " << c.u;
  }
  float fu, fv;
  MapTexCoords(&m, 100, 100, std::nanf(""), 1e30f, fu, fv);  // absurd coordinates still land on the map
  EXPECT_GE(fu, 0);
  EXPECT_LT(fu, 100);
  EXPECT_GE(fv, 0);
  EXPECT_LT(fv, 100);
}

TEST_F(Sampling, BilinearAtTheLastColumnBlendsWithColumnOne) {
  Map map(4, 2, {0, 100, 50, 200});
  float r, g, b, s = 1;
  uint8_t ok = 1;
  CaltTextPixel(r, g, b, &map.desc, &map.tex, s, ok, 3.5f / 3.0f, 0, nullptr);
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(r * 255, 150, 0.05);
  EXPECT_NEAR(s, 1, 1e-6);

  __SetQuality(0);  // the preview takes the texel itself
  CaltTextPixel(r, g, b, &map.desc, &map.tex, s, ok, 3.5f / 3.0f, 0, nullptr);
  EXPECT_NEAR(r * 255, 200, 0.05);
}

TEST_F(Sampling, BumpSlopesAndTheFlatLastColumn) {
  Map map(4, 2, {0, 100, 50, 200});
  struct Case {
    float u;
    float nx;
  } cases[] = {
      {1.2f / 3.0f, 1.5f},  // columns 1 -> 2: (150 - 300) * 0.1 / 10 subtracted
      {3.5f / 3.0f, 0.0f},  // the last column is its own neighbour: no slope
  };
  for (const Case& c : cases) {
    float nx = 0, ny = 0, nz = 1, s = 0.1f;
    uint8_t ok = 1;
    CaltTextPixelBUMP(nx, ny, nz, &map.desc, &map.tex, s, ok, c.u, 0, nullptr);
    EXPECT_NEAR(nx, c.nx, 1e-4) << "u = " << c.u;
    EXPECT_NEAR(ny, 0, 1e-6);  // rows are equal
    EXPECT_NEAR(s, 0.01f, 1e-7);
  }
  Map flat(8, 8, {77, 77, 77, 77, 77, 77, 77, 77});
  float nx = 0.25f, ny = -0.5f, nz = 0.8f, s = 5;
  uint8_t ok = 1;
  __PrevInfo prev{};
  prev.valid = 1, prev.u = 0.9f, prev.v = 0.9f;  // a wide footprint over a uniform map
  CaltTextPixelBUMP(nx, ny, nz, &flat.desc, &flat.tex, s, ok, 0.1f, 0.1f, &prev);
  EXPECT_FLOAT_EQ(nx, 0.25f);
  EXPECT_FLOAT_EQ(ny, -0.5f);
}

// Up to four pixels at once must give every pixel the normal its own call
// gives, with and without the per-render sums, pixels with and without a
// valid previous one mixed (the latter's previous coordinates unread).
TEST_F(Sampling, BumpPixelsAgreeWithOneCallEach) {
  const int w = 29, h = 19;
  std::srand(11);
  Map map(w, h, std::vector<int>(size_t(w), 0));
  for (int i = 0; i < w * h * 4; ++i)
    if (i % 4 != 3) map.tex.pixels[i] = uint8_t(std::rand() % 256);
  map.desc.uScale = 3.7f, map.desc.vScale = 2.3f;  // footprints of up to 10 x 10 texels
  __Texture textures[kTexPerMaterial] = {};
  textures[kTexBump] = map.tex;
  const __Texture* bump = &textures[kTexBump];
  for (int made = 0; made < 2; ++made) {
    if (made) PrepareBumpSums(textures, 1);
    for (int k = 0; k < 400; ++k) {
      const int count = 1 + k % 4;
      float u[4], v[4], pu[4], pv[4], nx[4], ny[4], want[2][4];
      uint8_t previous[4];
      for (int i = 0; i < 4; ++i) {
        u[i] = float(std::rand() % 1000) / 997, v[i] = float(std::rand() % 1000) / 991;
        previous[i] = uint8_t(std::rand() % 4 != 0);
        pu[i] = previous[i] ? u[i] + float(std::rand() % 200 - 100) / 400 : NAN;
        pv[i] = previous[i] ? v[i] + float(std::rand() % 200 - 100) / 400 : NAN;
        nx[i] = float(std::rand() % 100) / 50 - 1, ny[i] = float(std::rand() % 100) / 50 - 1;
        __PrevInfo prev{};
        prev.valid = previous[i], prev.u = pu[i], prev.v = pv[i];
        float x = nx[i], y = ny[i], z = 0.5f, s = 0.06f;
        uint8_t ok = 1;
        CaltTextPixelBUMP(x, y, z, &map.desc, bump, s, ok, u[i], v[i], &prev);
        want[0][i] = i < count ? x : nx[i], want[1][i] = i < count ? y : ny[i];
      }
      BumpPixels(count, nx, ny, &map.desc, bump, 0.06f, u, v, previous, pu, pv);
      ASSERT_EQ(std::memcmp(want[0], nx, sizeof nx), 0) << "count " << count << ", sums " << made << ", case " << k;
      ASSERT_EQ(std::memcmp(want[1], ny, sizeof ny), 0) << "count " << count << ", sums " << made << ", case " << k;
    }
    ReleaseBumpSums();
  }
}

TEST_F(Sampling, OnePixelMapsAndOtherDepthsAreSafe) {
  for (int quality : {0, 1}) {
    __SetQuality(uint8_t(quality));
    Map one(1, 1, {90});
    float r, g, b, s = 1;
    uint8_t ok = 1;
    CaltTextPixel(r, g, b, &one.desc, &one.tex, s, ok, 0.7f, 0.3f, nullptr);
    EXPECT_NEAR(r * 255, 90, 0.01);
    float nx = 0, ny = 0, nz = 1;
    s = 1;
    CaltTextPixelBUMP(nx, ny, nz, &one.desc, &one.tex, s, ok, 0.7f, 0.3f, nullptr);
    EXPECT_FLOAT_EQ(nx, 0);

    // A 16-bit map in an 8-bit render reads in the render's units.
    Map wide(2, 2, {32768, 16384}, true);
    s = 1;
    CaltTextPixel(r, g, b, &wide.desc, &wide.tex, s, ok, 0, 0, nullptr);
    EXPECT_NEAR(r, 1.0f, 1e-5);
    EXPECT_NEAR(s, 1.0f, 1e-5);
  }
}

TEST_F(Sampling, AbsentMapsAreSkipped) {
  Map map(2, 2, {10, 20});
  map.tex.present = 0;
  float r = -1, g = -1, b = -1, s = 1;
  uint8_t ok = 1;
  CaltTextPixel(r, g, b, &map.desc, &map.tex, s, ok, 0, 0, nullptr);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(r, -1);
  CaltTextPixelRefl(r, g, b, &map.desc, &map.tex, s, ok, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(ok, 0);
}

// The per-render texel sums must give the bump exactly what reading the map
// texel by texel gives, on the integer path (unscaled samples) and the float
// path (depth-scaled samples, or sums too large to stay exact), on maps
// wider and narrower than a footprint's run of columns.
TEST_F(Sampling, BumpSumsAgreeWithTexelReads) {
  struct Case {
    bool wideMap;
    int deep;
    int most;  // the largest sample value
    int w, h;
  } cases[] = {{false, 0, 255, 23, 17}, {false, 0, 255, 5, 31}, {false, 0, 255, 61, 3}, {false, 1, 255, 23, 17},
               {true, 1, 32768, 23, 17}, {true, 1, 65535, 23, 17}, {true, 0, 40000, 23, 17}};
  std::srand(7);
  for (const Case& c : cases) {
    __SetDeep(uint8_t(c.deep));
    std::vector<int> cols(size_t(c.w));
    for (int& v : cols) v = std::rand() % (c.most + 1);
    Map map(c.w, c.h, cols, c.wideMap);
    for (int i = 0; i < c.w * c.h * 4; ++i) {  // every texel its own: rows differ as well as columns
      const int v = i % 4 == 3 ? (c.wideMap ? 32768 : 255) : std::rand() % (c.most + 1);
      if (c.wideMap)
        reinterpret_cast<uint16_t*>(map.tex.pixels)[i] = uint16_t(v);
      else
        map.tex.pixels[i] = uint8_t(v);
    }
    map.desc.uScale = 3.7f, map.desc.vScale = 2.3f;  // footprints of up to 10 x 10 texels
    __Texture textures[kTexPerMaterial] = {};
    textures[kTexBump] = map.tex;
    for (int k = 0; k < 400; ++k) {
      const float u = float(std::rand() % 1000) / 997, v = float(std::rand() % 1000) / 991;
      __PrevInfo prev{};
      prev.valid = uint8_t(k % 5 != 0), prev.u = u + float(std::rand() % 200 - 100) / 400;
      prev.v = v + float(std::rand() % 200 - 100) / 400;
      float got[2][2];
      for (int made = 0; made < 2; ++made) {
        if (made) PrepareBumpSums(textures, 1);
        float nx = 0.1f, ny = -0.2f, nz = 0.9f, s = 0.06f;
        uint8_t ok = 1;
        CaltTextPixelBUMP(nx, ny, nz, &map.desc, &textures[kTexBump], s, ok, u, v, &prev);
        ReleaseBumpSums();
        got[made][0] = nx, got[made][1] = ny;
      }
      ASSERT_EQ(std::memcmp(got[0], got[1], sizeof got[0]), 0)
          << "map " << c.w << " x " << c.h << ", " << (c.wideMap ? 16 : 8) << " bits, render deep " << c.deep
          << ", most " << c.most << ", u " << u
          << ", v " << v;
    }
  }
}
