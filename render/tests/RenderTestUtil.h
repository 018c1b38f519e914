// Small scene builders shared by the renderer tests.
#ifndef TESSERLACE_RENDER_TESTS_RENDERTESTUTIL_H
#define TESSERLACE_RENDER_TESTS_RENDERTESTUTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Renderer.h"
#include "render/TriangleSetup.h"

namespace rt {

// An RGBA image of 8- or 16-bit samples in one byte vector.
struct Image {
  int w = 0, h = 0;
  bool deep = false;
  std::vector<uint8_t> bytes;
  Image() = default;
  Image(int w_, int h_, bool deep_ = false) : w(w_), h(h_), deep(deep_), bytes(size_t(w_) * h_ * (deep_ ? 8 : 4)) {}
  uint8_t* data() { return bytes.data(); }
  int get(int x, int y, int c) const {
    const size_t i = (size_t(y) * w + x) * 4 + c;
    if (deep) {
      uint16_t v;
      std::memcpy(&v, bytes.data() + i * 2, 2);
      return v;
    }
    return bytes[i];
  }
  void set(int x, int y, int c, int v) {
    const size_t i = (size_t(y) * w + x) * 4 + c;
    if (deep) {
      const uint16_t s = uint16_t(v);
      std::memcpy(bytes.data() + i * 2, &s, 2);
    } else {
      bytes[i] = uint8_t(v);
    }
  }
  void fill(int r, int g, int b, int a) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, 0, r), set(x, y, 1, g), set(x, y, 2, b), set(x, y, 3, a);
  }
};

inline __Point3ds Vtx(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1) {
  __Point3ds p{};
  p.x = x, p.y = y, p.z = z;
  p.hasNormal = 1;
  p.nx = nx, p.ny = ny, p.nz = nz;
  return p;
}

// A mesh under construction; triangles are stored front-facing.
struct Mesh {
  std::vector<__Point3ds> points;
  std::vector<__Triangle3ds> tris;
  int add(const __Point3ds& p) {
    points.push_back(p);
    return int(points.size()) - 1;
  }
  void tri(int a, int b, int c, uint16_t material = 0) {
    if (FacingValue(points[a], points[b], points[c]) < 0) std::swap(b, c);
    tris.push_back({a, b, c, 0, material});
  }
  // An axis-aligned rectangle as two triangles at depth z.
  void rect(float x0, float y0, float x1, float y1, float z, uint16_t material = 0) {
    const int a = add(Vtx(x0, y0, z)), b = add(Vtx(x1, y0, z)), c = add(Vtx(x1, y1, z)), d = add(Vtx(x0, y1, z));
    tri(a, b, c, material);
    tri(a, c, d, material);
  }
};

// A flat-coloured material: colour = diffuse whatever the light angle.
inline material3ds FlatMaterial(float r, float g, float b) {
  material3ds m{};
  m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
  m.selfIllum = 1;
  m.shineStrength = 0;
  return m;
}

// A lit, bumped material like the filter's (bump strength 0.06, map scale 1).
inline material3ds BumpedMaterial(float r, float g, float b, float specular, float shininess, float shine,
                                  float selfIllum) {
  material3ds m{};
  m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
  m.specular[0] = m.specular[1] = m.specular[2] = specular;
  m.shininess = shininess, m.shineStrength = shine, m.selfIllum = selfIllum;
  m.maps[kMapBump].strength = 0.06f;
  m.maps[kMapBump].uScale = m.maps[kMapBump].vScale = 1;
  return m;
}

inline light3ds Light(float x, float y, float z, float mult = 1, float r = 1, float g = 1, float b = 1) {
  light3ds l{};
  l.x = x, l.y = y, l.z = z;
  l.r = r, l.g = g, l.b = b;
  l.multiplier = mult;
  return l;
}

// Everything __RasterScene needs besides the images.
struct Scene {
  Mesh mesh;
  std::vector<material3ds> materials;
  std::vector<__Texture> textures;  // four per material
  std::vector<light3ds> lights;
  std::vector<GlassProp> glass;
  int offX = 0, offY = 0;

  void addMaterial(const material3ds& m) {
    materials.push_back(m);
    textures.resize(materials.size() * 4);
    glass.resize(materials.size());
  }
  bool render(Image& dest, Image& src) {
    return __RasterScene(dest.data(), src.data(), dest.w, dest.h, 4 * dest.w, int(mesh.points.size()),
                         int(mesh.tris.size()), mesh.tris.data(), mesh.points.data(), offX, offY,
                         int(materials.size()), materials.data(), textures.data(), int(lights.size()), lights.data(),
                         glass.data());
  }
};

// Resets the renderer before and after each test.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { __ResetRenderSettings(); }
  void TearDown() override { __ResetRenderSettings(); }
};

// Long runs (every round of a many-round case, the worst cases) with
// TESSERLACE_LONG_RUNS set: tools/long_runs/run.sh.
inline bool LongRuns() { return std::getenv("TESSERLACE_LONG_RUNS") != nullptr; }

// The rounds of a many-round case: all of them natively; under emulation
// (TESSERLACE_EMULATED, set by the PowerPC build's tests), where a round
// takes some thirty times as long, the first `few`, which still meet every
// kind of case the sweep builds.
inline int EmulatedRounds(int all, int few) { return std::getenv("TESSERLACE_EMULATED") && !LongRuns() ? few : all; }

}  // namespace rt

#endif
