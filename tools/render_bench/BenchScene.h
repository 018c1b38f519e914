// The renderer benchmarks' scene: many small bevelled triangles (three
// vertices each, normals tilted outwards like the pattern's facets, a bump
// map, two lights, optional glass) over a 2000 x 1500 image, or two
// screen-filling triangles. render_bench and llvmpipe_bench draw the same one.
#ifndef TESSERLACE_TOOLS_BENCHSCENE_H
#define TESSERLACE_TOOLS_BENCHSCENE_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/Scene.h"

namespace bench {

constexpr int kW = 2000, kH = 1500;

// The bump texture entry points into the bump vector, so that vector must outlive every render and
// must not be resized. A copied scene would still point at the source's bytes.
struct BenchScene {
  std::vector<__Point3ds> points;
  std::vector<__Triangle3ds> tris;
  material3ds material{};
  __Texture textures[4]{};
  light3ds lights[2]{};
  GlassProp glass{};
  std::vector<uint8_t> bump;
};

inline __Point3ds Corner(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  __Point3ds p{};
  p.x = x, p.y = y, p.z = z, p.hasUV = 1, p.u = u, p.v = v, p.hasNormal = 1, p.nx = nx, p.ny = ny, p.nz = nz;
  return p;
}

// The fixed seed makes equal arguments give equal scenes with the same C library. With fill set,
// the triangle count is ignored.
inline BenchScene MakeScene(int triangles, bool fill, bool withBump, bool withGlass) {
  BenchScene s;
  std::srand(1234);
  auto rnd = [] { return float(std::rand()) / float(RAND_MAX); };
  if (fill) {
    // Coordinates are relative to the image centre. Half sizes of 1010 and 760 reach 10 past each
    // edge, so the quad covers every pixel.
    const float hw = kW / 2.0f + 10, hh = kH / 2.0f + 10;
    s.points = {Corner(-hw, -hh, 0, -0.2f, -0.2f, 1, 0, 0), Corner(hw, -hh, 0, 0.2f, -0.2f, 1, 1, 0),
                Corner(hw, hh, 0, 0.2f, 0.2f, 1, 1, 1), Corner(-hw, hh, 0, -0.2f, 0.2f, 1, 0, 1)};
    s.tris = {{0, 1, 2, 0, 0}, {0, 2, 3, 0, 0}};
  } else {
    // Small bevelled triangles: normals tilted outwards like the pattern's facets.
    const float size = triangles > 50000 ? 6.0f : 14.0f;
    for (int i = 0; i < triangles; ++i) {
      const float cx = (rnd() - 0.5f) * kW, cy = (rnd() - 0.5f) * kH, z = rnd() * 50 + 20, a0 = rnd() * 6.283f;
      const int base = int(s.points.size());
      const float uv[3][2] = {{0.5f, 0.98f}, {0.01f, 0.01f}, {0.98f, 0.01f}};
      for (int k = 0; k < 3; ++k) {
        // Corners sit a third of a turn apart. Each normal leans outwards along its corner's
        // direction and has unit length, as 0.36 + 0.64 = 1.
        const float a = a0 + k * 2.0943951f;
        s.points.push_back(Corner(cx + size * std::cos(a), cy + size * std::sin(a), z, 0.6f * std::cos(a),
                                  0.6f * std::sin(a), 0.8f, uv[k][0], uv[k][1]));
      }
      // Keep them front-facing.
      const __Point3ds &p0 = s.points[size_t(base)], &p1 = s.points[size_t(base) + 1], &p2 = s.points[size_t(base) + 2];
      // F is twice the signed area. With a0 = 0 and size 14 it is about 509, so the order stays; a
      // negative value would swap the last two corners.
      const float F = (p2.x - p1.x) * (p0.y - p1.y) - (p2.y - p1.y) * (p0.x - p1.x);
      s.tris.push_back(F >= 0 ? __Triangle3ds{base, base + 1, base + 2, 0, 0} : __Triangle3ds{base, base + 2, base + 1, 0, 0});
    }
  }
  material3ds& m = s.material;
  m.diffuse[0] = 0.8f, m.diffuse[1] = 0.85f, m.diffuse[2] = 0.9f;
  m.specular[0] = m.specular[1] = m.specular[2] = 1;
  m.shininess = 0.4f, m.shineStrength = 0.8f, m.selfIllum = 0.2f;
  m.maps[kMapBump].strength = 0.06f;
  m.maps[kMapBump].uScale = m.maps[kMapBump].vScale = 1;
  s.bump.resize(100 * 100 * 4);
  // A fixed pattern that draws nothing from rand: byte 200 is 26200 ^ 1 = 26201, stored as 89.
  for (size_t i = 0; i < s.bump.size(); ++i) s.bump[i] = uint8_t((i * 131) ^ (i >> 7));
  // Without bump the texture entry stays zeroed, though the material keeps its bump strength and
  // the bytes are still built.
  if (withBump) s.textures[kTexBump] = {1, 100, 100, s.bump.data(), 0};
  // Only the first field follows withGlass; the other values are the same either way.
  s.glass = {uint8_t(withGlass ? 1 : 0), 1.5f, 8, 20};
  s.lights[0] = {"LightOne", 1500, -1000, 1200, 1, 1, 1, 0.9f};
  s.lights[1] = {"Light#2", -1500, 1000, -800, 1, 1, 1, 0.9f};
  return s;
}

// The source image under the scene.
inline std::vector<uint8_t> MakeSource() {
  std::vector<uint8_t> src(size_t(kW) * kH * 4);
  // Alpha is opaque and the colour bytes form a wrapping ramp: at i = 4000, 28000 >> 5 = 875,
  // stored as 107.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i % 4 == 3 ? 255 : (i * 7) >> 5);
  return src;
}

}  // namespace bench

#endif
