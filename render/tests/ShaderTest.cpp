#include <gtest/gtest.h>

#include <cmath>

#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {

struct Result {
  float r, g, b, opacity;
};

// Shades one pixel at scene (x, y, 0) with a flat plane facing the viewer.
class Shader : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    src = Image(256, 4);
    dst = Image(256, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 4; ++c) src.set(x, y, c, c == 3 ? 255 : x);  // a ramp along x
    Zwidth = 256, Zheight = 4, _rowbytes = 4 * 256;
    byteRESULT = dst.data();
    __SetUseMultyRefract(0);
  }
  Result Shade(float x, float y, __Point n, std::vector<light3ds> lights, uint16_t material = 0,
               int materialCount = 1, GlassProp* glass = nullptr, __PrevInfo* prev = nullptr) {
    __Triangle3ds tri{0, 1, 2, 0, material};
    Result r{};
    r.opacity = RenderOnePixelRel(0, 0, dst.data(), src.data(), x, y, 0, &tri, &mat, materialCount, r.r, r.g, r.b,
                                  &n, 0, 0, 0, nullptr, int(lights.size()), lights.data(), prev, glass, 0, 0, -1, 0);
    return r;
  }
  Image src, dst;
  material3ds mat{};
};

}  // namespace

TEST_F(Shader, OutOfRangeMaterialUsesTheDefault) {
  mat = FlatMaterial(1, 0, 0);
  // Index equal to the count: grey 0.5, lit at 0.8, highlight 0.8^150 * 10 (negligible).
  const Result r = Shade(0, 0, {0, 0, 1}, {Light(600, 0, 800)}, 1, 1);
  EXPECT_NEAR(r.r, 0.4f * 255, 1e-3);
  EXPECT_NEAR(r.g, 0.4f * 255, 1e-3);
  EXPECT_FLOAT_EQ(r.opacity, 1);
  // Straight on, the default highlight (strength 10) saturates.
  EXPECT_FLOAT_EQ(Shade(0, 0, {0, 0, 1}, {Light(0, 0, 800)}, 5, 1).r, 255);
}

TEST_F(Shader, NoLightsAndNoDefaultLightIsBlackWithTheMaterialsOpacity) {
  mat = FlatMaterial(1, 1, 1);
  mat.transparency = -0.25f;
  const Result r = Shade(0, 0, {0, 0, 1}, {});
  EXPECT_EQ(r.r + r.g + r.b, 0);
  EXPECT_FLOAT_EQ(r.opacity, 0.75f);
  light3ds def = Light(0, 0, 1000);
  __SetLightDef(&def);
  EXPECT_NEAR(Shade(0, 0, {0, 0, 1}, {}).r, 255, 1e-3);
}

TEST_F(Shader, LightHighlightSelfIlluminationAndOpacity) {
  struct Case {
    const char* what;
    float shininess, shine, selfIllum, transparency;
    __Point normal;
    light3ds light;
    float r, g, b, opacity;
  } cases[] = {
      // diffuse (0.5, 0.25, 1) lit at cos 0.8
      {"diffuse", 0, 0, 0, 0, {0, 0, 1}, Light(600, 0, 800), 0.4f, 0.2f, 0.8f, 1},
      {"unnormalised normal", 0, 0, 0, 0, {0, 0, 7}, Light(600, 0, 800), 0.4f, 0.2f, 0.8f, 1},
      // exponent 2, strength 0.5: h = 0.64 * 0.5 added with the white specular
      {"highlight", 0.02f, 0.5f, 0, 0, {0, 0, 1}, Light(600, 0, 800), 0.72f, 0.52f, 1.0f, 1},
      {"self-illumination", 0, 0, 0.5f, 0, {0, 0, 1}, Light(600, 0, 800), 0.45f, 0.225f, 0.9f, 1},
      {"light behind", 0.02f, 0.5f, 0.3f, 0, {0, 0, 1}, Light(0, 0, -800), 0.15f, 0.075f, 0.3f, 1},
      {"multiplier", 0, 0, 0, 0, {0, 0, 1}, Light(600, 0, 800, 0.5f), 0.2f, 0.1f, 0.4f, 1},
      {"light colour", 0, 0, 0, 0, {0, 0, 1}, Light(600, 0, 800, 1, 0.5f, 1, 0), 0.2f, 0.2f, 0, 1},
      {"zero normal", 0.02f, 0.5f, 0.25f, 0, {0, 0, 0}, Light(600, 0, 800), 0.125f, 0.0625f, 0.25f, 1},
      {"half transparent", 0, 0, 0, -0.5f, {0, 0, 1}, Light(600, 0, 800), 0.4f, 0.2f, 0.8f, 0.5f},
      {"beyond transparent", 0, 0, 0, -3, {0, 0, 1}, Light(600, 0, 800), 0.4f, 0.2f, 0.8f, 0},
      {"positive transparency", 0, 0, 0, 2, {0, 0, 1}, Light(600, 0, 800), 0.4f, 0.2f, 0.8f, 1},
  };
  for (const Case& c : cases) {
    mat = material3ds{};
    mat.diffuse[0] = 0.5f, mat.diffuse[1] = 0.25f, mat.diffuse[2] = 1;
    mat.specular[0] = mat.specular[1] = mat.specular[2] = 1;
    mat.shininess = c.shininess, mat.shineStrength = c.shine, mat.selfIllum = c.selfIllum;
    mat.transparency = c.transparency;
    const Result r = Shade(0, 0, c.normal, {c.light});
    EXPECT_NEAR(r.r, c.r * 255, 0.01) << c.what;
    EXPECT_NEAR(r.g, c.g * 255, 0.01) << c.what;
    EXPECT_NEAR(r.b, c.b * 255, 0.01) << c.what;
    EXPECT_FLOAT_EQ(r.opacity, c.opacity) << c.what;
  }
}

