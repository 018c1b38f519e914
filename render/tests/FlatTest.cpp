// Flat mode and the solid family.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/Solid.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {
struct Call {
  __Point normal;
  float a, b, c, d;
  bool hadRecord;
  bool recordValid;
};
std::vector<Call> gShaded;
float NormalShader(float, float, uint8_t*, uint8_t*, float, float, float, __Triangle3ds*, material3ds*, int,
                   float& r, float& g, float& b, __Point* n, uint8_t, float, float, __Texture*, int, light3ds*,
                   __PrevInfo* prev, GlassProp*, float pa, float pb, float pc, float pd) {
  gShaded.push_back({*n, pa, pb, pc, pd, prev != nullptr, prev && prev->valid});
  r = g = b = 100;
  return 1;
}
}  // namespace

using Flat = RendererTest;

TEST_F(Flat, EveryPixelGetsTheNegatedFaceNormalAndNoValidRecord) {
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    __SetDrawMode(3);
    __SetQuality(q);
    gShaded.clear();
    __SetNewRenderOnePixel(NormalShader);
    Scene s;
    // Vertex normals that disagree with the face: flat mode ignores them.
    s.mesh.add(Vtx(4, 4, 0, 1, 0, 0)), s.mesh.add(Vtx(28, 4, 24, 0, 1, 0)), s.mesh.add(Vtx(4, 28, 0, 0, 0, -1));
    s.mesh.tri(0, 1, 2);
    Image src(32, 32), dst(32, 32);
    ASSERT_TRUE(s.render(dst, src));
    ASSERT_GT(gShaded.size(), 200u);
    bool edgePass = false;
    for (const Call& c : gShaded) {
      ASSERT_NEAR(c.normal.x, -0.70710678f, 1e-6);  // the plane z = x - 4, towards the viewer
      ASSERT_NEAR(c.normal.y, 0, 1e-6);
      ASSERT_NEAR(c.normal.z, 0.70710678f, 1e-6);
      EXPECT_FLOAT_EQ(c.a, -c.normal.x);
      EXPECT_FLOAT_EQ(c.c, -c.normal.z);
      ASSERT_FALSE(c.recordValid);
      edgePass |= !c.hadRecord;
    }
    EXPECT_EQ(edgePass, q == 1);  // only the final render's edge pass shades without a record
    __SetDefRenderOnePixel();
  }
}

TEST_F(Flat, LitShadingVariesAcrossAFacetWithOneNormal) {
  __SetDrawMode(3);
  __SetQuality(0);
  Scene s;
  material3ds m{};
  m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1;
  s.addMaterial(m);
  s.lights.push_back(Light(0, 16, 40));  // close: its direction changes across the facet
  s.mesh.rect(2, 2, 30, 30, 0);
  Image src(32, 32), dst(32, 32);
  ASSERT_TRUE(s.render(dst, src));
  EXPECT_GT(dst.get(3, 16, 0), dst.get(29, 16, 0) + 20);
}

using Solid = RendererTest;

TEST_F(Solid, OneColourWithSoftEdgesAndNoDepth) {
  Mesh m;
  m.rect(10.5f, 5.5f, 30.25f, 25.5f, 0);
  std::swap(m.tris[1].b, m.tris[1].c);  // facing does not matter
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    __SetQuality(q);
    std::vector<float> z(40 * 32, 1e30f);
    __SetZBuff(z.data(), 40, 32);
    Image dst(40, 32);
    ASSERT_TRUE(__RasterSolid(dst.data(), 40, 32, 160, int(m.points.size()), int(m.tris.size()), m.tris.data(),
                              m.points.data(), 0, 0, 10, 200, 30, 1));
    for (int x = 12; x <= 29; ++x) {
      ASSERT_EQ(dst.get(x, 15, 3), 255);
      ASSERT_EQ(dst.get(x, 15, 1), 200);
    }
    if (q == 1) {
      EXPECT_EQ(dst.get(10, 15, 3), 128);  // half outside the left edge
      EXPECT_EQ(dst.get(31, 15, 3), 64);   // a quarter into the right edge's band
      EXPECT_EQ(dst.get(20, 5, 3), 128);
      EXPECT_EQ(dst.get(20, 4, 3), 0);
    } else {
      EXPECT_EQ(dst.get(10, 15, 3), 255);  // the preview's interior starts at trunc(xL)
      EXPECT_EQ(dst.get(31, 15, 3), 0);
    }
    for (float v : z) ASSERT_EQ(v, 1e30f);
  }
  Image dst(40, 32);
  EXPECT_FALSE(__RasterSolid(dst.data(), 40, 32, 100, 0, 0, nullptr, nullptr, 0, 0, 1, 1, 1, 1));
  // Half opacity over a transparent image: the full colour at half alpha.
  __SetQuality(0);
  ASSERT_TRUE(__RasterSolid(dst.data(), 40, 32, 160, int(m.points.size()), int(m.tris.size()), m.tris.data(),
                            m.points.data(), 0, 0, 10, 200, 30, 0.5f));
  EXPECT_EQ(dst.get(20, 15, 3), 128);
  EXPECT_EQ(dst.get(20, 15, 1), 200);
}
