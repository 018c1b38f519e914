#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/ScratchMemory.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {

// A shader that counts its calls per image pixel.
std::vector<int>* gCalls = nullptr;
int gCallsW = 0, gCallsH = 0;
float RecordingShader(float offX, float offY, uint8_t*, uint8_t*, float x, float y, float, __Triangle3ds*,
                      material3ds*, int, float& r, float& g, float& b, __Point*, uint8_t, float, float, __Texture*,
                      int, light3ds*, __PrevInfo*, GlassProp*, float, float, float, float) {
  const int px = int(std::lround(x + offX)), py = int(std::lround(y + offY));
  if (px >= 0 && py >= 0 && px < gCallsW && py < gCallsH) ++(*gCalls)[size_t(py) * gCallsW + px];
  r = g = b = 100;
  return 1;
}

uint32_t gSeed = 12345;
float Jitter() {  // deterministic -1..1
  gSeed = gSeed * 1664525u + 1013904223u;
  return float(gSeed >> 8) / float(1u << 24) * 2 - 1;
}

// The rectangle [10.3, 50.7] x [8.6, 40.2] tiled by jittered triangles at one depth.
Mesh TiledRect() {
  const int nx = 5, ny = 4;
  const float x0 = 10.3f, x1 = 50.7f, y0 = 8.6f, y1 = 40.2f;
  const float cw = (x1 - x0) / nx, ch = (y1 - y0) / ny;
  Mesh m;
  gSeed = 12345;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      float x = x0 + i * cw, y = y0 + j * ch;
      if (i > 0 && i < nx) x += 0.3f * cw * Jitter();
      if (j > 0 && j < ny) y += 0.3f * ch * Jitter();
      m.add(Vtx(x, y, 0));
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      if ((i + j) % 2) {
        m.tri(a, b, c), m.tri(a, c, d);
      } else {
        m.tri(a, b, d), m.tri(b, c, d);
      }
    }
  return m;
}

class Raster : public RendererTest {
 protected:
  Scene FlatScene(const Mesh& mesh, float r = 0.4f, float g = 0.6f, float b = 0.8f) {
    Scene s;
    s.mesh = mesh;
    s.addMaterial(FlatMaterial(r, g, b));
    s.lights.push_back(Light(0, 0, 1000));
    return s;
  }
};

}  // namespace

TEST_F(Raster, TilingShadesEveryInteriorPixelExactlyOnce) {
  for (uint8_t mode : {uint8_t(3), uint8_t(6), uint8_t(8)}) {
    __SetDrawMode(mode);
    __SetQuality(0);
    const int W = 64, H = 48;
    std::vector<int> calls(size_t(W) * H);
    gCalls = &calls, gCallsW = W, gCallsH = H;
    __SetNewRenderOnePixel(RecordingShader);
    Scene s = FlatScene(TiledRect());
    Image dst(W, H), src(W, H);
    ASSERT_TRUE(s.render(dst, src));
    int bad = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= 10 && x <= 50 && y >= 9 && y <= 40;
        const int n = calls[size_t(y) * W + x];
        if (n != (inside ? 1 : 0)) {
          if (++bad < 10) ADD_FAILURE() << "mode " << int(mode) << " pixel " << x << "," << y << " shaded " << n;
        }
        if (!inside) {
          EXPECT_EQ(dst.get(x, y, 3), 0);
        }
      }
    EXPECT_EQ(bad, 0) << "mode " << int(mode);
    __SetDefRenderOnePixel();
  }
}

TEST_F(Raster, FinalQualityTilingHasNoSeams) {
  for (uint8_t mode : {uint8_t(3), uint8_t(6), uint8_t(8), uint8_t(9)}) {
    __SetDrawMode(mode);
    __SetQuality(1);
    Scene s = FlatScene(TiledRect());
    Image dst(64, 48), src(64, 48);
    ASSERT_TRUE(s.render(dst, src));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        if (x >= 12 && x <= 48 && y >= 11 && y <= 38) {
          ASSERT_EQ(dst.get(x, y, 3), 255) << int(mode) << " at " << x << "," << y;
          ASSERT_EQ(dst.get(x, y, 0), 102);
          ASSERT_EQ(dst.get(x, y, 1), 153);
          ASSERT_EQ(dst.get(x, y, 2), 204);
        }
        if (x <= 8 || x >= 52 || y <= 7 || y >= 42) {
          ASSERT_EQ(dst.get(x, y, 3), 0) << x << "," << y;
        }
      }
  }
}

