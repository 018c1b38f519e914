// The patch modes: Bezier patch, wire and silhouette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/PatchSampling.h"
#include "render/Silhouette.h"
#include "render/tests/ReferenceScenes.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {

struct P2 {
  double x, y;
};

// Signed distance of (x, y) inside the triangle (positive inside).
double InsideDistance(const P2 t[3], double x, double y) {
  double best = 1e30;
  double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
  for (int i = 0; i < 3; ++i) {
    const P2 &a = t[i], &b = t[(i + 1) % 3];
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    double d = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / l;
    if (area < 0) d = -d;
    best = std::min(best, d);
  }
  return best;
}

// Distance from (x, y) to the nearest of the segments.
double EdgeDistance(const std::vector<std::pair<P2, P2>>& edges, double x, double y) {
  double best = 1e30;
  for (const auto& e : edges) {
    const double vx = e.second.x - e.first.x, vy = e.second.y - e.first.y;
    double t = ((x - e.first.x) * vx + (y - e.first.y) * vy) / (vx * vx + vy * vy);
    t = std::max(0.0, std::min(1.0, t));
    best = std::min(best, std::hypot(x - e.first.x - t * vx, y - e.first.y - t * vy));
  }
  return best;
}

class Patch : public RendererTest {
 protected:
  static Scene FlatTriangle(float nz = 1, float nx = 0) {
    Scene s;
    s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
    s.lights.push_back(Light(0, 0, 1000));
    s.mesh.add(Vtx(10.3f, 8.7f, 5, nx, 0, nz));
    s.mesh.add(Vtx(50.2f, 14.1f, 5, nx, 0, nz));
    s.mesh.add(Vtx(22.9f, 40.6f, 5, nx, 0, nz));
    s.mesh.tri(0, 1, 2);
    return s;
  }
  static constexpr P2 kTri[3] = {{10.3, 8.7}, {50.2, 14.1}, {22.9, 40.6}};
};
constexpr P2 Patch::kTri[3];

}  // namespace

TEST_F(Patch, FlatBezierPatchCoversItsTriangle) {
  __SetDrawMode(9);
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    __SetQuality(q);
    Scene s = FlatTriangle();
    Image src(64, 48), dst(64, 48);
    ASSERT_TRUE(s.render(dst, src));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = InsideDistance(kTri, x, y);
        if (d >= 1) {
          ASSERT_EQ(dst.get(x, y, 3), 255) << x << "," << y;
          ASSERT_EQ(dst.get(x, y, 0), 102);
        }
        if (d < -1.0) {
          ASSERT_EQ(dst.get(x, y, 3), 0) << x << "," << y;
        }
      }
  }
}

TEST_F(Patch, LargeTrianglesCoverEveryPixelTheFillCovers) {
  // Edges many times the image's size: the patch modes must still sample
  // every pixel the plain fill draws (Bezier writes it, silhouette copies
  // the source into it), at any quality and depth, and whatever the offset.
  struct Case {
    float x[3], y[3];
    int offX, offY;
  } cases[] = {
      {{-2000, 3000, 100}, {-1500, -900, 3200}, 0, 0},       // the image in the middle of it
      {{-40000, 900, 250}, {-100, -300, 60000}, 150, 100},   // a sliver crossing it
      {{-5, 9000, -5}, {-7, 40, 8000}, 0, 0},                // a corner on the image
  };
  for (const Case& c : cases)
    for (uint8_t quality : {uint8_t(0), uint8_t(1)})
      for (bool deep : {false, true}) {
        __SetQuality(quality);
        __SetDeep(deep ? 1 : 0);
        Scene s;
        s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
        s.lights.push_back(Light(0, 0, 1000));
        for (int k = 0; k < 3; ++k) s.mesh.add(Vtx(c.x[k], c.y[k], 5));
        s.mesh.tri(0, 1, 2);
        s.offX = c.offX, s.offY = c.offY;
        Image src(300, 200, deep), marker(300, 200, deep);
        src.fill(10, 20, 30, deep ? 32768 : 255);
        marker.fill(200, 100, 50, 0);
        auto covered = [&](uint8_t mode) {
          __SetDrawMode(mode);
          Image dst = marker;
          EXPECT_TRUE(s.render(dst, src));
          std::vector<bool> drawn(300 * 200);
          for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) drawn[size_t(y) * 300 + x] = dst.get(x, y, 3) != 0;
          return drawn;
        };
        const std::vector<bool> fill = covered(6), bezier = covered(9), outline = covered(10);
        size_t filled = 0;
        for (size_t i = 0; i < fill.size(); ++i) {
          if (!fill[i]) continue;
          ++filled;
          ASSERT_TRUE(bezier[i]) << "mode 9 misses pixel " << i % 300 << "," << i / 300 << " of case " << (&c - cases);
          ASSERT_TRUE(outline[i]) << "mode 10 misses pixel " << i % 300 << "," << i / 300 << " of case " << (&c - cases);
        }
        EXPECT_GT(filled, 5000u) << (&c - cases);
      }
}

