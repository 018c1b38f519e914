// Reference scenes: seeded random meshes of small bevelled triangles with
// the filter's kind of material (bump, optional texture, opacity,
// reflection, glass), rendered in a given draw mode, quality and depth.
// The thread tests and tools/render_digest draw the same scenes.
#ifndef TESSERLACE_RENDER_TESTS_REFERENCESCENES_H
#define TESSERLACE_RENDER_TESTS_REFERENCESCENES_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "render/Renderer.h"

namespace ref {

struct Mesh {
  std::vector<__Point3ds> points;
  std::vector<__Triangle3ds> tris;
  int width = 0, height = 0, offX = 0, offY = 0;
};

inline __Point3ds Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  __Point3ds p{};
  p.x = x, p.y = y, p.z = z, p.hasUV = 1, p.u = u, p.v = v, p.hasNormal = 1, p.nx = nx, p.ny = ny, p.nz = nz;
  return p;
}

// Scene `variant` 0..5: 0 a few large triangles, 1 a texture map, 2 opacity,
// reflection and transparency, 3 glass on double-sided faces with turned
// normals, 4 layered glass, 5 a back pass.
constexpr int kVariants = 6;

inline Mesh RandomMesh(std::mt19937& rng, int variant) {
  std::uniform_real_distribution<float> unit(-1, 1), one(0, 1);
  std::uniform_int_distribution<int> small(0, 7);
  Mesh m;
  m.width = 90 + small(rng) * 9, m.height = 70 + small(rng) * 7;
  m.offX = m.width / 2, m.offY = m.height / 2;
  const int count = variant == 0 ? 3 : 40 + small(rng) * 30;
  for (int t = 0; t < count; ++t) {
    const float r = variant == 0 ? 30 + 10 * one(rng) : 2 + 14 * one(rng);
    const float cx = unit(rng) * m.width * 0.6f, cy = unit(rng) * m.height * 0.6f, z = one(rng) * 60;
    const int base = int(m.points.size());
    for (int k = 0; k < 3; ++k) {
      const float a = 2.0944f * float(k) + 0.5f * unit(rng);
      const float tilt = 0.3f + 0.6f * one(rng);
      m.points.push_back(Vertex(cx + r * std::cos(a), cy + r * std::sin(a), z + 4 * unit(rng), tilt * std::cos(a),
                                tilt * std::sin(a), variant == 3 ? unit(rng) : 0.8f, one(rng), one(rng) * 1.5f));
    }
    m.tris.push_back({base, base + 1, base + 2, 0, 0});
  }
  return m;
}

// The maps' pixels (13 x 11, 8-bit, read at either depth).
inline const std::vector<uint8_t>& MapPixels() {
  static const std::vector<uint8_t> map = [] {
    std::vector<uint8_t> p(13 * 11 * 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 131) ^ (i >> 3));
    return p;
  }();
  return map;
}

// A source of w x h pixels with a colour ramp and a few transparent pixels.
inline std::vector<uint8_t> Source(int w, int h, bool deep) {
  std::vector<uint8_t> src(size_t(w) * size_t(h) * (deep ? 8 : 4));
  const int maxval = deep ? 32768 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        const int v = c == 3 ? ((x + y) % 7 ? maxval : 0) : (x * 37 + y * 11 + c * 5) * maxval / 255 % (maxval + 1);
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c);
        if (deep)
          src[2 * i] = uint8_t(v), src[2 * i + 1] = uint8_t(v >> 8);
        else
          src[i] = uint8_t(v);
      }
  return src;
}