TEST_F(Raster, AntiAliasedEdgeCoverage) {
  __SetQuality(1);
  for (uint8_t mode : {uint8_t(3), uint8_t(6)}) {
    __SetDrawMode(mode);
    Mesh m;
    m.rect(10.5f, 5.5f, 30.25f, 25.5f, 0);
    Scene s = FlatScene(m);
    Image dst(40, 32), src(40, 32);
    ASSERT_TRUE(s.render(dst, src));
    // Row 15: pixel 10 is half outside the left edge, 31 a quarter inside the right one's band.
    const int expected[][2] = {{8, 0}, {9, 0}, {10, 128}, {11, 255}, {20, 255}, {30, 255}, {31, 64}, {32, 0}};
    for (const auto& e : expected) EXPECT_EQ(dst.get(e[0], 15, 3), e[1]) << int(mode) << " x = " << e[0];
    EXPECT_EQ(dst.get(10, 15, 0), 102);  // a partial pixel over nothing keeps its colour
    // Columns: the top edge at y = 5.5 and the bottom at 25.5.
    EXPECT_EQ(dst.get(20, 5, 3), 128) << int(mode);
    EXPECT_EQ(dst.get(20, 4, 3), 0) << int(mode);
    EXPECT_EQ(dst.get(20, 26, 3), 128) << int(mode);
  }
}

TEST_F(Raster, NearerSurfacesWinInEitherOrderAndEqualDepthKeepsTheFirst) {
  for (uint8_t mode : {uint8_t(3), uint8_t(6), uint8_t(9)})
  for (int quality : {0, 1}) {
    __SetDrawMode(mode);
    __SetQuality(uint8_t(quality));
    for (int order = 0; order < 2; ++order) {
      for (float farZ : {5.0f, 10.0f}) {
        Scene s;
        s.addMaterial(FlatMaterial(1, 0, 0));
        s.addMaterial(FlatMaterial(0, 0, 1));
        s.lights.push_back(Light(0, 0, 1000));
        if (order == 0) {
          s.mesh.rect(4, 4, 24, 24, 10, 0);
          s.mesh.rect(8, 8, 28, 28, farZ, 1);
        } else {
          s.mesh.rect(8, 8, 28, 28, farZ, 1);
          s.mesh.rect(4, 4, 24, 24, 10, 0);
        }
        Image dst(32, 32), src(32, 32);
        ASSERT_TRUE(s.render(dst, src));
        // Red is nearer, or at equal depth drawn first in order 0.
        const bool redWins = farZ < 10 || order == 0;
        // (Off the rectangles' diagonals: pixels drawn only by edge bands keep no depth.)
        EXPECT_EQ(dst.get(14, 18, 0), redWins ? 255 : 0) << int(mode) << quality << order << farZ;
        EXPECT_EQ(dst.get(14, 18, 2), redWins ? 0 : 255) << int(mode) << quality << order << farZ;
        EXPECT_EQ(dst.get(26, 26, 2), 255);  // only blue there
        EXPECT_EQ(dst.get(6, 6, 0), 255);    // only red there
      }
    }
  }
}

TEST_F(Raster, BackFacesAreCulledUnlessTheirPassRuns) {
  Mesh m;
  m.rect(4, 4, 20, 20, 0);
  std::swap(m.tris[0].b, m.tris[0].c);  // both halves facing away
  std::swap(m.tris[1].b, m.tris[1].c);
  for (uint8_t back : {uint8_t(0), uint8_t(1)}) {
    __SetDrawBackFaces(back);
    Scene s = FlatScene(m);
    Image dst(24, 24), src(24, 24);
    ASSERT_TRUE(s.render(dst, src));
    EXPECT_EQ(dst.get(12, 12, 3), back ? 255 : 0);
    EXPECT_EQ(__GetDrawBackFaces1(), 0);
  }
}

