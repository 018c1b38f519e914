// render_view: renders a scene text file to a PNG so each draw mode can be looked at.
//
//   render_view scene.txt out.png
//
// The scene file holds one record a line; '#' starts a comment. Numbers are
// read in the "C" locale. Lines:
//   size W H                      image size (default 256 256)
//   background R G B A            0..255 (default a grey checkerboard)
//   mode N                        draw mode (0 rough lines, 1 lines, 2 wire, 3 flat,
//                                 6 Phong2, 8 Phong2 patch, 9 Bezier patch,
//                                 10 silhouette; default 6)
//   quality Q                     0 preview, 1 final (default 1)
//   deep D                        1 renders in 16-bit samples (default 0)
//   offset X Y                    scene offset (default W/2 H/2)
//   material dr dg db sr sg sb shininess shine selfillum transparency
//   bump STRENGTH                 a generated 64 x 64 bump pattern on material 0
//   glass refraction displacement aberration
//   light x y z r g b multiplier  (up to 8)
//   vertex x y z nx ny nz [u v]   (indices count from 0 in file order)
//   tri a b c [material]
//   dome cx cy radius n z         a faceted dome of n x n quads with outward normals

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "tools/png_write/PngWrite.h"

namespace {

struct SceneFile {
  int w = 256, h = 256, mode = 6, quality = 1, deep = 0, offX = -1, offY = -1;
  int bg[4] = {-1, -1, -1, -1};
  std::vector<__Point3ds> points;
  std::vector<__Triangle3ds> tris;
  material3ds material{};
  GlassProp glass{};
  std::vector<light3ds> lights;
  float bump = 0;
};

__Point3ds Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, bool uv) {
  __Point3ds p{};
  p.x = x, p.y = y, p.z = z, p.hasNormal = 1, p.nx = nx, p.ny = ny, p.nz = nz;
  p.hasUV = uv ? 1 : 0, p.u = u, p.v = v;
  return p;
}

void AddTri(SceneFile& s, int a, int b, int c, int material) {
  const __Point3ds &p0 = s.points[size_t(a)], &p1 = s.points[size_t(b)], &p2 = s.points[size_t(c)];
  const float F = (p2.x - p1.x) * (p0.y - p1.y) - (p2.y - p1.y) * (p0.x - p1.x);
  if (F < 0) std::swap(b, c);  // keep every triangle facing the viewer
  s.tris.push_back({a, b, c, 0, uint16_t(material)});
}

void AddDome(SceneFile& s, float cx, float cy, float r, int n, float z0) {
  n = std::max(1, std::min(n, 400));
  const int base = int(s.points.size());
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = -r + 2 * r * i / n, y = -r + 2 * r * j / n;
      const float d2 = std::min(1.0f, (x * x + y * y) / (r * r));
      const float z = std::sqrt(1 - d2);
      s.points.push_back(Vertex(cx + x, cy + y, z0 + r * z, x / r, y / r, std::max(z, 0.05f), float(i) / n,
                                float(j) / n, true));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float qx = -r + 2 * r * (i + 0.5f) / n, qy = -r + 2 * r * (j + 0.5f) / n;
      if (qx * qx + qy * qy > r * r) continue;  // a round dome
      const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      AddTri(s, a, b, c, 0);
      AddTri(s, a, c, d, 0);
    }
}

