// Texture, bump, reflection and glass-background sampling for the shader.
#ifndef TESSERLACE_RENDER_SAMPLING_H
#define TESSERLACE_RENDER_SAMPLING_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Scene.h"
#include "render/Settings.h"

// Map (u, v) to texel coordinates fu in [0, W), fv in [0, H) (repeating).
void MapTexCoords(const bitmap3ds* map, int width, int height, float u, float v, float& fu, float& fv);

// True when the texture slot can be sampled (present, pixels, sane size).
bool TextureUsable(const __Texture* texture);

// Texture or opacity map colour at (u, v), channels 0..1; strength goes out
// clamped to 0..1 times the texel's alpha; ok goes out 0 for an absent map.
void CaltTextPixel(float& red, float& green, float& blue, const bitmap3ds* map, const __Texture* texture,
                   float& strength, uint8_t& ok, float u, float v, const __PrevInfo* previous);

// Perturbs nx, ny from the bump map's slopes; strength goes out divided by 10.
void CaltTextPixelBUMP(float& nx, float& ny, float& nz, const bitmap3ds* map, const __Texture* texture,
                       float& strength, uint8_t& ok, float u, float v, const __PrevInfo* previous);

// CaltTextPixelBUMP for count (1..4) pixels of one material at (u[i], v[i]),
// with a valid previous pixel at (pu[i], pv[i]) where previous[i]: the same
// normals as one call each, the map's coordinates worked four at a time.
void BumpPixels(int count, float* nx, float* ny, const bitmap3ds* map, const __Texture* texture, float strength,
                const float* u, const float* v, const uint8_t* previous, const float* pu, const float* pv);

// Makes (and releases) the per-texel sums the bump footprints of one render
// read, for every material's bump map; without them the maps are read
// texel by texel, with the same result.
void PrepareBumpSums(const __Texture* textures, int materialCount);
void ReleaseBumpSums();

// Reflection map colour for scene position (x, y, z) and unit normal.
void CaltTextPixelRefl(float& red, float& green, float& blue, const bitmap3ds* map, const __Texture* texture,
                       float& strength, uint8_t& ok, float x, float y, float z, float nx, float ny, float nz);

// Glass-background sampling reads the glass layers only in a render that has
// them, and then either for multiple refraction in the pass that owns the
// glass or in the front pass after a back pass; otherwise the source alone.
inline bool OwnGlassPass() { return _DrawBackFaces == 0 || _DrawBackFaces1 == 1; }
inline bool BackGlassFromSource() { return !byteGLASS || (OwnGlassPass() && _UseMultyRefract == 0); }
// Whether CalcBackGlass reads its depth argument in the current pass; when it
// does not, callers may skip computing the depth (a division per sample).
inline bool BackGlassUsesDepth() { return byteGLASS && OwnGlassPass() && _UseMultyRefract != 0; }

// The glass-layer cases of CalcBackGlass.
float BackGlassFromLayers(float depth, const uint8_t* source, uint8_t* result, size_t p, int channel,
                          float tolerance);

// One background sample (0..MAXVAL) of channel 0..2 at the pixel whose first
// sample is at index p. layer and flag are not read. (Inline: glass calls it
// up to 75 times a pixel, nearly always for the plain source sample.)
inline float CalcBackGlass(float depth, uint8_t*, const uint8_t* source, uint8_t* result, size_t p, int channel,
                           uint8_t&, float tolerance) {
  if (BackGlassFromSource()) return static_cast<float>(_GetByte(source, p + static_cast<size_t>(channel)));
  return BackGlassFromLayers(depth, source, result, p, channel, tolerance);
}

constexpr float kGlassTolerance = 30.0f;