TEST_F(Raster, DrawModesThatDrawNothingLeaveTheImage) {
  for (uint8_t mode : {uint8_t(4), uint8_t(5), uint8_t(7), uint8_t(11), uint8_t(200)}) {
    __SetDrawMode(mode);
    __SetDrawBackFaces(1);
    Mesh m;
    m.rect(2, 2, 14, 14, 0);
    Scene s = FlatScene(m);
    Image dst(16, 16), src(16, 16);
    dst.fill(1, 2, 3, 4);
    const Image before = dst;
    EXPECT_TRUE(s.render(dst, src));
    EXPECT_EQ(dst.bytes, before.bytes) << int(mode);
  }
  // Rough lines clear the back-pass flag and run one pass.
  __SetDrawMode(0);
  __SetDrawBackFaces(1);
  Mesh m;
  m.rect(2, 2, 14, 14, 0);
  Scene s = FlatScene(m);
  Image dst(16, 16), src(16, 16);
  EXPECT_TRUE(s.render(dst, src));
  EXPECT_EQ(__GetDrawBackFaces(), 0);
}

TEST_F(Raster, InstalledZBufferIsKeptAndNeverFreed) {
  Mesh m;
  m.rect(2, 2, 14, 14, 10);
  Scene s = FlatScene(m);
  Image src(16, 16);
  // Same size: its depths hold, nearer than the scene: nothing is drawn.
  std::vector<float> z(16 * 16, 100.0f);
  __SetZBuff(z.data(), 16, 16);
  Image dst(16, 16);
  ASSERT_TRUE(s.render(dst, src));
  EXPECT_EQ(dst.get(8, 8, 3), 0);
  float* p;
  int w, h;
  __GetZBuff(p, w, h);
  EXPECT_EQ(p, z.data());
  EXPECT_EQ(w, 16);
  // Depths behind the scene: drawn, and the buffer keeps the new depths.
  std::fill(z.begin(), z.end(), -100.0f);
  ASSERT_TRUE(s.render(dst, src));
  EXPECT_EQ(dst.get(8, 8, 3), 255);
  EXPECT_FLOAT_EQ(z[10 * 16 + 5], 10);

  // Another size: the render uses its own and the caller's stays installed and untouched.
  std::vector<float> other(8 * 8, 100.0f);
  __SetZBuff(other.data(), 8, 8);
  Image dst2(16, 16);
  ASSERT_TRUE(s.render(dst2, src));
  EXPECT_EQ(dst2.get(8, 8, 3), 255);
  __GetZBuff(p, w, h);
  EXPECT_EQ(p, other.data());
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  for (float v : other) EXPECT_EQ(v, 100.0f);
}

TEST_F(Raster, WithoutLightsTheDefaultLightIsMadeForTheCall) {
  Mesh m;
  m.rect(2, 2, 30, 30, 0);
  Scene lit;
  lit.mesh = m;
  material3ds mat{};
  mat.diffuse[0] = mat.diffuse[1] = mat.diffuse[2] = 0.8f;
  lit.addMaterial(mat);
  Scene unlit = lit;
  lit.lights.push_back(Light(200, 200, 1000));
  Image a(32, 32), b(32, 32), src(32, 32);
  ASSERT_TRUE(lit.render(a, src));
  ASSERT_TRUE(unlit.render(b, src));
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_GT(a.get(16, 16, 0), 100);
  EXPECT_EQ(LightDef, nullptr);
}