TEST_F(Patch, BezierFadesBelowTheNormalThreshold) {
  __SetDrawMode(9);
  struct Case {
    float nz;
    uint8_t doubleSided;
    int alpha;
  } cases[] = {
      {0.5f, 0, 255}, {0.2f, 0, 255}, {0.1f, 0, 64},  // (0.1 / 0.2)^2 = 1/4
      {0.05f, 0, 16}, {0.0f, 0, 0},                   // drawn with no cover
      {-0.1f, 0, 0},                                  // facing away
      {-0.1f, 1, 64},                                 // unless double-sided
  };
  for (const Case& c : cases) {
    __SetDubleSide(c.doubleSided);
    Scene s = FlatTriangle(c.nz);  // normals perpendicular to the triangle: a flat patch
    Image src(64, 48), dst(64, 48);
    ASSERT_TRUE(s.render(dst, src));
    EXPECT_EQ(dst.get(28, 20, 3), c.alpha) << c.nz << " " << int(c.doubleSided);
  }
}

TEST_F(Patch, ZeroNormalsLeaveThePatchFlat) {
  // No tangent plane: the controls stay on the triangle and nothing is divided by zero.
  for (uint8_t mode : {uint8_t(2), uint8_t(8), uint8_t(9), uint8_t(10)}) {
    __SetDrawMode(mode);
    Scene s = FlatTriangle(0);
    Image src(64, 48), dst(64, 48);
    ASSERT_TRUE(s.render(dst, src)) << int(mode);
    if (mode != 2) continue;
    // The wire is still the straight outline.
    std::vector<std::pair<P2, P2>> edges = {{kTri[0], kTri[1]}, {kTri[1], kTri[2]}, {kTri[2], kTri[0]}};
    int drawn = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (dst.get(x, y, 3) > 0) {
          ++drawn;
          ASSERT_LT(EdgeDistance(edges, x, y), 1.0) << x << "," << y;
        }
    EXPECT_GT(drawn, 100);
  }
}

TEST_F(Patch, FlatWireStaysWithinTheWireWidthOfTheEdges) {
  __SetDrawMode(2);
  Scene s;
  s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
  s.lights.push_back(Light(0, 0, 1000));
  const P2 v[5] = {{8.5, 6.2}, {40.7, 9.9}, {55.3, 38.1}, {20.1, 42.6}, {30.2, 24.4}};
  for (const P2& p : v) s.mesh.add(Vtx(float(p.x), float(p.y), 3));
  const int tris[4][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  std::vector<std::pair<P2, P2>> edges;
  for (const auto& t : tris) {
    s.mesh.tri(t[0], t[1], t[2]);
    for (int k = 0; k < 3; ++k) edges.push_back({v[t[k]], v[t[(k + 1) % 3]]});
  }
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    __SetQuality(q);
    Image src(64, 48), dst(64, 48);
    ASSERT_TRUE(s.render(dst, src));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const double d = EdgeDistance(edges, x, y);
        // The preview walks from the truncated start: up to a pixel off the line.
        if (dst.get(x, y, 3) > 0) {
          ASSERT_LT(d, q ? 1.0 : 2.0) << x << "," << y << " quality " << int(q);
        }
        if (q == 1 && d < 0.3) {
          ASSERT_GT(dst.get(x, y, 3), 0) << x << "," << y;  // no gaps between segments
        }
      }
  }
  // The preview's wire is one unfiltered pixel a step: full alpha, and a column
  // across the near-horizontal edge 0-1 holds one pixel (two where segments meet).
  __SetQuality(0);
  Image src(64, 48), dst(64, 48);
  ASSERT_TRUE(s.render(dst, src));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_TRUE(dst.get(x, y, 3) == 0 || dst.get(x, y, 3) == 255);
  for (int x = 24; x < 36; ++x) {  // away from the other edges
    int inColumn = 0;
    for (int y = 0; y < 16; ++y) inColumn += dst.get(x, y, 3) > 0;
    EXPECT_GE(inColumn, 1) << x;
    EXPECT_LE(inColumn, 2) << x;
  }
}