// Renders a mesh over its source with the current renderer settings and
// the variant's material; ok tells whether __RasterScene succeeded. A map
// scale above 1 repeats the maps across each triangle, so that neighbouring
// pixels lie many texels apart (large footprints).
// Renders into the caller's dst over its src (both of the mesh's shape, as Source gives).
inline bool RenderInto(const Mesh& mesh, int variant, uint8_t* dst, uint8_t* src, float mapScale = 1,
                       float bumpStrength = 0.06f) {
  material3ds m{};
  m.diffuse[0] = 0.8f, m.diffuse[1] = 0.6f, m.diffuse[2] = 0.5f;
  m.specular[0] = m.specular[1] = m.specular[2] = 1;
  m.shininess = 0.4f, m.shineStrength = 0.8f, m.selfIllum = 0.2f;
  m.transparency = variant == 2 ? -0.3f : 0;
  for (size_t slot : {kMapTexture, kMapOpacity, kMapBump, kMapReflection}) {
    m.maps[slot].strength = slot == kMapBump ? bumpStrength : 0.4f;
    m.maps[slot].uScale = m.maps[slot].vScale = mapScale;
  }
  uint8_t* pixels = const_cast<uint8_t*>(MapPixels().data());
  __Texture textures[4] = {};
  textures[kTexBump] = {1, 13, 11, pixels, 0};
  if (variant == 1) textures[kTexTexture] = {1, 13, 11, pixels, 0};
  if (variant == 2) textures[kTexOpacity] = textures[kTexReflection] = {1, 13, 11, pixels, 0};
  GlassProp glass{uint8_t(variant >= 3 ? 1 : 0), 1.5f, 8, 20};
  light3ds lights[2] = {{"LightOne", 1500, -1000, 1200, 1, 1, 1, 0.9f}, {"Light#2", -1500, 1000, -800, 1, 1, 1, 0.9f}};
  std::vector<__Triangle3ds> tris = mesh.tris;
  std::vector<__Point3ds> points = mesh.points;
  return __RasterScene(dst, src, mesh.width, mesh.height, 4 * mesh.width, int(points.size()), int(tris.size()),
                       tris.data(), points.data(), mesh.offX, mesh.offY, 1, &m, textures, 2, lights, &glass);
}

inline std::vector<uint8_t> Render(const Mesh& mesh, int variant, bool& ok, float mapScale = 1,
                                   float bumpStrength = 0.06f) {
  std::vector<uint8_t> src = Source(mesh.width, mesh.height, __GetDeep() == 1), dst = src;
  ok = RenderInto(mesh, variant, dst.data(), src.data(), mapScale, bumpStrength);
  return dst;
}

// The settings of a variant on top of mode, quality and depth.
inline void Configure(uint8_t mode, int quality, int deep, int variant) {
  __ResetRenderSettings();
  __SetDrawMode(mode);
  __SetQuality(uint8_t(quality));
  __SetDeep(uint8_t(deep));
  __SetUseMultyRefract(uint8_t(variant == 4 ? 1 : 0));
  __SetDrawBackFaces(uint8_t(variant == 5));
  __SetDubleSide(uint8_t(variant == 3));
}

constexpr uint8_t kDrawModes[] = {0, 1, 2, 3, 6, 8, 9, 10};

// The built-in shader behind another pointer: a render with it takes the
// plain path of one walk over the whole image, without bands (its effects
// are not known to stay in a pixel's row).
inline float ForwardShader(float offX, float offY, uint8_t* layer, uint8_t* source, float x, float y, float z,
                           __Triangle3ds* triangle, material3ds* materials, int materialCount, float& red,
                           float& green, float& blue, __Point* normal, uint8_t hasUV, float u, float v,
                           __Texture* textures, int lightCount, light3ds* lights, __PrevInfo* previous,
                           GlassProp* glass, float a, float b, float c, float d) {
  return RenderOnePixelRel(offX, offY, layer, source, x, y, z, triangle, materials, materialCount, red, green, blue,
                           normal, hasUV, u, v, textures, lightCount, lights, previous, glass, a, b, c, d);
}

// The bytes of one unbanded walk (see ForwardShader), the reference of the banded renders.
inline std::vector<uint8_t> RenderOneWalk(const Mesh& mesh, int variant, bool& ok) {
  __SetNewRenderOnePixel(ForwardShader);
  std::vector<uint8_t> bytes = Render(mesh, variant, ok);
  __SetDefRenderOnePixel();
  return bytes;
}

// The thread counts the banded render of the `n`-th combination of settings
// is compared at: one of `counts`, turned one further after each round of
// them, so that over a sweep every count meets every draw mode, quality,
// depth and variant; all of them in the long runs (TESSERLACE_LONG_RUNS set,
// tools/long_runs/run.sh).
inline std::vector<int> ThreadCountsFor(int n, std::initializer_list<int> counts = {1, 2, 3, 8}) {
  if (std::getenv("TESSERLACE_LONG_RUNS")) return counts;
  const int k = int(counts.size());
  return {counts.begin()[(n + n / k) % k]};
}

// Whether a thread sweep renders its `n`-th combination of settings. Under
// the sanitizers, which look for races and bad accesses rather than for the
// bytes, one in three, so that every draw mode still meets the banded render
// on several threads (the whole sweep: the long runs, or the release build).
inline bool SweptHere(int n) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  return std::getenv("TESSERLACE_LONG_RUNS") || n % 3 == 0;
#else
  (void)n;
  return true;
#endif
}


}  // namespace ref

#endif
