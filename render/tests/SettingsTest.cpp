/*
 * Checks the renderer's global settings through their setters and getters: starting values,
 * out-of-range input, and swapping the per-pixel shader behind a function pointer.
 */
#include <gtest/gtest.h>

#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {
// Its signature has to match the RenderOnePixel pointer; the result 1 is the opacity.
float BlackShader(float, float, uint8_t*, uint8_t*, float, float, float, __Triangle3ds*, material3ds*, int, float& r,
                  float& g, float& b, __Point*, uint8_t, float, float, __Texture*, int, light3ds*, __PrevInfo*,
                  GlassProp*, float, float, float, float) {
  r = g = b = 0;
  return 1;
}
}  // namespace

using Settings = RendererTest;

TEST_F(Settings, InitialValuesAndAccessors) {
  EXPECT_EQ(__GetDrawMode(), 6);
  EXPECT_EQ(__GetQuality(), 1);
  EXPECT_EQ(__GetUseMultyRefract(), 1);
  EXPECT_EQ(__GetUseCustomMats(), 1);
  EXPECT_EQ(__GetDubleSide(), 0);
  EXPECT_EQ(MAXVAL, 255);
  // 7 is not stored; as the quality was already 1, this cannot tell clamping from ignoring.
  __SetQuality(7);
  EXPECT_EQ(__GetQuality(), 1);
  __SetQuality(0);
  EXPECT_EQ(__GetQuality(), 0);
  __SetDeep(1);
  EXPECT_EQ(_Deep, 1);
  EXPECT_EQ(__GetDeep(), 1);
}

TEST_F(Settings, ZBufferInstallNeedsAPointerAndAPositiveSize) {
  float buf[4];
  __SetZBuff(buf, 2, 2);
  float* p;
  int w, h;
  __GetZBuff(p, w, h);
  EXPECT_EQ(p, buf);
  EXPECT_EQ(w, 2);
  // A zero width drops the buffer installed above, and the height of 100 reads back as 0 too.
  __SetZBuff(buf, 0, 100);
  __GetZBuff(p, w, h);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Settings, DefaultShaderComesBack) {
  __SetNewRenderOnePixel(BlackShader);
  EXPECT_EQ(RenderOnePixel, &BlackShader);
  __SetDefRenderOnePixel();
  EXPECT_EQ(RenderOnePixel, &RenderOnePixelRel);
}