TEST_F(Patch, WireLeavesOutSegmentsWhoseFarEndFacesAway) {
  // V2 -> V1 along row 20; the normal turns from +z at V2 to -z at V1, the
  // patch stays flat (both tangent planes are z = const).
  __SetDrawMode(2);
  __SetQuality(1);
  Scene s;
  s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
  s.lights.push_back(Light(0, 0, 1000));
  s.mesh.add(Vtx(50, 60, 0, 0, 0, 1));   // V0
  s.mesh.add(Vtx(90, 20, 0, 0, 0, -1));  // V1
  s.mesh.add(Vtx(10, 20, 0, 0, 0, 1));   // V2
  s.mesh.tris.push_back({0, 1, 2, 0, 0});
  Image src(100, 70), dst(100, 70);
  ASSERT_TRUE(s.render(dst, src));
  // Nz along curve 0 for N2 = +z, N1 = -z, edge controls (3 N + N') / 4.
  auto nz = [](double t) {
    const double w = 1 - t;
    return -t * t * t + w * w * w - 1.5 * t * t * w + 1.5 * t * w * w;
  };
  const double step = 4.0 / 80;  // 4 / max(|V0 - V2|, |V1 - V2|)
  int drawnSegments = 0;
  for (int k = 1; k <= 20; ++k) {
    const double tm = (k - 0.5) * step, x = 10 + 80 * tm;
    const bool drawn = nz(k * step) >= -0.2;
    drawnSegments += drawn;
    EXPECT_EQ(dst.get(int(x), 20, 3) > 0, drawn) << "segment " << k;
  }
  EXPECT_GT(drawnSegments, 5);
  EXPECT_LT(drawnSegments, 19);
  // The back pass draws the segments whose far end faces away.
  __SetDrawBackFaces(1);
  Image dst2(100, 70);
  ASSERT_TRUE(s.render(dst2, src));
  EXPECT_GT(dst2.get(85, 20, 3), 0);
}

TEST_F(Patch, SilhouetteCoverageProfileAcrossTheThreshold) {
  __SetDrawMode(10);
  const struct {
    float nz;
    int alpha;
  } cases[] = {{0.0f, 0}, {0.075f, 64}, {0.15f, 255}, {0.225f, 64}, {0.3f, 0}, {-0.1f, 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(SilhouetteCoverage(c.nz), c.alpha / 255.0, 0.002) << c.nz;
    Scene s = FlatTriangle(c.nz);  // a flat patch with Nz = nz everywhere
    Image src(64, 48), dst(64, 48);
    ASSERT_TRUE(s.render(dst, src));
    EXPECT_EQ(dst.get(28, 20, 3), c.alpha) << c.nz;
    if (c.alpha > 0) {
      EXPECT_EQ(dst.get(28, 20, 1), 153);  // the diffuse colour
    }
  }
  // Facing the viewer: the source shows through unchanged.
  Scene s = FlatTriangle(0.5f);
  Image src(64, 48), dst(64, 48);
  for (int c = 0; c < 4; ++c) src.set(28, 20, c, 11 + c);
  ASSERT_TRUE(s.render(dst, src));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dst.get(28, 20, c), 11 + c);
}