TEST_F(Shader, ExtremeMaterialsStayFinite) {
  const float shin[] = {1e6f, -1e6f, 0, 1e-30f};
  const float strength[] = {1e30f, -1e30f, 0};
  const float mult[] = {1e30f, -1e30f, 0.5f};
  for (float s : shin)
    for (float k : strength)
      for (float m : mult) {
        mat = FlatMaterial(1e30f, -1e30f, 0.5f);
        mat.selfIllum = 5;
        mat.shininess = s, mat.shineStrength = k;
        mat.specular[0] = 1e30f;
        const Result r = Shade(0, 0, {1e30f, -1e30f, 1e30f}, {Light(3e38f, 0, 800, m)});
        for (float v : {r.r, r.g, r.b}) {
          EXPECT_GE(v, 0);
          EXPECT_LE(v, 255);
        }
        EXPECT_GE(r.opacity, 0);
        EXPECT_LE(r.opacity, 1);
      }
}

TEST_F(Shader, GlassDisplacesEachChannelOverTheRamp) {
  __SetQuality(0);
  mat = FlatMaterial(0.5f, 0.5f, 0.5f);  // grey diffuse shows the background unchanged
  // N = (0.6, 0, 0.8), k = 1.5: E = -1.2 - (1.5 * -0.2 + 1) = -1.9; x offset = D * -1.9 * 0.6.
  struct Case {
    float aberration;
    int r, g, b;
  } cases[] = {
      {50, 88, 91, 93},     // D = 10, 7.5, 5.625: offsets -11.4, -8.55, -6.4125
      {0, 88, 88, 88},      // one sample point for all three
      {100, 88, 100, 100},  // F = 0: green and blue sample the pixel itself
  };
  for (const Case& c : cases) {
    GlassProp g{1, 1.5f, 10, c.aberration};
    const Result r = Shade(100, 2, {0.6f, 0, 0.8f}, {Light(0, 0, 1000)}, 0, 1, &g);
    EXPECT_NEAR(r.r, c.r, 0.01) << c.aberration;
    EXPECT_NEAR(r.g, c.g, 0.01) << c.aberration;
    EXPECT_NEAR(r.b, c.b, 0.01) << c.aberration;
    EXPECT_FLOAT_EQ(r.opacity, 1);
  }
  // A sample point off the image falls back to the pixel; with the pixel off too, nothing shows.
  GlassProp far{1, 1.5f, 1e6f, 0};
  EXPECT_NEAR(Shade(100, 2, {0.6f, 0, 0.8f}, {Light(0, 0, 1000)}, 0, 1, &far).r, 100, 0.01);
  EXPECT_FLOAT_EQ(Shade(-5, 2, {0.6f, 0, 0.8f}, {Light(0, 0, 1000)}, 0, 1, &far).opacity, 0);
}

TEST_F(Shader, GlassAreaSamplingAveragesTheFootprint) {
  mat = FlatMaterial(0.5f, 0.5f, 0.5f);
  GlassProp g{1, 1.5f, 10, 0};
  // The previous pixel had the opposite tilt: its sample point lies 22.8 to the right.
  __PrevInfo prev{};
  prev.valid = 1, prev.x = 100, prev.y = 2;
  prev.normal = {-0.6f, 0, 0.8f};
  const Result r = Shade(100, 2, {0.6f, 0, 0.8f}, {Light(0, 0, 1000)}, 0, 1, &g, &prev);
  // Five samples from 88.6 in steps of 22.8 / 5: 88, 93, 97, 102, 106 -> mean 97.2.
  EXPECT_NEAR(r.r, (88 + 93 + 97 + 102 + 106) / 5.0f, 0.01);
  EXPECT_FLOAT_EQ(r.opacity, 1);
}

TEST_F(Shader, GlassOnlyForMaterialsThatExist) {
  mat = FlatMaterial(0.5f, 0.5f, 0.5f);
  GlassProp g[2] = {{0, 0, 0, 0}, {1, 1.5f, 10, 0}};
  // Index 1 has no material: default material, and its glass record is not used.
  // Glass would show the background (100 here) instead of the default grey.
  const Result r = Shade(100, 2, {0, 0, 1}, {Light(700, 2, 800)}, 1, 1, g);
  EXPECT_NEAR(r.r, 0.4f * 255, 0.01);
  EXPECT_FLOAT_EQ(r.opacity, 1);
  __SetQuality(0);
  const Result withGlass = Shade(100, 2, {0, 0, 1}, {Light(700, 2, 800)}, 0, 1, g + 1);
  EXPECT_NEAR(withGlass.r, 100, 0.01);  // a self-illuminated grey glass shows the pixel behind
}