TEST_F(Raster, UnusableArgumentsFailWithTheImageUnchanged) {
  Mesh m;
  m.rect(2, 2, 14, 14, 0);
  Scene s = FlatScene(m);
  Image dst(16, 16), src(16, 16);
  dst.fill(9, 9, 9, 9);
  const Image before = dst;
  EXPECT_FALSE(__RasterScene(dst.data(), src.data(), 16, 16, 60, int(s.mesh.points.size()), int(s.mesh.tris.size()),
                             s.mesh.tris.data(), s.mesh.points.data(), 0, 0, 1, s.materials.data(),
                             s.textures.data(), 1, s.lights.data(), s.glass.data()));
  EXPECT_FALSE(__RasterScene(dst.data(), src.data(), 1 << 15, 1 << 14, 4 << 15, 0, 0, nullptr, nullptr, 0, 0, 0,
                             nullptr, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(__RasterScene(nullptr, src.data(), 16, 16, 64, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0,
                             nullptr, nullptr));
  EXPECT_EQ(dst.bytes, before.bytes);
  // Vertex indices outside the array skip their triangle.
  s.mesh.tris[0].b = 1000;
  s.mesh.tris[1].c = -3;
  EXPECT_TRUE(s.render(dst, src));
  EXPECT_EQ(dst.bytes, before.bytes);
}

namespace {
// A scene of lit, bumped, partly overlapping bevelled triangles.
Scene BumpyScene(__Texture& bump, std::vector<uint8_t>& bumpPixels, bool glass) {
  Scene s;
  gSeed = 777;
  for (int i = 0; i < 40; ++i) {
    const float cx = 4 + 40 * (Jitter() + 1) / 2 + 20, cy = 4 + 30 * (Jitter() + 1) / 2 + 10, r = 3 + 6 * std::fabs(Jitter());
    const float z = 20 * Jitter();
    int k[3];
    for (int j = 0; j < 3; ++j) {
      const float a = float(j) * 2.0943951f + Jitter() * 0.3f;
      __Point3ds p = Vtx(cx + r * std::cos(a) - 32, cy + r * std::sin(a) - 24, z, std::cos(a) * 0.7f,
                         std::sin(a) * 0.7f, 0.7f);
      p.x = std::round(p.x * 8) / 8, p.y = std::round(p.y * 8) / 8;  // exact after any whole-pixel move
      p.hasUV = 1, p.u = j == 0 ? 0.5f : (j == 1 ? 0.01f : 0.98f), p.v = j == 0 ? 0.98f : 0.01f;
      k[j] = s.mesh.add(p);
    }
    s.mesh.tri(k[0], k[1], k[2]);
  }
  s.addMaterial(BumpedMaterial(0.55f, 0.5f, 0.6f, 0.9f, 0.3f, 1.2f, 0.1f));
  bumpPixels.resize(16 * 16 * 4);
  for (size_t i = 0; i < bumpPixels.size(); ++i) bumpPixels[i] = uint8_t((i * 37 + (i / 64) * 11) % 256);
  bump = __Texture{1, 16, 16, bumpPixels.data(), 0};
  s.textures[kTexBump] = bump;
  s.glass[0] = {uint8_t(glass ? 1 : 0), 1.4f, 6, 30};
  s.lights.push_back(Light(1500, -800, 1200, 0.9f, 1, 0.95f, 0.9f));
  s.lights.push_back(Light(-1600, 700, -900, 0.5f, 1, 0.95f, 0.9f));
  s.offX = 32, s.offY = 24;
  return s;
}

Image Gradient(int w, int h, bool deep) {
  Image img(w, h, deep);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v8[4] = {40 + x / 2, 60 + y / 2, 90 + (x + y) / 4, 255};
      for (int c = 0; c < 4; ++c) img.set(x, y, c, deep ? int((v8[c] * 32768u + 128u) / 255u) : v8[c]);
    }
  return img;
}
}  // namespace

TEST_F(Raster, EightAndSixteenBitRendersAgreeWithinOneLevel) {
  for (uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(6), uint8_t(8), uint8_t(9)})
    for (int quality : {0, 1}) {
      __SetDrawMode(mode);
      __SetQuality(uint8_t(quality));
      __SetUseMultyRefract(0);
      __Texture bump;
      std::vector<uint8_t> px;
      Scene s = BumpyScene(bump, px, true);
      __SetDeep(0);
      Image src8 = Gradient(64, 48, false), dst8 = src8;
      ASSERT_TRUE(s.render(dst8, src8));
      __SetDeep(1);
      Image src16 = Gradient(64, 48, true), dst16 = src16;
      ASSERT_TRUE(s.render(dst16, src16));
      __SetDeep(0);
      // A shaded line blends every overlapping visit of its band and caps
      // again, rounding each time: two levels there.
      const int levels = mode == 1 || mode == 2 ? 2 : 1;
      int outliers = 0, changed = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          for (int c = 0; c < 4; ++c) {
            const int narrow = int((uint32_t(dst16.get(x, y, c)) * 255u + 16384u) >> 15);
            outliers += std::abs(narrow - dst8.get(x, y, c)) > levels;
            changed += dst8.get(x, y, c) != src8.get(x, y, c);
          }
      // Within one level, except where a discrete choice (equal depth, the same-edge
      // colour test) falls the other way on a rounding difference: a pixel or two.
      EXPECT_LE(outliers, 3) << "mode " << int(mode) << " quality " << quality;
      EXPECT_GT(changed, 500) << int(mode);  // the scene really was drawn
    }
}