TEST_F(Patch, SilhouetteWithoutMaterialsIsRedAndTheBackPassDrawsNothing) {
  __SetDrawMode(10);
  Scene s = FlatTriangle(0.15f);
  s.materials.clear(), s.textures.clear(), s.glass.clear();
  Image src(64, 48), dst(64, 48);
  ASSERT_TRUE(s.render(dst, src));
  EXPECT_EQ(dst.get(28, 20, 0), 255);
  EXPECT_EQ(dst.get(28, 20, 1), 0);
  // With a back pass the mode draws only in the front pass: the same image.
  __SetDrawBackFaces(1);
  Image dst2(64, 48);
  ASSERT_TRUE(s.render(dst2, src));
  EXPECT_EQ(dst2.bytes, dst.bytes);
  // Without a depth test the later triangle wins where they overlap.
  __SetDrawBackFaces(0);
  Scene two = FlatTriangle(0.15f);
  const int base = int(two.mesh.points.size());
  for (int k = 0; k < 3; ++k) {
    __Point3ds p = two.mesh.points[size_t(k)];
    p.z = -50, p.nz = 0.6f;  // far behind, facing the viewer
    two.mesh.add(p);
  }
  two.mesh.tris.push_back({base, base + 1, base + 2, 0, 0});
  Image src3(64, 48), dst3(64, 48);
  src3.fill(1, 2, 3, 4);
  ASSERT_TRUE(two.render(dst3, src3));
  EXPECT_EQ(dst3.get(28, 20, 0), 1);
}

namespace {

// Sets TESSERLACE_THREADS for the scope.
struct Threads {
  explicit Threads(int n) { setenv("TESSERLACE_THREADS", std::to_string(n).c_str(), 1); }
  ~Threads() { unsetenv("TESSERLACE_THREADS"); }
};

// Large patches stacked over a small image: tilted, folded, edge-on, facing
// either way, opaque, partly or wholly transparent.
Scene StackedPatches(std::mt19937& rng, int w, int h, bool twoMaterials) {
  std::uniform_real_distribution<float> unit(-1, 1), one(0, 1);
  Scene s;
  material3ds opaque = BumpedMaterial(0.8f, 0.6f, 0.4f, 1, 0.4f, 0.8f, 0.2f);
  opaque.transparency = one(rng) < 0.5f ? 0 : -0.4f;
  s.addMaterial(opaque);
  if (twoMaterials) {
    material3ds clear = opaque;
    clear.transparency = -1;  // wholly transparent: it only takes depths
    s.addMaterial(clear);
  }
  s.lights.push_back(Light(1500, -1000, 1200, 0.9f));
  s.lights.push_back(Light(-1500, 1000, -800, 0.9f));
  s.offX = w / 2, s.offY = h / 2;
  for (int t = 0; t < 18; ++t) {
    const float cx = unit(rng) * w * 0.5f, cy = unit(rng) * h * 0.5f, r = 6 + 34 * one(rng), z = 80 * one(rng);
    const bool edgeOn = one(rng) < 0.15f;
    int k[3];
    for (int j = 0; j < 3; ++j) {
      const float a = 2.0944f * float(j) + 0.6f * unit(rng);
      const float x = cx + r * std::cos(a), y = edgeOn ? cy + 0.3f * unit(rng) : cy + r * std::sin(a);
      const float depth = z + (edgeOn ? 300 * unit(rng) : 40 * unit(rng));
      __Point3ds p = Vtx(x, y, depth, 1.5f * unit(rng), 1.5f * unit(rng), unit(rng));
      p.hasUV = 1, p.u = one(rng), p.v = one(rng);
      k[j] = s.mesh.add(p);
    }
    s.mesh.tri(k[0], k[1], k[2]);
    if (twoMaterials) s.mesh.tris.back().material = uint16_t(t % 2);
  }
  return s;
}

}  // namespace