bool Load(const char* path, SceneFile& s) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    std::string key;
    if (!(ls >> key)) continue;
    bool ok = true;
    if (key == "size") {
      ok = bool(ls >> s.w >> s.h) && s.w > 0 && s.h > 0 && s.w <= 8192 && s.h <= 8192;
    } else if (key == "background") {
      ok = bool(ls >> s.bg[0] >> s.bg[1] >> s.bg[2] >> s.bg[3]);
    } else if (key == "mode") {
      ok = bool(ls >> s.mode);
    } else if (key == "quality") {
      ok = bool(ls >> s.quality);
    } else if (key == "deep") {
      ok = bool(ls >> s.deep);
    } else if (key == "offset") {
      ok = bool(ls >> s.offX >> s.offY);
    } else if (key == "material") {
      material3ds& m = s.material;
      ok = bool(ls >> m.diffuse[0] >> m.diffuse[1] >> m.diffuse[2] >> m.specular[0] >> m.specular[1] >>
                m.specular[2] >> m.shininess >> m.shineStrength >> m.selfIllum >> m.transparency);
    } else if (key == "bump") {
      ok = bool(ls >> s.bump);
    } else if (key == "glass") {
      s.glass.enabled = 1;
      ok = bool(ls >> s.glass.refraction >> s.glass.displacement >> s.glass.aberration);
    } else if (key == "light") {
      light3ds l{};
      ok = bool(ls >> l.x >> l.y >> l.z >> l.r >> l.g >> l.b >> l.multiplier) && s.lights.size() < 8;
      if (ok) s.lights.push_back(l);
    } else if (key == "vertex") {
      float v[8] = {};
      ok = bool(ls >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]);
      const bool uv = bool(ls >> v[6] >> v[7]);
      if (ok) s.points.push_back(Vertex(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], uv));
    } else if (key == "tri") {
      int a, b, c, m = 0;
      ok = bool(ls >> a >> b >> c);
      ls >> m;
      const int n = int(s.points.size());
      ok = ok && a >= 0 && b >= 0 && c >= 0 && a < n && b < n && c < n && m >= 0 && m < 65536;
      if (ok) AddTri(s, a, b, c, m);
    } else if (key == "dome") {
      float cx, cy, r, z;
      int n;
      ok = bool(ls >> cx >> cy >> r >> n >> z) && r > 0 && r < 1e5f;
      if (ok) AddDome(s, cx, cy, r, n, z);
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << path << ":" << lineNo << ": cannot read \"" << line << "\"\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc != 3) {
    std::cerr << "usage: render_view scene.txt out.png\n";
    return 2;
  }
  SceneFile s;
  if (!Load(argv[1], s)) return 1;
  if (s.lights.empty()) s.lights.push_back({"LightOne", 1000, -1000, 1500, 1, 1, 1, 1});
  const size_t n = size_t(s.w) * s.h * 4;
  std::vector<uint8_t> src8(n);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const int check = ((x / 16 + y / 16) % 2) ? 200 : 150;
      for (int c = 0; c < 4; ++c) src8[(size_t(y) * s.w + x) * 4 + c] = uint8_t(s.bg[0] < 0 ? (c == 3 ? 255 : check) : s.bg[c]);
    }
  std::vector<uint8_t> bump(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 4; ++c)
        bump[(size_t(y) * 64 + x) * 4 + c] = uint8_t(128 + 100 * std::sin(x * 0.4) * std::cos(y * 0.3));
  __Texture textures[4] = {};
  if (s.bump != 0) {
    textures[kTexBump] = {1, 64, 64, bump.data(), 0};
    s.material.maps[kMapBump].strength = s.bump;
    s.material.maps[kMapBump].uScale = s.material.maps[kMapBump].vScale = 1;
  }
  __SetDrawMode(uint8_t(s.mode));
  __SetQuality(uint8_t(s.quality));
  __SetDeep(uint8_t(s.deep ? 1 : 0));
  __SetUseMultyRefract(0);
  // 16-bit renders get 16-bit images; the PNG is written at 8 bits either way.
  const size_t bps = s.deep ? 2 : 1;
  std::vector<uint8_t> src(n * bps);
  for (size_t i = 0; i < n; ++i) {
    if (s.deep) {
      const uint16_t v = uint16_t((src8[i] * 32768u + 128u) / 255u);
      src[2 * i] = uint8_t(v), src[2 * i + 1] = uint8_t(v >> 8);  // little-endian host
    } else {
      src[i] = src8[i];
    }
  }
  std::vector<uint8_t> dst = src;
  const int offX = s.offX < 0 ? s.w / 2 : s.offX, offY = s.offY < 0 ? s.h / 2 : s.offY;
  if (!__RasterScene(dst.data(), src.data(), s.w, s.h, 4 * s.w, int(s.points.size()), int(s.tris.size()),
                     s.tris.data(), s.points.data(), offX, offY, 1, &s.material, textures, int(s.lights.size()),
                     s.lights.data(), &s.glass)) {
    std::cerr << "render failed (out of memory)\n";
    return 1;
  }
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = s.deep ? uint8_t(((dst[2 * i] | (dst[2 * i + 1] << 8)) * 255u + 16384u) >> 15) : dst[i];
  if (!WritePng(argv[2], out.data(), s.w, s.h, true)) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
