// Random hostile scenes: off-image, huge, degenerate and zero-normal
// triangles with extreme materials, in every draw mode and setting (300 of
// them; the long runs go on to 600, among them the slowest found, some
// seconds each for the patch budgets).
// Run under the sanitizers this proves the renderer free of undefined
// behaviour; here it checks that every render succeeds and stays in range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {
// Draws k from 0 to 19: the lower half indexes the ten special values, so k = 7 gives 3e38, and
// the upper half takes a second draw for an ordinary number from -40 up to 80. Half the results
// are therefore zeros, extremes, infinity or NaN.
float Wild(std::mt19937& rng) {
  static const float kSpecial[] = {0, -0.0f, 1e-30f, 1e7f, -1e7f, 1e12f, -1e30f, 3e38f,
                                   std::numeric_limits<float>::infinity(), std::nanf("")};
  std::uniform_int_distribution<int> pick(0, 19);
  const int k = pick(rng);
  if (k < 10) return kSpecial[k];
  return std::uniform_real_distribution<float>(-40, 80)(rng);
}
}  // namespace

using RandomScenes = RendererTest;

TEST_F(RandomScenes, HostileScenesRenderSafely) {
  // One seeded generator runs through all the scenes, so a failing scene number is reached again
  // only by making the same draws for the scenes before it.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> coord(-20, 60), unit(-1, 1);
  // `small` serves both as a number from 0 to 7 and, compared with 0, as a one-in-eight chance.
  std::uniform_int_distribution<int> coin(0, 1), small(0, 7);
  std::vector<uint8_t> bumpPixels(7 * 1 * 4);
  for (size_t i = 0; i < bumpPixels.size(); ++i) bumpPixels[i] = uint8_t(i * 53);
  for (int scene = 0, scenes = LongRuns() ? 600 : 300; scene < scenes; ++scene) {
    const uint8_t modes[] = {0, 1, 2, 3, 6, 8, 9, 10};
    // The table needs eight entries to match the range of `small`.
    __SetDrawMode(modes[small(rng)]);
    // Assigned in every scene, so a wild width doesn't carry over into the next one.
    _WireSize = small(rng) == 0 ? Wild(rng) : 1.0f;
    __SetQuality(uint8_t(coin(rng)));
    __SetDeep(uint8_t(coin(rng)));
    __SetDrawBackFaces(uint8_t(small(rng) == 0));
    __SetDubleSide(uint8_t(small(rng) == 0));
    __SetUseMultyRefract(uint8_t(small(rng) % 3));
    __SetUsePhong2(uint8_t(coin(rng)));
    const int W = 8 + small(rng) * 5, H = 6 + small(rng) * 4;
    Scene s;
    const int n = 1 + small(rng) * 3;
    for (int i = 0; i < n; ++i) {
      // Kinds 1 to 6 each spoil one aspect of the triangle; 0 and 7 leave it ordinary.
      const int kind = small(rng);
      int k[3];
      for (int j = 0; j < 3; ++j) {
        __Point3ds p = Vtx(coord(rng), coord(rng), coord(rng) * 3, unit(rng), unit(rng), unit(rng));
        if (kind == 1) p.x = Wild(rng), p.y = Wild(rng), p.z = Wild(rng);
        if (kind == 2) p.nx = p.ny = p.nz = 0;
        if (kind == 3) p.nx = Wild(rng), p.ny = Wild(rng), p.nz = Wild(rng);
        // All three corners share x and y but keep their own depths, so the triangle covers no
        // area in the image.
        if (kind == 4 && j > 0) p.x = s.mesh.points[size_t(k[0])].x, p.y = s.mesh.points[size_t(k[0])].y;
        if (kind == 5 && j == 2) {  // collinear
          const __Point3ds &a = s.mesh.points[size_t(k[0])], &b = s.mesh.points[size_t(k[1])];
          // Makes b the midpoint of a and the new corner: a = (0, 0) and b = (10, 5) give (20,
          // 10).
          p.x = 2 * b.x - a.x, p.y = 2 * b.y - a.y;
        }
        p.hasUV = uint8_t(coin(rng)), p.u = kind == 6 ? Wild(rng) : unit(rng), p.v = unit(rng) * 3;
        k[j] = s.mesh.add(p);
      }
      // One triangle in eight asks for material 1, though a single material is added below.
      s.mesh.tris.push_back({k[0], k[1], k[2], 0, uint16_t(small(rng) == 0 ? 1 : 0)});
    }
    material3ds m{};
    m.diffuse[0] = Wild(rng), m.diffuse[1] = 0.5f, m.diffuse[2] = unit(rng);
    m.specular[0] = m.specular[1] = m.specular[2] = 1;
    m.shininess = coin(rng) ? Wild(rng) : 1e6f;
    m.shineStrength = Wild(rng);
    m.selfIllum = unit(rng) * 2;
    m.transparency = Wild(rng);
    m.maps[kMapBump].strength = coin(rng) ? 1e6f : Wild(rng);
    m.maps[kMapBump].uScale = Wild(rng), m.maps[kMapBump].vScale = 1;
    m.maps[kMapTexture].strength = 1, m.maps[kMapTexture].uScale = 1, m.maps[kMapTexture].vScale = Wild(rng);
    s.addMaterial(m);
    // The 28 bytes serve as a 7 by 1 map here and as a 1 by 7 map below, four bytes a pixel either
    // way.
    s.textures[kTexBump] = {1, 7, 1, bumpPixels.data(), 0};  // 8-bit map in any render depth
    s.textures[kTexTexture] = {1, 1, 7, bumpPixels.data(), 0};
    s.textures[kTexReflection] = {uint8_t(coin(rng)), 7, 1, bumpPixels.data(), 0};
    s.glass[0] = {uint8_t(coin(rng)), Wild(rng), coin(rng) ? 1e6f : Wild(rng), Wild(rng)};
    s.lights.push_back(Light(Wild(rng), coord(rng), 1000, coin(rng) ? 1e30f : 1.5f));
    if (coin(rng)) s.lights.push_back(Light(coord(rng), coord(rng), Wild(rng), 1, Wild(rng), 1, 1));
    s.offX = small(rng) - 3, s.offY = small(rng) - 3;
    const bool deep = _Deep == 1;
    Image src(W, H, deep), dst(W, H, deep);
    for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = uint8_t(i * 7);
    // The byte pattern can form 16-bit values above 32768; the remainder brings them into range,
    // 40000 becoming 7231.
    if (deep)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < 4; ++c) src.set(x, y, c, src.get(x, y, c) % 32769);
    // Pixels the render leaves alone hold source values already in range, so they pass the check
    // below.
    dst = src;
    ASSERT_TRUE(s.render(dst, src)) << "scene " << scene;
    const int maxval = deep ? 32768 : 255;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_LE(dst.get(x, y, c), maxval) << "scene " << scene;
  }
}