// The planned sampling (blocks left out or passed over behind the depths or
// facing away, coarsened grids kept between bands, shading put off until a
// patch's pixels are known, wholly transparent patches only taking depths)
// against every sample in turn with the shader called at once.
TEST_F(Patch, PlannedBezierSamplingMatchesThePlainLoopOnStackedPatches) {
  std::mt19937 rng(20261230);
  std::uniform_int_distribution<int> coin(0, 1);
  std::vector<uint8_t> bump(9 * 7 * 4);
  for (size_t i = 0; i < bump.size(); ++i) bump[i] = uint8_t((i * 131) ^ (i >> 3));
  for (int scene = 0, n = rt::EmulatedRounds(24, 4); scene < n; ++scene) {  // 4: each setting, with and without transparency and glass
    __ResetRenderSettings();
    __SetDrawMode(9);
    __SetQuality(uint8_t(coin(rng)));
    __SetDeep(uint8_t(coin(rng)));
    const int settings = scene % 4;  // plain, back pass, double-sided, both facings in one pass
    __SetDrawBackFaces(uint8_t(settings == 1));
    __SetDubleSide(uint8_t(settings == 2));
    __SetUseMultyRefract(uint8_t(settings == 3 ? 2 : 0));
    const int w = 72, h = 54;
    // Every other scene with a wholly transparent second material, and most with
    // glass (layered in the back pass and with both facings).
    Scene s = StackedPatches(rng, w, h, scene % 2 == 1);
    // Maps repeated across each patch: the footprint record changes what they give.
    for (size_t m = 0; m < s.materials.size(); ++m) {
      s.textures[4 * m + kTexBump] = {1, 9, 7, bump.data(), 0};
      s.textures[4 * m + kTexTexture] = {1, 9, 7, bump.data(), 0};
      for (size_t map : {kMapTexture, kMapBump}) s.materials[m].maps[map].uScale = s.materials[m].maps[map].vScale = 40;
      s.glass[m] = {uint8_t(scene % 3 != 0), 1.5f, 8, 20};
    }
    const bool deep = _Deep == 1;
    Image src(w, h, deep);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) src.set(x, y, c, c == 3 ? MAXVAL : (x * 7 + y * 13 + c * 40) % 200);
    // Half the scenes draw over depths already there.
    std::vector<float> depths(size_t(w) * h, -1.6947395e38f);
    const bool given = coin(rng) == 1;
    for (int y = 10; y < 40 && given; ++y)
      for (int x = 5; x < 60; ++x) depths[size_t(y) * w + x] = 30 + float((x * y) % 17);
    std::vector<float> zFast = depths, zPlain = depths;
    Image fast = src, plain = src;
    {
      Threads threads(1 + 2 * (scene % 2));
      if (given) __SetZBuff(zFast.data(), w, h);
      ASSERT_TRUE(s.render(fast, src)) << "scene " << scene;
    }
    __SetNewRenderOnePixel(ref::ForwardShader);
    if (given) __SetZBuff(zPlain.data(), w, h);
    ASSERT_TRUE(s.render(plain, src)) << "scene " << scene;
    __SetDefRenderOnePixel();
    __SetZBuff(nullptr, 0, 0);
    ASSERT_EQ(fast.bytes, plain.bytes) << "scene " << scene << " settings " << settings;
    ASSERT_EQ(zFast, zPlain) << "scene " << scene;
  }
}

// An edge-on sliver (a few pixels across, hundreds deep) of an ordinary
// scene keeps its whole grid in every patch mode; only a scene whose grids
// together pass the bound is sampled within the budgets, and says so.
TEST_F(Patch, OrdinaryPatchesKeepTheirWholeGridsAndOnlyHugeScenesAreLimited) {
  auto sliver = [](float depth) {
    Scene s;
    s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
    s.lights.push_back(Light(0, 0, 1000));
    s.mesh.add(Vtx(20, 10, 0, 0.6f, 0, 0.8f));
    s.mesh.add(Vtx(26, 30, depth, 0.6f, 0.3f, 0.7f));
    s.mesh.add(Vtx(21, 34, 0.5f * depth, -0.2f, 0.1f, 0.9f));
    s.mesh.tri(0, 1, 2);
    return s;
  };
  __SetQuality(1);
  for (uint8_t mode : {uint8_t(9), uint8_t(2), uint8_t(10)}) {
    __SetDrawMode(mode);
    Scene s = sliver(600);
    Image src(48, 48), budgeted(48, 48), full(48, 48);
    ASSERT_TRUE(s.render(budgeted, src));
    EXPECT_FALSE(RenderPatchesLimited()) << int(mode);
    SetPatchBudgetEnabled(false);
    ASSERT_TRUE(s.render(full, src));
    SetPatchBudgetEnabled(true);
    EXPECT_EQ(budgeted.bytes, full.bytes) << "mode " << int(mode);

    Scene huge = sliver(100000);  // some 5e9 samples at the whole grid
    Image out(48, 48);
    ASSERT_TRUE(huge.render(out, src));
    EXPECT_EQ(RenderPatchesLimited(), mode != 2) << int(mode);  // its three curves stay short enough
  }
}