// Source rows a glass pixel reads above its own band. Where the caller
// gives up the source behind the bands (RowHooks), a pixel is promised
// rows from gSourceReach above its band; glass that would read farther
// (bump can tilt a normal well past the unit one the promise is made for)
// first has the caller make the source whole again, once a render.
extern int gSourceReach;  // 0: no promise made
// Rows a sample's reads lie from its point's: the cells of a four-point
// sample or of a grid, truncated, with rows to spare for rounding.
constexpr int kSampleRows = 4;
// Readies the promise for a render (0: none) and the call that ends it.
void PromiseSourceReach(int rows, void (*whole)(void*), void* context);
// Ends the promise: the caller's source is whole from then on.
void SourceFarAbove();
// A glass pixel reads no row above `lowest` (its topmost sample point, the
// footprints' included), but for its cells: keeps the promise or ends it
// first.
inline void GuardSourceRows(float lowest) {
  if (gSourceReach > 0 && !(lowest >= float(DrawTop() - gSourceReach + kSampleRows))) SourceFarAbove();
}
// The lowest of n sample rows, or minus infinity where one is not a number.
inline float LowestRow(const float* rows, int n) {
  float lowest = rows[0];
  for (int i = 0; i < n; ++i) lowest = rows[i] == rows[i] ? (rows[i] < lowest ? rows[i] : lowest) : -HUGE_VALF;
  return lowest;
}

// Refracted value (0..1) of one channel at sample point (sx, sy), plus base.
// Inline: glass samples three channels a pixel, and the call costs as much
// as the sample.
__attribute__((always_inline)) inline float CalcBicubicPixelAlp(float depth, float sx, float sy, int channel,
                                                                int width, int height, uint8_t* layer,
                                                                const uint8_t* source, float base, float a, float b,
                                                                float c, float d, float& opacity, float fallbackX,
                                                                float fallbackY) {
  int ix = tsl::TruncI(sx), iy = tsl::TruncI(sy);
  if (ix < 0 || ix > width - 1) ix = tsl::TruncI(fallbackX);
  if (iy < 0 || iy > height - 1) iy = tsl::TruncI(fallbackY);
  if (ix < 0 || ix > width - 1 || iy < 0 || iy > height - 1) {
    opacity = 0;
    return 0;
  }
  uint8_t flag = 0;
  const bool plain = BackGlassFromSource(), deep = _Deep == 1;  // the plain source: read it directly
  auto at = [&](int px, int py, float z) {
    const size_t p = SampleIndex(px, py);
    if (plain) {
      const size_t i = p + static_cast<size_t>(channel);
      return static_cast<float>(deep ? GetSample<uint16_t>(source, i) : GetSample<uint8_t>(source, i));
    }
    return CalcBackGlass(z, layer, source, byteRESULT, p, channel, flag, kGlassTolerance);
  };
  const float M = static_cast<float>(MAXVAL);
  if (_Quality == 0) return tsl::ClampF(at(ix, iy, depth) / M + base, 0.0f, 1.0f);
  const float fx = std::fabs(sx - ix), fy = std::fabs(sy - iy);
  float w00 = (1 - fx) + (1 - fy), w11 = fx + fy, w01 = fy + (1 - fx), w10 = fx + (1 - fy);
  w00 *= w00, w11 *= w11, w01 *= w01, w10 *= w10;
  float sum = w00 + w11 + w01 + w10;
  if (sum == 0 || !std::isfinite(sum)) sum = 1;
  const float norm = M * sum;
  const int ix1 = std::min(ix + 1, width - 1), iy1 = std::min(iy + 1, height - 1);
  float d11 = depth, d01 = depth, d10 = depth;
  if (std::fabs(c) > 0.01f && BackGlassUsesDepth()) {
    d11 = -((sx + 1) * a + (sy + 1) * b + d) / c;
    d01 = -(sx * a + (sy + 1) * b + d) / c;
    d10 = -((sx + 1) * a + sy * b + d) / c;
  }
  // One packed division (each lane rounds as the single one does), built in
  // registers: an array through memory stalls its load.
  const tsl::F4 q = tsl::F4{w00, w11, w01, w10} / norm;
  const float v =
      at(ix, iy, depth) * q[0] + at(ix1, iy1, d11) * q[1] + at(ix, iy1, d01) * q[2] + at(ix1, iy, d10) * q[3];
  return tsl::ClampF(v + base, 0.0f, 1.0f);
}