TEST_F(Raster, ClippingAtTheImageEdgeChangesNoPixel) {
  // The slow reference draws into a larger image with every triangle inside and crops;
  // moved coordinates round differently, so one level of difference is allowed.
  // (The line modes truncate toward zero and the Bezier patch starts a
  // footprint afresh where its samples enter the image: both differ from
  // the larger image at the cut by design.)
  const int m = 40;
  for (uint8_t mode : {uint8_t(3), uint8_t(6), uint8_t(8), uint8_t(10)})
    for (int quality : {0, 1}) {
      __SetDrawMode(mode);
      __SetQuality(uint8_t(quality));
      __Texture bump;
      std::vector<uint8_t> px;
      Scene s = BumpyScene(bump, px, false);
      s.offX = 4, s.offY = -2;  // many triangles cross the left and top edges
      // A compressed map: the final render averages it over each pixel's footprint.
      s.materials[0].maps[kMapBump].uScale = s.materials[0].maps[kMapBump].vScale = 8;
      Image src = Gradient(64, 48, false), dst = src;
      ASSERT_TRUE(s.render(dst, src));
      Scene big = s;
      big.offX += m, big.offY += m;
      Image bigSrc(64 + 2 * m, 48 + 2 * m);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          for (int c = 0; c < 4; ++c) bigSrc.set(x + m, y + m, c, src.get(x, y, c));
      Image bigDst = bigSrc;
      ASSERT_TRUE(big.render(bigDst, bigSrc));
      int diff = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          for (int c = 0; c < 4; ++c) diff += std::abs(bigDst.get(x + m, y + m, c) - dst.get(x, y, c)) > 1;
      // A wrongly seeded footprint at the cut changes dozens of samples; a rounding
      // difference in a footprint's texel pick may change one.
      EXPECT_LE(diff, 2) << "mode " << int(mode) << " quality " << quality;
    }
}

// The per-band scratch hints: backing a range keeps what it holds, giving
// one back zeroes only the whole pages inside it; a small block from the C
// library ignores both. Ranges run past the block's end and start unaligned.
// The ranges given back one by one and all in one call. A mapped block
// starts on a huge page.
TEST(ScratchMemory, RangeHintsKeepOrZeroOnlyWhatTheySay) {
  struct Case {
    size_t bytes, from, to;
  } const cases[] = {{size_t(5) << 20, 100, 300000}, {size_t(5) << 20, 4096, 8192}, {size_t(5) << 20, 5000000, 9000000},
                     {size_t(64) << 10, 0, 65536}};
  for (bool together : {false, true}) {
    std::vector<ScratchRange> ranges;
    for (const Case& c : cases) {
      uint8_t* p = static_cast<uint8_t*>(AllocScratch(c.bytes, true));
      ASSERT_NE(p, nullptr);
#if defined(__linux__)
      // A mapped block starts on a huge page, so that its pages at huge-page bounds can be huge ones.
      if (c.bytes >= (size_t(4) << 20)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePageBytes, 0u);
      }
#endif
      for (size_t i = 0; i < c.bytes; ++i) p[i] = uint8_t(i % 251 + 1);
      PopulateScratchRange(p, c.bytes, c.from, c.to);
      for (size_t i = 0; i < c.bytes; ++i) ASSERT_EQ(p[i], uint8_t(i % 251 + 1)) << c.from << " " << i;
      if (!together) ReleaseScratchRange(p, c.bytes, c.from, c.to);
      ranges.push_back({p, c.bytes, c.from, c.to});
    }
    if (together) ReleaseScratchRanges(ranges.data(), int(ranges.size()));
    for (const ScratchRange& c : ranges) {
      const uint8_t* p = static_cast<const uint8_t*>(c.block);
      const bool mapped = c.bytes >= (size_t(4) << 20);
      for (size_t i = 0; i < c.bytes; ++i) {
        const size_t page = i / 4096 * 4096;
        const bool inside = mapped && page >= (c.from + 4095) / 4096 * 4096 && page + 4096 <= std::min(c.to, c.bytes);
        ASSERT_EQ(p[i], inside ? 0 : uint8_t(i % 251 + 1)) << together << " " << c.from << " " << i;
      }
    }
    for (const ScratchRange& c : ranges) FreeScratch(c.block, c.bytes);
  }
}

