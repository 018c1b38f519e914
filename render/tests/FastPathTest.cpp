// The fills' fast paths against the plain one: with the built-in shader the
// fills skip shading pixels they will not write (or, opaque, will write
// over whole) and merge the border layer only where a triangle wrote; any other shader takes the plain path (shade
// every visited pixel, clear and merge the whole rectangle). A shader that
// only forwards to the built-in one must therefore give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/DepthTiles.h"
#include "render/Shader.h"
#include "render/TriangleSetup.h"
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
  for (int scene = 0, n = rt::EmulatedRounds(200, 50); scene < n; ++scene) {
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

// The interpolation's wide route (packed lanes) against the plain one, bit
// for bit, on random triangles: small, thin and far out, pixels in and
// around them, with and without the quadratic normals, texture coordinates
// and the perspective correction.
TEST_F(FastPaths, WideInterpolationMatchesThePlainOne) {
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<float> unit(-1, 1), place(-50, 2050);
  std::uniform_int_distribution<int> small(0, 7);
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  int compared = 0;
  for (int tri = 0; tri < 3000; ++tri) {
    const int kind = small(rng);
    const float cx = kind == 7 ? place(rng) * 4000 : place(rng), cy = place(rng);
    const float r = kind == 0 ? 0.3f : kind == 1 ? 60.0f : 6.0f;
    __Point3ds p[3];
    for (int j = 0; j < 3; ++j) {
      const float a = 2.0944f * j + unit(rng);
      // Kind 2: a sliver, one vertex almost on the line of the others.
      const float stretch = kind == 2 && j == 2 ? 0.001f : 1.0f;
      p[j] = Vtx(cx + r * std::cos(a), cy + r * std::sin(a) * stretch, 30 + 20 * unit(rng), unit(rng), unit(rng),
                 unit(rng));
      if (kind == 3 && j == 1) p[j].nx = p[j].ny = p[j].nz = 0;
      if (kind == 4 && j == 0) p[j].nx = -0.0f, p[j].ny = 0, p[j].nz = -0.0f;
      p[j].hasUV = uint8_t(small(rng) != 0);
      p[j].u = kind == 5 ? -0.0f : unit(rng), p[j].v = unit(rng) * 3;
    }
    const bool persp = small(rng) < 2;
    _Persp_Val = persp ? 1.0f : 0.0f;
    _Persp_Far = small(rng) == 0 ? 0.0f : 400 + 300 * unit(rng);
    _Persp_x = 1000 * unit(rng), _Persp_y = 700 * unit(rng);
    const float offX = 13, offY = -7;
    LocalTriangle t;
    if (!SetupTriangleEdges(p[0], p[1], p[2], offX, offY, t)) continue;
    TriangleInterp ip;
    if (!ip.Init(t, offX, offY, small(rng) < 4)) continue;
    for (int k = 0; k < 40; ++k) {
      const int x = int(std::floor(cx + offX)) + small(rng) * 3 - 10 + (k == 0 ? 100000 : 0);
      const int y = int(std::floor(cy + offY)) + small(rng) * 3 - 10;
      const float z = 30 + 20 * unit(rng);
      __Point n[2];
      float u[2], v[2];
      ip.InterpNorm2(x, y, z, n[0], u[0], v[0]);
      ip.EvalPlain(x, y, z, n[1], u[1], v[1]);
      const float got[] = {n[0].x, n[0].y, n[0].z, u[0], v[0]}, want[] = {n[1].x, n[1].y, n[1].z, u[1], v[1]};
      for (int c = 0; c < 5; ++c)
        ASSERT_EQ(bits(got[c]), bits(want[c])) << "triangle " << tri << " pixel " << x << "," << y << " output " << c;
      float fu, fv;  // the flat mode's texture coordinates alone
      ip.InterpNormFlat(x, y, z, fu, fv);
      ASSERT_EQ(bits(fu), bits(u[1])) << "triangle " << tri;
      ASSERT_EQ(bits(fv), bits(v[1])) << "triangle " << tri;
      ++compared;
    }
  }
  EXPECT_GT(compared, 50000);
}

// Triangles dropped whole before their fill, behind the coarse depth of
// what is drawn, against every triangle filled: stacks of overlapping
// layers, tilted, thin and near-flat ones among them, some at the very depth
// of a layer in front, in random order, on one thread and three.
TEST_F(FastPaths, HiddenTrianglesDroppedGiveTheSameBytes) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<float> unit(-1, 1), one(0, 1);
  std::uniform_int_distribution<int> small(0, 7);
  long long hidden = 0;
  const int scenes = rt::EmulatedRounds(48, 12);  // 12 still meet every mode and quality on both
  for (int scene = 0; scene < scenes; ++scene) {
    const int variant = small(rng) % ref::kVariants, threads = scene % 3 == 2 ? 3 : 1;  // every mode and quality on both
    ref::Configure(scene % 4 < 2 ? 6 : 8, scene % 4 % 2, small(rng) == 0, variant);
    ref::Mesh m;
    m.width = 70 + small(rng) * 5, m.height = 50 + small(rng) * 5;
    m.offX = m.width / 2, m.offY = m.height / 2;
    const float layers[] = {60, 40, 20};
    for (int t = 0, n = 60 + small(rng) * 20; t < n; ++t) {
      const int kind = small(rng);
      const float big = t < 6 ? 3.0f : 1.0f;  // the first few cover much of the image
      const float r = big * (kind == 0 ? 25 : 2 + 10 * one(rng));
      const float cx = unit(rng) * m.width * 0.6f, cy = unit(rng) * m.height * 0.6f;
      const float z = layers[small(rng) % 3] + (kind == 1 ? 0 : 3 * unit(rng));
      const float tilt = kind == 2 ? 30.0f : kind == 3 ? 0.0f : 2.0f;
      const int base = int(m.points.size());
      for (int k = 0; k < 3; ++k) {
        const float a = 2.0944f * float(k) + 0.5f * unit(rng);
        const float squash = kind == 4 && k == 2 ? 0.02f : 1.0f;  // a sliver
        const float wide = kind == 5 ? 6.0f : 1.0f;              // edges near the rows
        m.points.push_back(ref::Vertex(cx + wide * r * std::cos(a), cy + squash * r * std::sin(a) / wide,
                                       z + tilt * unit(rng), 0.5f * std::cos(a), 0.5f * std::sin(a), 0.8f,
                                       one(rng), one(rng)));
      }
      m.tris.push_back({base, base + 1, base + 2, 0, 0});
    }
    setenv("TESSERLACE_THREADS", std::to_string(threads).c_str(), 1);
    bool ok = false, okAll = false;
    const long long before = depthTiles.Hidden();
    const std::vector<uint8_t> dropped = ref::Render(m, variant, ok);
    hidden += depthTiles.Hidden() - before;
    gDropHidden = false;
    const std::vector<uint8_t> all = ref::Render(m, variant, okAll);
    gDropHidden = true;
    unsetenv("TESSERLACE_THREADS");
    ASSERT_TRUE(ok && okAll) << "scene " << scene;
    ASSERT_EQ(dropped, all) << "scene " << scene << ", variant " << variant << ", threads " << threads;
  }
  EXPECT_GT(hidden, 2 * scenes);  // counted on this thread: the one-thread renders and the one-walk ones
}