namespace bicubic_detail {
// The four cells' weights q[0..3] (cell, diagonal, below, right) of points s
// in cells cell, a lane each, for samples up to M.
inline void PointWeights(tsl::F4 sx, tsl::F4 sy, tsl::F4 cellX, tsl::F4 cellY, float M, tsl::F4 q[4]) {
  using tsl::F4;
  using tsl::I4;
  const I4 noSign = I4{} + 0x7fffffff;
  const F4 fx = reinterpret_cast<F4>(reinterpret_cast<I4>(sx - cellX) & noSign);
  const F4 fy = reinterpret_cast<F4>(reinterpret_cast<I4>(sy - cellY) & noSign);
  F4 w00 = (1 - fx) + (1 - fy), w11 = fx + fy, w01 = fy + (1 - fx), w10 = fx + (1 - fy);
  w00 *= w00, w11 *= w11, w01 *= w01, w10 *= w10;
  F4 sum = w00 + w11 + w01 + w10;
  const I4 bad = (sum == 0) | (sum - sum != 0);  // zero, infinite or NaN
  sum = bad ? F4{} + 1 : sum;
  const F4 norm = M * sum;
  q[0] = w00 / norm, q[1] = w11 / norm, q[2] = w01 / norm, q[3] = w10 / norm;
}

// The three channels of CalcBicubicPixelAlp over the plain source at quality
// 1, one channel a lane (the fourth repeats the first): each lane does the
// single channel's operations in its order, so the values are the same.
template <typename S>
inline void ThreeChannels(const int ix[3], const int iy[3], const float sx[3], const float sy[3], int width,
                          int height, const uint8_t* source, const float base[3], float out[3]) {
  using tsl::F4;
  using tsl::I4;
  const F4 fix = {float(ix[0]), float(ix[1]), float(ix[2]), float(ix[0])};
  const F4 fiy = {float(iy[0]), float(iy[1]), float(iy[2]), float(iy[0])};
  F4 q[4];
  PointWeights(F4{sx[0], sx[1], sx[2], sx[0]}, F4{sy[0], sy[1], sy[2], sy[0]}, fix, fiy, static_cast<float>(MAXVAL), q);
  const F4 q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  F4 s00, s11, s01, s10;
  for (int ch = 0; ch < 3; ++ch) {
    const int ix1 = std::min(ix[ch] + 1, width - 1), iy1 = std::min(iy[ch] + 1, height - 1);
    const size_t c = static_cast<size_t>(ch);
    s00[ch] = static_cast<float>(GetSample<S>(source, SampleIndex(ix[ch], iy[ch]) + c));
    s11[ch] = static_cast<float>(GetSample<S>(source, SampleIndex(ix1, iy1) + c));
    s01[ch] = static_cast<float>(GetSample<S>(source, SampleIndex(ix[ch], iy1) + c));
    s10[ch] = static_cast<float>(GetSample<S>(source, SampleIndex(ix1, iy[ch]) + c));
  }
  s00[3] = s00[0], s11[3] = s11[0], s01[3] = s01[0], s10[3] = s10[0];
  const F4 v = s00 * q0 + s11 * q1 + s01 * q2 + s10 * q3;
  for (int ch = 0; ch < 3; ++ch) out[ch] = tsl::ClampF(v[ch] + base[ch], 0.0f, 1.0f);
}
}  // namespace bicubic_detail

// CalcBicubicPixelAlp for channels 0, 1 and 2 at (sx[ch], sy[ch]) with the
// bases base[ch], when it reads the plain source at quality 1 and every
// channel's cell (after the fallback) lies on the image: then out gets the
// three values and the result is true. Otherwise nothing is written and the
// channels go one by one.
inline bool CalcBicubicThreeChannels(const float sx[3], const float sy[3], int width, int height,
                                     const uint8_t* source, const float base[3], float fallbackX, float fallbackY,
                                     float out[3]) {
  if (_Quality != 1 || !BackGlassFromSource()) return false;
  int ix[3], iy[3];
  for (int ch = 0; ch < 3; ++ch) {
    ix[ch] = tsl::TruncI(sx[ch]), iy[ch] = tsl::TruncI(sy[ch]);
    if (ix[ch] < 0 || ix[ch] > width - 1) ix[ch] = tsl::TruncI(fallbackX);
    if (iy[ch] < 0 || iy[ch] > height - 1) iy[ch] = tsl::TruncI(fallbackY);
    if (ix[ch] < 0 || ix[ch] > width - 1 || iy[ch] < 0 || iy[ch] > height - 1) return false;
  }
  if (_Deep == 1)
    bicubic_detail::ThreeChannels<uint16_t>(ix, iy, sx, sy, width, height, source, base, out);
  else
    bicubic_detail::ThreeChannels<uint8_t>(ix, iy, sx, sy, width, height, source, base, out);
  return true;
}

#endif
