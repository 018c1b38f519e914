// The fills' fast paths against the plain one: with the built-in shader the
// fills skip shading pixels they will not write (or, opaque, will write
// over whole) and merge the border layer only where a triangle wrote; any other shader takes the plain path (shade
// every visited pixel, clear and merge the whole rectangle). A shader that
// only forwards to the built-in one must therefore give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/Shader.h"
#include "render/tests/ReferenceScenes.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;


using FastPaths = RendererTest;

// Limits the shading lanes for the scope.
struct ShadePathLimit {
  explicit ShadePathLimit(ShadePath widest) { LimitShadePath(widest); }
  ~ShadePathLimit() { LimitShadePath(ShadePath::kWidest); }
};

TEST_F(FastPaths, MatchThePlainPathOnRandomScenes) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<float> coord(-10, 70), unit(-1, 1), size(2, 25);
  std::uniform_int_distribution<int> coin(0, 1), small(0, 7);
  std::vector<uint8_t> bumpPixels(9 * 7 * 4);
  for (size_t i = 0; i < bumpPixels.size(); ++i) bumpPixels[i] = uint8_t((i * 131) ^ (i >> 3));
  for (int scene = 0; scene < 200; ++scene) {
    const uint8_t modes[] = {3, 6, 8, 9};
    __SetDrawMode(modes[small(rng) % 4]);
    __SetQuality(uint8_t(coin(rng)));
    __SetDeep(uint8_t(coin(rng)));
    __SetUsePhong2(uint8_t(coin(rng)));
    __SetDubleSide(uint8_t(small(rng) == 0));
    __SetDrawBackFaces(uint8_t(small(rng) == 0));
    // Glass reads the plain source only without multiple refraction.
    __SetUseMultyRefract(uint8_t(coin(rng)));
    Scene s;
    for (int i = 0, n = 1 + small(rng) * 4; i < n; ++i) {
      const float cx = coord(rng), cy = coord(rng), r = size(rng), z = coord(rng);
      int k[3];
      for (int j = 0; j < 3; ++j) {
        const float a = 2.0944f * j + unit(rng);
        __Point3ds p = Vtx(cx + r * std::cos(a), cy + r * std::sin(a), z + unit(rng) * 5, 0.6f * std::cos(a),
                           0.6f * std::sin(a), 0.8f);
        p.hasUV = 1, p.u = unit(rng), p.v = unit(rng) * 2;
        // Now and then a normal that cannot be normalised (zero, infinite) or
        // whose squares overflow a float.
        const int odd = small(rng) + small(rng);
        if (odd == 0) p.nx = p.ny = p.nz = 0;
        if (odd == 1) p.nx = INFINITY;
        if (odd == 2) p.nx *= 3e30f, p.ny *= 3e30f, p.nz *= 3e30f;
        k[j] = s.mesh.add(p);
      }
      s.mesh.tri(k[0], k[1], k[2]);
    }
    // Whole and fractional highlight exponents (100 times the shininess), and no highlight.
    const float shininess[] = {0.4f, 0.437f, 0.4f, 0.0f};
    material3ds m = BumpedMaterial(0.8f, 0.6f, 0.4f, 1, shininess[small(rng) % 4], small(rng) ? 0.8f : 0.0f, 0.2f);
    m.transparency = coin(rng) ? -0.3f : 0;
    s.addMaterial(m);
    s.textures[kTexBump] = {uint8_t(coin(rng)), 9, 7, bumpPixels.data(), 0};
    s.glass[0] = {uint8_t(coin(rng)), 1.5f, 8, 20};
    s.lights.push_back(Light(1500, -1000, 1200, 0.9f));
    s.lights.push_back(Light(-1500, 1000, -800, 0.9f));
    s.offX = 30, s.offY = 25;
    const bool deep = _Deep == 1;
    Image src(60, 50, deep);
    const int maxval = deep ? 32768 : 255;
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x) {
        for (int c = 0; c < 3; ++c) src.set(x, y, c, (x * 37 + y * 11 + c * 5) * maxval / 255 % (maxval + 1));
        src.set(x, y, 3, (x + y) % 5 ? maxval : 0);
      }
    Image plain = src;
    __SetNewRenderOnePixel(ref::ForwardShader);
    ASSERT_TRUE(s.render(plain, src)) << "scene " << scene;
    __SetDefRenderOnePixel();
    // The shading lanes of every instruction set the processor runs, the
    // narrower ones forced.
    for (ShadePath path : {ShadePath::kWidest, ShadePath::kAvx2, ShadePath::kOneByOne}) {
      const ShadePathLimit limit(path);
      Image fast = src;
      ASSERT_TRUE(s.render(fast, src)) << "scene " << scene;
      ASSERT_EQ(fast.bytes, plain.bytes) << "scene " << scene << ", path " << int(path);
    }
  }
}
