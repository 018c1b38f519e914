// Prints one digest line per reference scene: seeded random scenes in every
// draw mode, quality, depth and glass setting. Two builds that print the same
// lines render the same bytes; speed work is checked this way before it lands.
// Usage: render_digest [threads]   (sets TESSERLACE_THREADS when given)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "render/Renderer.h"

namespace {

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

__Point3ds Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  __Point3ds p{};
  p.x = x, p.y = y, p.z = z, p.hasUV = 1, p.u = u, p.v = v, p.hasNormal = 1, p.nx = nx, p.ny = ny, p.nz = nz;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) setenv("TESSERLACE_THREADS", argv[1], 1);
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<float> unit(-1, 1), one(0, 1);
  std::uniform_int_distribution<int> coin(0, 1), small(0, 7);
  std::vector<uint8_t> map(13 * 11 * 4);
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i * 131) ^ (i >> 3));
  const uint8_t modes[] = {0, 1, 2, 3, 6, 8, 9, 10};
  int scene = 0;
  for (uint8_t mode : modes)
    for (int quality = 0; quality < 2; ++quality)
      for (int deep = 0; deep < 2; ++deep)
        for (int variant = 0; variant < 6; ++variant, ++scene) {
          __ResetRenderSettings();
          __SetDrawMode(mode);
          __SetQuality(uint8_t(quality));
          __SetDeep(uint8_t(deep));
          __SetUseMultyRefract(uint8_t(variant == 4 ? 1 : 0));
          __SetDrawBackFaces(uint8_t(variant == 5));
          __SetDubleSide(uint8_t(variant == 3));
          const int W = 90 + small(rng) * 9, H = 70 + small(rng) * 7;
          const int count = variant == 0 ? 3 : 40 + small(rng) * 30;
          std::vector<__Point3ds> points;
          std::vector<__Triangle3ds> tris;
          for (int t = 0; t < count; ++t) {
            const float r = variant == 0 ? 30 + 10 * one(rng) : 2 + 14 * one(rng);
            const float cx = unit(rng) * W * 0.6f, cy = unit(rng) * H * 0.6f, z = one(rng) * 60;
            const int base = int(points.size());
            for (int k = 0; k < 3; ++k) {
              const float a = 2.0944f * float(k) + 0.5f * unit(rng);
              const float tilt = 0.3f + 0.6f * one(rng);
              points.push_back(Vertex(cx + r * std::cos(a), cy + r * std::sin(a), z + 4 * unit(rng),
                                      tilt * std::cos(a), tilt * std::sin(a), variant == 3 ? unit(rng) : 0.8f,
                                      one(rng), one(rng) * 1.5f));
            }
            tris.push_back({base, base + 1, base + 2, 0, 0});
          }
          material3ds m{};
          m.diffuse[0] = 0.8f, m.diffuse[1] = 0.6f, m.diffuse[2] = 0.5f;
          m.specular[0] = m.specular[1] = m.specular[2] = 1;
          m.shininess = 0.4f, m.shineStrength = 0.8f, m.selfIllum = 0.2f;
          m.transparency = variant == 2 ? -0.3f : 0;
          for (size_t slot : {kMapTexture, kMapOpacity, kMapBump, kMapReflection}) {
            m.maps[slot].strength = slot == kMapBump ? 0.06f : 0.4f;
            m.maps[slot].uScale = m.maps[slot].vScale = 1;
          }
          __Texture textures[4] = {};
          textures[kTexBump] = {1, 13, 11, map.data(), 0};
          if (variant == 1) textures[kTexTexture] = {1, 13, 11, map.data(), 0};
          if (variant == 2) textures[kTexOpacity] = textures[kTexReflection] = {1, 13, 11, map.data(), 0};
          GlassProp glass{uint8_t(variant >= 3 ? 1 : 0), 1.5f, 8, 20};
          light3ds lights[2] = {{"LightOne", 1500, -1000, 1200, 1, 1, 1, 0.9f}, {"Light#2", -1500, 1000, -800, 1, 1, 1, 0.9f}};
          const size_t bpp = deep ? 8 : 4;
          std::vector<uint8_t> src(size_t(W) * H * bpp);
          const int maxval = deep ? 32768 : 255;
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
              for (int c = 0; c < 4; ++c) {
                const int v = c == 3 ? ((x + y) % 7 ? maxval : 0) : (x * 37 + y * 11 + c * 5) * maxval / 255 % (maxval + 1);
                const size_t i = (size_t(y) * W + x) * 4 + size_t(c);
                if (deep)
                  src[2 * i] = uint8_t(v), src[2 * i + 1] = uint8_t(v >> 8);
                else
                  src[i] = uint8_t(v);
              }
          std::vector<uint8_t> dst = src;
          const bool ok = __RasterScene(dst.data(), src.data(), W, H, 4 * W, int(points.size()), int(tris.size()),
                                        tris.data(), points.data(), W / 2, H / 2, 1, &m, textures, 2, lights, &glass);
          std::printf("%3d mode %2d q%d d%d v%d %s %016llx\n", scene, mode, quality, deep, variant, ok ? "ok" : "fail",
                      static_cast<unsigned long long>(Fnv(dst)));
        }
  return 0;
}