// The Phong fill takes each row's right end from TriangleEdges, which keeps
// lines and crossings between rows: the values must be FindEndSmoothEx2's and
// CalcNorm's, bit for bit, rows asked for in any order. Random triangles,
// with edges too low to scan, upright and ending on whole rows.
TEST(TriangleEdges, RightEndsAreFindEndSmoothEx2s) {
  uint32_t seed = 20261218;
  auto unit = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  auto same = [](const EdgeLine& a, const EdgeLine& b) {
    const float fa[] = {a.alpha, a.beta, a.gamma, a.Z,    a.rootZ, a.x0,  a.y0,
                        a.x1,    a.y1,   a.xMin,  a.xMax, a.yMin,  a.yMax};
    const float fb[] = {b.alpha, b.beta, b.gamma, b.Z,    b.rootZ, b.x0,  b.y0,
                        b.x1,    b.y1,   b.xMin,  b.xMax, b.yMin,  b.yMax};
    return std::memcmp(fa, fb, sizeof fa) == 0 && a.thinX == b.thinX && a.thinY == b.thinY && a.near == b.near;
  };
  int rows = 0;
  for (int n = 0; n < 3000; ++n) {
    __Point3ds p[3]{};
    for (__Point3ds& q : p) q.x = 40 * unit(), q.y = 40 * unit(), q.z = 10;
    if (n % 5 == 1) p[1].y = p[0].y + 0.5f * unit();  // an edge too low to scan
    if (n % 5 == 2) p[2].x = p[1].x;                  // upright
    if (n % 5 == 3) p[0].y = std::floor(p[0].y), p[1].y = std::floor(p[1].y);
    LocalTriangle t;
    if (!SetupTriangleEdges(p[0], p[1], p[2], 0, 0, t)) continue;
    for (int order = 0; order < 2; ++order)
      for (int startEdge = 1; startEdge <= 2; ++startEdge) {
        TriangleEdges edges(t);
        for (int e = 0; e < 3; ++e) {
          const __Point3ds &f = t.v[t.e[e].from], &to = t.v[t.e[e].to];
          ASSERT_TRUE(same(edges.Line(e), CalcNorm(f.x, f.y, to.x, to.y))) << n << " " << e;
        }
        for (int i = 0; i < 48; ++i) {
          const int y = order == 0 ? 43 - i : int(unit() * 48) - 4;  // the walk's order, then any
          EdgeLine line;
          float extent;
          const float x = FindEndSmoothEx2(3, startEdge, t.v, t.e, y, line, extent);
          const EdgeLine* kept;
          float keptExtent;
          const float keptX = edges.RightEnd(startEdge, y, kept, keptExtent);
          ASSERT_EQ(std::memcmp(&x, &keptX, sizeof x), 0) << n << " " << y;
          ASSERT_EQ(std::memcmp(&extent, &keptExtent, sizeof x), 0) << n << " " << y;
          ASSERT_TRUE(same(*kept, line)) << n << " " << y;
          ++rows;
        }
      }
  }
  EXPECT_GT(rows, 300000);
}
