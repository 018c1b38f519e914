// The built-in per-pixel shader.
#ifndef TESSERLACE_RENDER_SHADER_H
#define TESSERLACE_RENDER_SHADER_H

#include <cstdint>

#include "render/Scene.h"

// Colour (red, green, blue in 0..MAXVAL) and opacity (returned, 0..1) of one
// covered pixel: material, maps, glass refraction and point lights. Writes no
// pixel. (x, y) is the scene position, z the depth; (a, b, c, d) the
// triangle's plane in image coordinates.
float RenderOnePixelRel(float offX, float offY, uint8_t* layer, uint8_t* source, float x, float y, float z,
                        __Triangle3ds* triangle, material3ds* materials, int materialCount, float& red, float& green,
                        float& blue, __Point* normal, uint8_t hasUV, float u, float v, __Texture* textures,
                        int lightCount, light3ds* lights, __PrevInfo* previous, GlassProp* glass, float a, float b,
                        float c, float d);

// What the pixels of one triangle share in RenderOnePixelRel's arguments.
struct ShadeCommon {
  float offX, offY;
  uint8_t* layer;
  uint8_t* source;
  __Triangle3ds* triangle;
  material3ds* materials;
  int materialCount;
  uint8_t hasUV;
  __Texture* textures;
  int lightCount;
  light3ds* lights;
  GlassProp* glass;
  float a, b, c, d;
};

// Pixels RenderPixelsRel shades at once.
constexpr int kShadeLanes = 4;

// The own arguments of up to kShadeLanes pixels, field by field (lane i is
// pixel i): scene position, depth, normal, texture coordinates and, where
// hasPrevious, the previous-pixel record (its fields prev*).
struct ShadeQueue {
  float x[kShadeLanes], y[kShadeLanes], z[kShadeLanes];
  float nx[kShadeLanes], ny[kShadeLanes], nz[kShadeLanes];
  float u[kShadeLanes], v[kShadeLanes];
  bool hasPrevious[kShadeLanes];
  uint8_t prevValid[kShadeLanes];
  float prevX[kShadeLanes], prevY[kShadeLanes], prevU[kShadeLanes], prevV[kShadeLanes];
  float prevNx[kShadeLanes], prevNy[kShadeLanes], prevNz[kShadeLanes];

  // Lane i takes a pixel; previous may be null.
  void Set(int i, float px, float py, float pz, const __Point& n, float pu, float pv, const __PrevInfo* previous) {
    x[i] = px, y[i] = py, z[i] = pz, nx[i] = n.x, ny[i] = n.y, nz[i] = n.z, u[i] = pu, v[i] = pv;
    const __PrevInfo p = previous ? *previous : __PrevInfo{};
    hasPrevious[i] = previous != nullptr, prevValid[i] = p.valid;
    prevX[i] = p.x, prevY[i] = p.y, prevU[i] = p.u, prevV[i] = p.v;
    prevNx[i] = p.normal.x, prevNy[i] = p.normal.y, prevNz[i] = p.normal.z;
  }
  // Whether lane i has a previous pixel to take a footprint from.
  bool ValidPrevious(int i) const { return hasPrevious[i] && prevValid[i]; }
  __PrevInfo Previous(int i) const {
    __PrevInfo p{};
    p.normal = {prevNx[i], prevNy[i], prevNz[i]};
    p.valid = prevValid[i];
    p.x = prevX[i], p.y = prevY[i], p.u = prevU[i], p.v = prevV[i];
    return p;
  }
};

// RenderOnePixelRel for count (1..kShadeLanes) pixels of one triangle: colour
// rgb[i] and opacity[i] of pixel i, the same values as one call a pixel
// gives; the work shared by the pixels done once, and their arithmetic lane
// by lane.
void RenderPixelsRel(const ShadeCommon& common, int count, const ShadeQueue& pixels, float (*rgb)[3], float* opacity);

// The code RenderPixelsRel may use at widest, for tests that compare them
// (the values are the same): the widest lanes the processor runs (AVX-512
// on x86), the AVX2 lanes (the plain lanes off x86), or one call a pixel.
enum class ShadePath { kWidest, kAvx2, kOneByOne };
void LimitShadePath(ShadePath widest);

// Whether RenderOnePixelRel gives every pixel of the triangle's material
// opacity 0 (wholly transparent, and no opacity map to raise it), so that
// nothing it shades is ever seen.
bool ShadesWhollyTransparent(const __Triangle3ds* triangle, const material3ds* materials, int materialCount,
                             const __Texture* textures, bool hasUV);

// Whether RenderOnePixelRel gives every pixel of the triangle's material that
// lies on the image opacity exactly 1, when glass reads the plain source and
// the scene's offsets are whole numbers (a pixel's glass footprint then
// never loses points off the image): no transparency, and no opacity map.
bool ShadesWhollyOpaque(const __Triangle3ds* triangle, const material3ds* materials, int materialCount,
                        const __Texture* textures, bool hasUV);

// Works out each glass record's channel displacements once for a render
// (and forgets them); without them every pixel works them out, with the same result.
void PrepareGlassSpreads(const GlassProp* glass, int materialCount);
void ReleaseGlassSpreads();
// The rows a glass record's samples reach from their pixel for a unit
// normal (and its footprint's from the previous pixel), with rows to spare
// for the samples' neighbours; -1 where that is not finite.
int GlassRowsReach(const GlassProp& gp);

// The material used for a material index out of range.
constexpr float kDefaultDiffuse = 0.5f;
constexpr float kDefaultSpecular = 1.0f;
constexpr float kDefaultExponent = 150.0f;
constexpr float kDefaultShine = 10.0f;

// Highlights beyond this saturate every channel anyway; the cap keeps the
// products finite for extreme shininess and light multipliers.
constexpr float kMaxHighlight = 1.0e6f;

#endif
