#include "render/Shader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Sampling.h"
#include "render/Settings.h"

using tsl::ClampF;
using tsl::TruncI;

namespace {

struct Rgb {
  float r, g, b;
};

// Normalises in double so that huge components cannot overflow; a zero or
// non-finite length leaves a zero vector.
inline void Normalize(float& x, float& y, float& z) {
  const double l = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (!(l > 0)) return;  // zero (or NaN) length: left as it is
  if (!std::isfinite(l)) {
    x = y = z = 0;
    return;
  }
  // x and y in one packed division, each lane rounding as the single one does;
  // built in registers (an array through memory stalls its load).
  const tsl::D2 xy = tsl::D2{double(x), double(y)} / l;
  x = static_cast<float>(xy[0]), y = static_cast<float>(xy[1]), z = static_cast<float>(z / l);
}

// Normalize for two vectors at once, one in each lane: each lane does the
// single one's operations, so the results are the same.
inline void NormalizeTwo(float v[2][3]) {
  using tsl::D2;
  const D2 x{double(v[0][0]), double(v[1][0])}, y{double(v[0][1]), double(v[1][1])}, z{double(v[0][2]), double(v[1][2])};
  const D2 squares = x * x + y * y + z * z;
#ifdef __SSE2__
  const D2 l = reinterpret_cast<D2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(squares)));
#else
  const D2 l{std::sqrt(squares[0]), std::sqrt(squares[1])};
#endif
  const D2 qx = x / l, qy = y / l, qz = z / l;
  for (int i = 0; i < 2; ++i) {
    if (!(l[i] > 0)) continue;  // zero (or NaN) length: left as it is
    if (!std::isfinite(l[i])) {
      v[i][0] = v[i][1] = v[i][2] = 0;
      continue;
    }
    v[i][0] = static_cast<float>(qx[i]), v[i][1] = static_cast<float>(qy[i]), v[i][2] = static_cast<float>(qz[i]);
  }
}

inline void Mix(Rgb& base, const Rgb& over, float s) {
  base.r = s * over.r + (1 - s) * base.r;
  base.g = s * over.g + (1 - s) * base.g;
  base.b = s * over.b + (1 - s) * base.b;
}

// The smallest float at or above v: a float p lies below v exactly when it
// lies below this one.
inline float FloatAtOrAbove(int v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < static_cast<double>(v)) f = std::nextafter(f, INFINITY);
  return f;
}

// The smallest float whose truncation is 0 or more.
constexpr float kTruncNonNegative = -0x1.fffffep-1f;

// The cells of the footprint points s + i * d / n along one axis: each point
// truncated when it lies in [from, below), else the fallback cell, which is
// what truncating and then testing the cell gives. Four lanes at a time
// (each lane rounds as the single operations do), the second four only for
// n = 5; the lanes from n on are never read.
inline void FootprintCells(float s, float d, int n, float from, float below, int fallback, int out[8]) {
  using tsl::F4;
  using tsl::I4;
  const float fn = static_cast<float>(n);
  for (int h = 0; h < n; h += 4) {
    const F4 at = s + tsl::LaneSteps(h) * d / fn;
    const I4 inside = (at >= from) & (at < below);
    const I4 cell = __builtin_convertvector(inside ? at : F4{}, I4);  // only lanes inside are converted
    const I4 r = inside ? cell : I4{} + fallback;
    std::memcpy(out + h, &r, sizeof r);
  }
}

// The sum of the samples of plane (one channel of the source) over the
// grid of columns cols (NX of them) and ny rows, every kStep-th int of cols
// and rows.
template <int NX, int kStep, typename S>
[[gnu::always_inline]] inline int32_t GridSum(const S* plane, const int* cols, const int* rows, int ny) {
  size_t at[NX];
  for (int i = 0; i < NX; ++i) at[i] = static_cast<size_t>(cols[i * kStep]) * 4;
  int32_t sum = 0;  // at most 25 samples: the float of the whole sum is the float sum
  for (int j = 0; j < ny; ++j) {
    const S* row = plane + SampleIndex(0, rows[j * kStep]);
    for (int i = 0; i < NX; ++i) sum += row[at[i]];
  }
  return sum;
}

template <int kStep, typename S>
[[gnu::always_inline]] inline float GridSumOf(const S* plane, const int* cols, int nx, const int* rows, int ny) {
  switch (ny == 0 ? 0 : nx) {
    case 1: return static_cast<float>(GridSum<1, kStep>(plane, cols, rows, ny));
    case 2: return static_cast<float>(GridSum<2, kStep>(plane, cols, rows, ny));
    case 3: return static_cast<float>(GridSum<3, kStep>(plane, cols, rows, ny));
    case 4: return static_cast<float>(GridSum<4, kStep>(plane, cols, rows, ny));
    case 5: return static_cast<float>(GridSum<5, kStep>(plane, cols, rows, ny));
    default: return 0;
  }
}

// Channel ch of the source over a footprint grid (nx, ny from 1 to 5, the
// cells every kStep-th int of cols and rows), skipping points off the image
// unless all are known to be inside; count goes out as the number of points read.
template <typename S, int kStep = 1>
[[gnu::always_inline]] inline float SourceGridSum(const uint8_t* source, const int* cols, int nx, const int* rows,
                                                 int ny, int ch, bool allInside, int& count) {
  const S* plane = reinterpret_cast<const S*>(source) + ch;
  if (!allInside) {
    int usableCols[5], usableRows[5];
    int n = 0, m = 0;
    for (int i = 0; i < nx; ++i)
      if (cols[i * kStep] >= 0 && cols[i * kStep] < Zwidth) usableCols[n++] = cols[i * kStep];
    for (int j = 0; j < ny; ++j)
      if (rows[j * kStep] >= 0 && rows[j * kStep] < Zheight) usableRows[m++] = rows[j * kStep];
    count = n * m;
    return GridSumOf<1>(plane, usableCols, n, usableRows, m);
  }
  count = nx * ny;
  return GridSumOf<kStep>(plane, cols, nx, rows, ny);
}

// The displacement of each channel: red's, then green's and blue's spread by the aberration.
struct GlassSpread {
  float D[3];
};
GlassSpread SpreadOf(const GlassProp& gp) {
  const float A = gp.aberration / 100.0f;
  const float F = A != 0 ? (1 - A) * (1 + A) : 1.0f;
  return {{gp.displacement, gp.displacement * F, gp.displacement * F * F}};
}

}  // namespace

int GlassRowsReach(const GlassProp& gp) {
  // E = -k N2 - (k (N2 - 1) + 1) over -1 <= N2 <= 1, times the largest
  // channel's displacement, times |N1| <= 1.
  const double k = gp.refraction;
  const double e = std::max(std::fabs(k + 1), std::fabs(3 * k - 1));
  const GlassSpread spread = SpreadOf(gp);
  double d = 0;
  for (float v : spread.D) d = std::max(d, std::fabs(double(v)));
  const double rows = std::ceil(d * e) + 2 * kSampleRows;
  return std::isfinite(rows) && rows < double(1 << 30) ? int(rows) : -1;
}

namespace {

// The spreads of the current render's glass records, made once per call
// (filled before its threads start, read-only while they run).
struct GlassSpreads {
  const GlassProp* glass = nullptr;
  std::vector<GlassSpread> spread;
  GlassSpread For(const GlassProp& gp) const {
    const std::less<const GlassProp*> before;  // a total order, also for a record from another array
    if (glass && !before(&gp, glass) && before(&gp, glass + spread.size()))
      return spread[static_cast<size_t>(&gp - glass)];
    return SpreadOf(gp);
  }
} glassSpreads;

// The previous pixel's normal as the glass footprint reads it: x and y of the
// unit normal (the raw ones for a zero or non-finite length).
struct PrevDirection {
  float x, y;
};
PrevDirection PreviousDirection(const __PrevInfo& previous) {
  float px = previous.normal.x, py = previous.normal.y, pz = previous.normal.z;
  const double len = std::sqrt(double(px) * px + double(py) * py + double(pz) * pz);
  if (len > 0 && std::isfinite(len)) px = float(px / len), py = float(py / len);
  return {px, py};
}

// Whether glass takes the footprint of the previous pixel.
inline bool GlassFootprint(bool validPrevious) { return _Quality == 1 && validPrevious && _DrawBackFaces != 1; }
inline bool GlassFootprint(const __PrevInfo* previous) { return GlassFootprint(previous && previous->valid); }

// Whether a glass footprint from the previous pixel is large enough to be
// read as a grid (red's, since the pixel to the left).
inline bool GlassGridFootprint(float dx0, float dy0) {
  return std::llabs(TruncI(dx0)) + std::llabs(TruncI(dy0)) > 2;
}

// FootprintCells of the three channels at once, channel ch's n[ch] cells
// from out + 5 * ch: the lanes (ch, i) of two eight-lane vectors, each lane
// with the single operations.
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
[[gnu::always_inline]] inline void ChannelFootprintCells(const float s[3], const float d[3], const int n[3], float from,
                                                         float below, int fallback, int32_t out[16]) {
  const float n0 = float(n[0]), n1 = float(n[1]), n2 = float(n[2]);
  const F8 at[2] = {
      F8{s[0], s[0], s[0], s[0], s[0], s[1], s[1], s[1]} +
          F8{0, 1, 2, 3, 4, 0, 1, 2} * F8{d[0], d[0], d[0], d[0], d[0], d[1], d[1], d[1]} /
              F8{n0, n0, n0, n0, n0, n1, n1, n1},
      F8{s[1], s[1], s[2], s[2], s[2], s[2], s[2], s[2]} +
          F8{3, 4, 0, 1, 2, 3, 4, 5} * F8{d[1], d[1], d[2], d[2], d[2], d[2], d[2], d[2]} /
              F8{n1, n1, n2, n2, n2, n2, n2, n2}};
  for (int h = 0; h < 2; ++h) {
    const I8 inside = (at[h] >= from) & (at[h] < below);
    const I8 cell = __builtin_convertvector(inside ? at[h] : F8{}, I8);  // only lanes inside are converted
    const I8 r = inside ? cell : I8{} + fallback;
    std::memcpy(out + 8 * h, &r, sizeof r);
  }
}

// A channel of the diffuse colour refracted through a glass grid of nx x ny
// points whose samples sum to sum (clamped, NaN to 0).
[[gnu::always_inline]] inline float GridMean(float diffuse, float sum, int nx, int ny) {
  return ClampF((diffuse - 0.5f) + sum / (float(MAXVAL) * nx * ny), 0.0f, 1.0f);
}

// GlassGridSampleT once the cells are known: channel ch's nxs[ch] columns
// from cols + chStride * ch and nys[ch] rows from rows + chStride * ch, each
// kStep ints apart; allInside when the pixel's own cell is on the image;
// plainSource is BackGlassFromSource(), which callers of many pixels ask once.
template <int kStep>
[[gnu::always_inline]] inline void GridFromCells(uint8_t* layer, uint8_t* source, float z, bool allInside,
                                                 const int32_t* colCells, const int32_t* rowCells, int chStride,
                                                 const int nxs[3], const int nys[3], float a, float b, float c, float d,
                                                 Rgb& diffuse, float& opacity, bool plainSource) {
  float out[3] = {diffuse.r, diffuse.g, diffuse.b};
  if (plainSource && allInside) {  // every point read: the share is whole
    const bool deep = _Deep == 1;
    for (int ch = 0; ch < 3; ++ch) {
      const int* cols = colCells + chStride * ch;
      const int* rows = rowCells + chStride * ch;
      const float sum =
          deep ? GridSumOf<kStep>(reinterpret_cast<const uint16_t*>(source) + ch, cols, nxs[ch], rows, nys[ch])
               : GridSumOf<kStep>(source + ch, cols, nxs[ch], rows, nys[ch]);
      out[ch] = GridMean(out[ch], sum, nxs[ch], nys[ch]);
    }
    diffuse = {out[0], out[1], out[2]};
    opacity = std::min(opacity, 1.0f);
    return;
  }
  const bool planeDepth = std::fabs(c) > 0.01f && BackGlassUsesDepth();
  float share = 0;
  uint8_t flag = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int nx = nxs[ch], ny = nys[ch];
    const int* cols = colCells + chStride * ch;
    const int* rows = rowCells + chStride * ch;
    float sum = 0;
    int count = 0;
    if (plainSource) {
      // The plain source (nearly always): no depth, no layers.
      sum = _Deep == 1 ? SourceGridSum<uint16_t, kStep>(source, cols, nx, rows, ny, ch, allInside, count)
                       : SourceGridSum<uint8_t, kStep>(source, cols, nx, rows, ny, ch, allInside, count);
    } else {
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          const int px_ = cols[i * kStep], py_ = rows[j * kStep];
          if (!InsideImage(px_, py_)) continue;
          const float depth = planeDepth ? -(a * px_ + b * py_ + d) / c : z;
          sum += CalcBackGlass(depth, layer, source, byteRESULT, SampleIndex(px_, py_), ch, flag, kGlassTolerance);
          ++count;
        }
    }
    out[ch] = GridMean(out[ch], sum, nx, ny);
    share += count == nx * ny ? 1.0f : float(count) / float(nx * ny);
  }
  diffuse = {out[0], out[1], out[2]};
  opacity = std::min(opacity, share / 3);
}

// min(5, |TruncI(d)| + 1), where a NaN truncates to far away too.
inline int GlassSteps(float d) { return std::fabs(d) < 4.0f ? static_cast<int>(std::fabs(d)) + 1 : 5; }

// Glass over a large footprint: each channel the mean of its grid of source
// points from (sx, sy) towards the previous pixel's (by dx, dy). kWide works
// the three channels' cells at once (for the lanes' instruction set).
template <bool kWide>
[[gnu::always_inline]] inline void GlassGridSampleT(uint8_t* layer, uint8_t* source, float z, float X, float Y,
                                                    const float sx[3], const float sy[3], const float dx[3],
                                                    const float dy[3], float a, float b, float c, float d,
                                                    Rgb& diffuse, float& opacity) {
  // A point off the image takes the pixel's own cell; when that is inside,
  // so is every cell of the grid.
  const int fx = TruncI(X), fy = TruncI(Y);
  const bool allInside = fx >= 0 && fx < Zwidth && fy >= 0 && fy < Zheight;
  const float colsBelow = FloatAtOrAbove(Zwidth), rowsBelow = FloatAtOrAbove(Zheight);
  int nxs[3], nys[3];
  for (int ch = 0; ch < 3; ++ch) nxs[ch] = GlassSteps(dx[ch]), nys[ch] = GlassSteps(dy[ch]);
  // The footprint grids, computed once per column and row: channel ch's
  // from 5 * ch (wide) or 8 * ch.
  int32_t colCells[24], rowCells[24];
  if (kWide) {
    ChannelFootprintCells(sx, dx, nxs, kTruncNonNegative, colsBelow, fx, colCells);
    ChannelFootprintCells(sy, dy, nys, 1.0f, rowsBelow, fy, rowCells);  // row 0 takes the fallback too
  } else {
    for (int ch = 0; ch < 3; ++ch) {
      FootprintCells(sx[ch], dx[ch], nxs[ch], kTruncNonNegative, colsBelow, fx, colCells + 8 * ch);
      FootprintCells(sy[ch], dy[ch], nys[ch], 1.0f, rowsBelow, fy, rowCells + 8 * ch);
    }
  }
  GridFromCells<1>(layer, source, z, allInside, colCells, rowCells, kWide ? 5 : 8, nxs, nys, a, b, c, d, diffuse,
                   opacity, BackGlassFromSource());
}

void GlassGridSample(uint8_t* layer, uint8_t* source, float z, float X, float Y, const float sx[3], const float sy[3],
                     const float dx[3], const float dy[3], float a, float b, float c, float d, Rgb& diffuse,
                     float& opacity) {
  GlassGridSampleT<false>(layer, source, z, X, Y, sx, sy, dx, dy, a, b, c, d, diffuse, opacity);
}

// Glass at one point a channel, (sx, sy), weighted over its four cells.
void GlassPointSample(uint8_t* layer, uint8_t* source, float z, float X, float Y, const float sx[3], const float sy[3],
                      float a, float b, float c, float d, Rgb& diffuse, float& opacity) {
  const int width = Zwidth, height = Zheight;
  const float base[3] = {diffuse.r - 0.5f, diffuse.g - 0.5f, diffuse.b - 0.5f};
  float three[3];
  if (CalcBicubicThreeChannels(sx, sy, width, height, source, base, X, Y, three)) {
    diffuse = {three[0], three[1], three[2]};
    return;
  }
  diffuse.r = CalcBicubicPixelAlp(z, sx[0], sy[0], 0, width, height, layer, source, diffuse.r - 0.5f, a, b, c, d,
                                  opacity, X, Y);
  diffuse.g = CalcBicubicPixelAlp(z, sx[1], sy[1], 1, width, height, layer, source, diffuse.g - 0.5f, a, b, c, d,
                                  opacity, X, Y);
  diffuse.b = CalcBicubicPixelAlp(z, sx[2], sy[2], 2, width, height, layer, source, diffuse.b - 0.5f, a, b, c, d,
                                  opacity, X, Y);
}

// Glass: replaces the diffuse colour by refracted background (offset around 0.5).
void ApplyGlass(const GlassProp& gp, float offX, float offY, uint8_t* layer, uint8_t* source, float x, float y,
                float z, const float N[3], const __PrevInfo* previous, const PrevDirection& prevDir, float a, float b,
                float c, float d, Rgb& diffuse, float& opacity) {
  const GlassSpread spread = glassSpreads.For(gp);
  const float* D = spread.D;
  const float k = gp.refraction;
  const float E = -k * N[2] - (k * (N[2] - 1) + 1);
  const float X = x + offX, Y = y + offY;
  float sx[3], sy[3];
  for (int ch = 0; ch < 3; ++ch) sx[ch] = X + D[ch] * E * N[0], sy[ch] = Y + D[ch] * E * N[1];

  if (GlassFootprint(previous)) {
    const float px = prevDir.x, py = prevDir.y;
    const float prevX = previous->x + offX, prevY = previous->y + offY;
    float dx[3], dy[3];
    for (int ch = 0; ch < 3; ++ch) {
      dx[ch] = (prevX + D[ch] * E * px) - sx[ch];
      dy[ch] = (prevY + D[ch] * E * py) - sy[ch];
    }
    if (gSourceReach > 0) {
      const float rows[6] = {sy[0], sy[1], sy[2], sy[0] + dy[0], sy[1] + dy[1], sy[2] + dy[2]};
      GuardSourceRows(LowestRow(rows, 6));
    }
    if (GlassGridFootprint(dx[0], dy[0])) {
      GlassGridSample(layer, source, z, X, Y, sx, sy, dx, dy, a, b, c, d, diffuse, opacity);
      return;
    }
  } else if (gSourceReach > 0) {
    GuardSourceRows(LowestRow(sy, 3));
  }
  GlassPointSample(layer, source, z, X, Y, sx, sy, a, b, c, d, diffuse, opacity);
}

// base^exponent; whole exponents (the usual shininess values) by squaring,
// which is several times faster than pow and agrees with it to rounding.
inline double HighlightPow(double base, float exponent) {
  if (exponent >= 0 && exponent <= 65536 && exponent == std::floor(exponent)) {
    unsigned e = static_cast<unsigned>(exponent);
    double r = 1, b = base;
    while (e) {
      if (e & 1) r *= b;
      b *= b;
      e >>= 1;
    }
    return r;
  }
  return std::pow(base, static_cast<double>(exponent));
}

}  // namespace

void PrepareGlassSpreads(const GlassProp* glass, int materialCount) {
  ReleaseGlassSpreads();
  if (!glass || materialCount <= 0) return;
  try {
    glassSpreads.spread.reserve(static_cast<size_t>(materialCount));
    for (int i = 0; i < materialCount; ++i) glassSpreads.spread.push_back(SpreadOf(glass[i]));
    glassSpreads.glass = glass;
  } catch (const std::bad_alloc&) {
    ReleaseGlassSpreads();  // each pixel works its spread out
  }
}

void ReleaseGlassSpreads() {
  glassSpreads.glass = nullptr;
  glassSpreads.spread.clear();
}

namespace {
// The opacity RenderOnePixelRel gives a pixel of the triangle before any map
// or glass (its material's; 1 without one), and whether an opacity map may
// change it.
struct BaseOpacity {
  float value;
  bool mapped;
};
BaseOpacity BaseOpacityOf(const __Triangle3ds* triangle, const material3ds* materials, int materialCount,
                          const __Texture* textures, bool hasUV) {
  const size_t mi = triangle ? triangle->material : 0;
  if (!materials || materialCount < 1 || mi >= static_cast<size_t>(materialCount)) return {1, false};
  const __Texture* tex = textures ? textures + mi * kTexPerMaterial : nullptr;
  return {1 - ClampF(-materials[mi].transparency, 0.0f, 1.0f), tex && hasUV && tex[kTexOpacity].present};
}
}  // namespace

bool ShadesWhollyTransparent(const __Triangle3ds* triangle, const material3ds* materials, int materialCount,
                             const __Texture* textures, bool hasUV) {
  // Glass only lowers the opacity.
  const BaseOpacity o = BaseOpacityOf(triangle, materials, materialCount, textures, hasUV);
  return o.value == 0 && !o.mapped;
}

bool ShadesWhollyOpaque(const __Triangle3ds* triangle, const material3ds* materials, int materialCount,
                        const __Texture* textures, bool hasUV) {
  // Glass lowers the opacity only for footprint points off the image, which
  // the offsets rule out.
  const BaseOpacity o = BaseOpacityOf(triangle, materials, materialCount, textures, hasUV);
  return o.value == 1 && !o.mapped;
}

float RenderOnePixelRel(float offX, float offY, uint8_t* layer, uint8_t* source, float x, float y, float z,
                        __Triangle3ds* triangle, material3ds* materials, int materialCount, float& red, float& green,
                        float& blue, __Point* normal, uint8_t hasUV, float u, float v, __Texture* textures,
                        int lightCount, light3ds* lights, __PrevInfo* previous, GlassProp* glass, float pa, float pb,
                        float pc, float pd) {
  red = green = blue = 0;
  float opacity = 1;

  // The first two lights' directions, made before the rest: nothing before
  // the lighting depends on them, and their divisions then overlap it.
  float toLight[2][3] = {};
  const int early = lights && lightCount >= 2 ? 2 : 0;
  for (int i = 0; i < early; ++i)
    toLight[i][0] = lights[i].x - x, toLight[i][1] = lights[i].y - y, toLight[i][2] = lights[i].z - z;
  if (early) NormalizeTwo(toLight);

  float N[3] = {normal->x, normal->y, normal->z};
  if (_DrawBackFaces1 == 1) N[0] = -N[0], N[1] = -N[1], N[2] = -N[2];
  if (_DubleSide && N[2] < 0) N[2] = -N[2];
  Normalize(N[0], N[1], N[2]);

  Rgb diffuse{kDefaultDiffuse, kDefaultDiffuse, kDefaultDiffuse};
  Rgb specular{kDefaultSpecular, kDefaultSpecular, kDefaultSpecular};
  float exponent = kDefaultExponent, shine = kDefaultShine, selfIllum = 0;
  const size_t mi = triangle ? triangle->material : 0;
  const bool haveMaterial = materials && materialCount >= 1 && mi < static_cast<size_t>(materialCount);
  // Glass records belong to materials: an index without a material has none.
  const bool withGlass = glass && haveMaterial && glass[mi].enabled;
  // Made early too, for the same reason as the lights' directions.
  const PrevDirection prevDir = withGlass && GlassFootprint(previous) ? PreviousDirection(*previous) : PrevDirection{};
  if (haveMaterial) {
    const material3ds& M = materials[mi];
    opacity = 1 - ClampF(-M.transparency, 0.0f, 1.0f);
    diffuse = {M.diffuse[0], M.diffuse[1], M.diffuse[2]};
    specular = {M.specular[0], M.specular[1], M.specular[2]};
    exponent = M.shininess * 100;
    shine = M.shineStrength;
    selfIllum = M.selfIllum;
    const __Texture* tex = textures ? textures + mi * kTexPerMaterial : nullptr;
    bool reflect = false;
    Rgb refl{0, 0, 0};
    float reflStrength = 0;
    if (tex && tex[kTexReflection].present) {
      uint8_t ok = 1;
      reflStrength = M.maps[kMapReflection].strength;
      CaltTextPixelRefl(refl.r, refl.g, refl.b, &M.maps[kMapReflection], &tex[kTexReflection], reflStrength, ok, x,
                        y, z, N[0], N[1], N[2]);
      reflect = ok != 0;
    }
    if (tex && hasUV) {
      if (tex[kTexTexture].present) {
        uint8_t ok = 1;
        Rgb t{0, 0, 0};
        float s = M.maps[kMapTexture].strength;
        CaltTextPixel(t.r, t.g, t.b, &M.maps[kMapTexture], &tex[kTexTexture], s, ok, u, v, previous);
        if (ok) Mix(diffuse, t, s);
      }
      if (tex[kTexOpacity].present) {
        uint8_t ok = 1;
        Rgb o{0, 0, 0};
        float s = M.maps[kMapOpacity].strength;
        CaltTextPixel(o.r, o.g, o.b, &M.maps[kMapOpacity], &tex[kTexOpacity], s, ok, u, v, previous);
        if (ok) opacity = s * std::max(o.r, std::max(o.g, o.b)) + (1 - s) * opacity;
      }
      if (tex[kTexBump].present) {
        uint8_t ok = 1;
        float s = M.maps[kMapBump].strength;
        CaltTextPixelBUMP(N[0], N[1], N[2], &M.maps[kMapBump], &tex[kTexBump], s, ok, u, v, previous);
      }
    }
    if (reflect) Mix(diffuse, refl, reflStrength);
  }

  const light3ds* const lightsGiven = lights;
  if (lightCount <= 0 || !lights) {
    if (!LightDef) return ClampF(opacity, 0.0f, 1.0f);
    lights = LightDef;
    lightCount = 1;
  }

  // A light's share (its diffuse factor and highlight) depends on the normal
  // alone: the first few are worked out before the glass, whose sampling
  // they then overlap, and the colours are summed after it.
  auto share = [&](int i, float& k, float& h) {
    const light3ds& L = lights[i];
    float vx, vy, vz;
    if (i < early && lights == lightsGiven) {
      vx = toLight[i][0], vy = toLight[i][1], vz = toLight[i][2];
    } else {
      vx = L.x - x, vy = L.y - y, vz = L.z - z;
      Normalize(vx, vy, vz);
    }
    const float base = std::max(0.0f, (vx * N[0] + vy * N[1] + vz * N[2]) * L.multiplier);
    h = 0;
    if (shine != 0 && (base > 0 || !(exponent > 0))) {
      const double hd = HighlightPow(base, exponent) * shine;
      h = static_cast<float>(tsl::ClampD(hd, 0.0, kMaxHighlight));
    }
    k = selfIllum + base * (1 - selfIllum);
  };
  constexpr int kHeld = 4;
  float heldK[kHeld], heldH[kHeld];
  const int held = std::min(lightCount, kHeld);
  for (int i = 0; i < held; ++i) share(i, heldK[i], heldH[i]);

  if (withGlass)
    ApplyGlass(glass[mi], offX, offY, layer, source, x, y, z, N, previous, prevDir, pa, pb, pc, pd, diffuse, opacity);

  float R = 0, G = 0, B = 0;
  for (int i = 0; i < lightCount; ++i) {
    const light3ds& L = lights[i];
    float k, h;
    if (i < held)
      k = heldK[i], h = heldH[i];
    else
      share(i, k, h);
    R += (diffuse.r * k + h * specular.r) * L.r;
    G += (diffuse.g * k + h * specular.g) * L.g;
    B += (diffuse.b * k + h * specular.b) * L.b;
  }
  const float M = static_cast<float>(MAXVAL);
  red = ClampF(R * M, 0.0f, M);
  green = ClampF(G * M, 0.0f, M);
  blue = ClampF(B * M, 0.0f, M);
  return ClampF(opacity, 0.0f, 1.0f);
}

// The lane vectors below never cross a call boundary of another unit.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// kShadeLanes pixels worked at once: each lane does the single pixel's
// operations in its order, so the values are the same.
using FL = float __attribute__((vector_size(4 * kShadeLanes)));
using IL = int32_t __attribute__((vector_size(4 * kShadeLanes)));
using DL = double __attribute__((vector_size(8 * kShadeLanes)));
using U64x4 = uint64_t __attribute__((vector_size(8 * kShadeLanes)));
using U32x8 = uint32_t __attribute__((vector_size(8 * kShadeLanes)));
static_assert(sizeof(FL) == sizeof(tsl::F4), "the point sample's weights are worked four lanes at a time");

[[gnu::always_inline]] inline FL LoadF(const float* p) {
  FL v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void StoreF(float* p, FL v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline DL Wide(FL v) { return __builtin_convertvector(v, DL); }
[[gnu::always_inline]] inline FL Narrow(DL v) { return __builtin_convertvector(v, FL); }

[[gnu::always_inline]] inline DL SqrtL(DL v) {
#ifdef __SSE2__
  static_assert(sizeof(DL) % sizeof(__m128d) == 0, "whole register pairs");
  __m128d parts[sizeof(DL) / sizeof(__m128d)];
  std::memcpy(parts, &v, sizeof v);
  for (__m128d& p : parts) p = _mm_sqrt_pd(p);
  std::memcpy(&v, parts, sizeof v);
#else
  for (int i = 0; i < kShadeLanes; ++i) v[i] = std::sqrt(v[i]);
#endif
  return v;
}

// Normalize, lane by lane.
[[gnu::always_inline]] inline void NormalizeL(FL& x, FL& y, FL& z) {
  const DL dx = Wide(x), dy = Wide(y), dz = Wide(z);
  const DL l = SqrtL(dx * dx + dy * dy + dz * dz);
  // Chosen among doubles (a float widened and narrowed again is itself).
  const auto positive = l > 0, finite = l - l == 0;
  const DL zero{};
  x = Narrow(positive ? (finite ? dx / l : zero) : dx);
  y = Narrow(positive ? (finite ? dy / l : zero) : dy);
  z = Narrow(positive ? (finite ? dz / l : zero) : dz);
}

[[gnu::always_inline]] inline FL MaxZeroL(FL v) { return FL{} < v ? v : FL{}; }  // std::max(0.0f, v)
[[gnu::always_inline]] inline FL ClampL(FL v, float lo, float hi) {          // ClampF
  const FL l = FL{} + lo, h = FL{} + hi;
  return v > l ? (v < h ? v : h) : l;
}

// One call a pixel, for what the lanes do not cover.
void ShadeOneByOne(const ShadeCommon& c, int count, const ShadeQueue& in, float (*rgb)[3], float* opacityOut) {
  for (int i = 0; i < count; ++i) {
    __Point n{in.nx[i], in.ny[i], in.nz[i]};
    __PrevInfo previous = in.Previous(i);
    opacityOut[i] = RenderOnePixelRel(c.offX, c.offY, c.layer, c.source, in.x[i], in.y[i], in.z[i], c.triangle,
                                      c.materials, c.materialCount, rgb[i][0], rgb[i][1], rgb[i][2], &n, c.hasUV,
                                      in.u[i], in.v[i], c.textures, c.lightCount, c.lights,
                                      in.hasPrevious[i] ? &previous : nullptr, c.glass, c.a, c.b, c.c, c.d);
  }
}

// The lanes' registers are wide enough to pay only with AVX2 on x86; the
// values are the same with any instruction set (no fused multiply-add).
#if defined(__x86_64__) || defined(__i386__)
#define TESSERLACE_LANES_TARGET __attribute__((target("avx2")))
#define TESSERLACE_LANES_USABLE() __builtin_cpu_supports("avx2")
#else
#define TESSERLACE_LANES_TARGET
#define TESSERLACE_LANES_USABLE() true
#endif
// The glass grids' cells of every lane at once: ChannelFootprintCells and
// the steps lane by lane (each lane with the single operations), the
// columns and rows side by side: cell k of channel ch of lane i at
// [ch][k][i] (column) and [ch][k][kShadeLanes + i] (row).
struct LaneCells {
  alignas(32) int32_t cells[3][5][2 * kShadeLanes];
  alignas(32) int32_t steps[3][2 * kShadeLanes];  // nx, then ny
};
// Both axes in one register: points s + k * d / n of each channel, those
// outside [from, below) taking the lane's fallback cell; columns from
// kTruncNonNegative to below the width, rows from 1 (row 0 takes the
// fallback too) to below the height.
[[gnu::always_inline]] inline void LaneGridCells(const float (*sx)[kShadeLanes], const float (*dx)[kShadeLanes],
                                                 const float (*sy)[kShadeLanes], const float (*dy)[kShadeLanes],
                                                 float colsBelow, float rowsBelow, IL fallX, IL fallY,
                                                 LaneCells& out) {
  static_assert(2 * kShadeLanes == 8, "both axes fill an eight-lane register");
  const F8 from = {kTruncNonNegative, kTruncNonNegative, kTruncNonNegative, kTruncNonNegative, 1, 1, 1, 1};
  const F8 below = {colsBelow, colsBelow, colsBelow, colsBelow, rowsBelow, rowsBelow, rowsBelow, rowsBelow};
  const I8 fallback = __builtin_shufflevector(fallX, fallY, 0, 1, 2, 3, 4, 5, 6, 7);
  for (int ch = 0; ch < 3; ++ch) {
    const F8 S = __builtin_shufflevector(LoadF(sx[ch]), LoadF(sy[ch]), 0, 1, 2, 3, 4, 5, 6, 7);
    const F8 D = __builtin_shufflevector(LoadF(dx[ch]), LoadF(dy[ch]), 0, 1, 2, 3, 4, 5, 6, 7);
    const F8 AD = reinterpret_cast<F8>(reinterpret_cast<I8>(D) & 0x7fffffff);  // std::fabs
    const I8 near = AD < 4.0f;
    const I8 n = near ? __builtin_convertvector(near ? AD : F8{}, I8) + 1 : I8{} + 5;  // GlassSteps
    const F8 fn = __builtin_convertvector(n, F8);
    std::memcpy(out.steps[ch], &n, sizeof n);
    for (int k = 0; k < 5; ++k) {
      const F8 at = S + static_cast<float>(k) * D / fn;
      const I8 inside = (at >= from) & (at < below);
      const I8 cell = __builtin_convertvector(inside ? at : F8{}, I8);  // only lanes inside are converted
      const I8 r = inside ? cell : fallback;
      std::memcpy(out.cells[ch][k], &r, sizeof r);
    }
  }
}

// The widest lanes: AVX-512 (with its byte permutes) for the glass grid.
#if defined(__x86_64__) || defined(__i386__)
#define TESSERLACE_WIDEST_LANES 1
// GCC 12's intrinsics start their unused lanes as themselves, which it then
// takes for uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define TESSERLACE_WIDEST_TARGET __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw,avx512vbmi")))
#define TESSERLACE_WIDEST_USABLE()                                                                              \
  (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && \
   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))

// ChannelFootprintCells and the steps (min(5, |TruncI(d)| + 1), NaN giving
// 5) of the three channels in one register: channel ch in lanes 5 ch to
// 5 ch + 4 (lane 15 a sixth of channel 2's), each lane with the single
// operations; the lanes whose point is inside go out in inside.
TESSERLACE_WIDEST_TARGET __attribute__((always_inline)) inline __m512i ChannelCells16(const float s[3], const float d[3],
                                                                            float from, float below, int fallback,
                                                                            __m512i& steps, __mmask16& inside) {
  const __m512i channel = _mm512_setr_epi32(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2);
  const __m512 S = _mm512_permutexvar_ps(channel, _mm512_castps128_ps512(_mm_setr_ps(s[0], s[1], s[2], 0)));
  const __m512 D = _mm512_permutexvar_ps(channel, _mm512_castps128_ps512(_mm_setr_ps(d[0], d[1], d[2], 0)));
  const __m512 AD = _mm512_abs_ps(D);
  const __mmask16 near = _mm512_cmp_ps_mask(AD, _mm512_set1_ps(4.0f), _CMP_LT_OQ);
  steps = _mm512_mask_add_epi32(_mm512_set1_epi32(5), near, _mm512_cvttps_epi32(AD), _mm512_set1_epi32(1));
  const __m512 k = _mm512_setr_ps(0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5);
  const __m512 at = _mm512_add_ps(S, _mm512_div_ps(_mm512_mul_ps(k, D), _mm512_cvtepi32_ps(steps)));
  inside = _mm512_cmp_ps_mask(at, _mm512_set1_ps(from), _CMP_GE_OQ) &
           _mm512_cmp_ps_mask(at, _mm512_set1_ps(below), _CMP_LT_OQ);
  return _mm512_mask_cvttps_epi32(_mm512_set1_epi32(fallback), inside, at);
}

// A register stored a quarter at a time: a lane read back soon after is
// then forwarded from its store (from a whole one it waits).
TESSERLACE_WIDEST_TARGET __attribute__((always_inline)) inline void StoreQuarters(int32_t* p, __m512i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm512_castsi512_si128(v));
  _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), _mm512_extracti32x4_epi32(v, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), _mm512_extracti32x4_epi32(v, 2));
  _mm_store_si128(reinterpret_cast<__m128i*>(p + 12), _mm512_extracti32x4_epi32(v, 3));
}

// GlassGridSampleT for the lanes with AVX-512. Over the plain 8-bit source,
// with every point on the image and each channel's columns in order (none
// taking the fallback), a channel whose columns lie within 16 pixels reads
// each row of its grid in one load and picks and sums its samples there.
TESSERLACE_WIDEST_TARGET void GlassGridSample16(uint8_t* layer, uint8_t* source, float z, float X, float Y,
                                                const float sx[3], const float sy[3], const float dx[3],
                                                const float dy[3], float a, float b, float c, float d, Rgb& diffuse,
                                                float& opacity) {
  const int fx = TruncI(X), fy = TruncI(Y);
  const bool allInside = fx >= 0 && fx < Zwidth && fy >= 0 && fy < Zheight;
  if (_Deep == 1 || !BackGlassFromSource() || !allInside)
    return GlassGridSampleT<true>(layer, source, z, X, Y, sx, sy, dx, dy, a, b, c, d, diffuse, opacity);
  __m512i nx16, ny16;
  __mmask16 colsIn, rowsIn;
  const __m512i cols = ChannelCells16(sx, dx, kTruncNonNegative, FloatAtOrAbove(Zwidth), fx, nx16, colsIn);
  const __m512i rows = ChannelCells16(sy, dy, 1.0f, FloatAtOrAbove(Zheight), fy, ny16, rowsIn);
  const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5);
  const __mmask16 used = _mm512_cmplt_epi32_mask(step, nx16) & 0x7fff;
  if ((colsIn & used) != used)  // a column took the fallback
    return GlassGridSampleT<true>(layer, source, z, X, Y, sx, sy, dx, dy, a, b, c, d, diffuse, opacity);
  // Each channel's columns run from its first to its last: the lowest,
  // the span, and each column's byte in a load from the lowest.
  const __m512i firstLane = _mm512_setr_epi32(0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 10);
  const __m512i first = _mm512_permutexvar_epi32(firstLane, cols);
  const __m512i last =
      _mm512_permutexvar_epi32(_mm512_add_epi32(firstLane, _mm512_sub_epi32(nx16, _mm512_set1_epi32(1))), cols);
  const __m512i lowest = _mm512_min_epi32(first, last);
  const __m512i span = _mm512_abs_epi32(_mm512_sub_epi32(last, first));
  const __m512i channelByte = _mm512_setr_epi32(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2);
  const __m512i bytes = _mm512_castsi128_si512(
      _mm512_cvtepi32_epi8(_mm512_add_epi32(_mm512_slli_epi32(_mm512_sub_epi32(cols, lowest), 2), channelByte)));
  alignas(64) int32_t colCells[16], rowCells[16], nxs[16], nys[16], lows[16], spans[16];
  StoreQuarters(colCells, cols), StoreQuarters(rowCells, rows);
  StoreQuarters(nxs, nx16), StoreQuarters(nys, ny16);
  StoreQuarters(lows, lowest), StoreQuarters(spans, span);
  const int nx[3] = {nxs[0], nxs[5], nxs[10]}, ny[3] = {nys[0], nys[5], nys[10]};
  const size_t width = static_cast<size_t>(Zwidth), pixels = width * static_cast<size_t>(Zheight);
  const __m512i zero = _mm512_setzero_si512();
  // The three channels' sums (each below 2^13) in fields of one 64-bit sum,
  // kept in a register (one stored a channel would be read back whole).
  __m512i fields = zero;
  float sums[3] = {};
  for (int ch = 0; ch < 3; ++ch) {
    const int n = spans[5 * ch];
    if (n > 15) {  // wider than a load
      int count;
      sums[ch] = SourceGridSum<uint8_t>(source, colCells + 5 * ch, nx[ch], rowCells + 5 * ch, ny[ch], ch, true, count);
      continue;
    }
    // Row j's samples go to bytes 8 j to 8 j + 4 (column i to 8 j + i).
    const __m512i pickAt = _mm512_set1_epi64(0x0404040403020100LL + 0x0505050505050505LL * ch);
    const __m512i index = _mm512_permutexvar_epi8(pickAt, bytes);
    const uint64_t picked = ((1ULL << nx[ch]) - 1) * 0x0101010101ULL & ((1ULL << (8 * ny[ch])) - 1);
    const size_t low = static_cast<size_t>(lows[5 * ch]);
    __m512i acc = zero;
    for (int j = 0; j < 5; ++j) {  // rows past ny are on the image too, and picked from none
      const size_t at = static_cast<size_t>(rowCells[5 * ch + j]) * width + low;
      // A whole load (a masked one is slower) unless it would pass the last pixel.
      const __m512i row = __builtin_expect(at + 16 <= pixels, 1) ? _mm512_loadu_si512(source + at * 4)
                                            : _mm512_maskz_loadu_epi8(~0ULL >> (60 - 4 * n), source + at * 4);
      acc = _mm512_mask_permutexvar_epi8(acc, picked & (0xffULL << (8 * j)), index, row);
    }
    fields = _mm512_add_epi64(fields, _mm512_sll_epi64(_mm512_sad_epu8(acc, zero), _mm_cvtsi32_si128(21 * ch)));
  }
  const uint64_t all = static_cast<uint64_t>(_mm512_reduce_add_epi64(fields));
  constexpr uint64_t kField = (1ULL << 21) - 1;
  diffuse = {GridMean(diffuse.r, sums[0] + static_cast<float>(all & kField), nx[0], ny[0]),
             GridMean(diffuse.g, sums[1] + static_cast<float>((all >> 21) & kField), nx[1], ny[1]),
             GridMean(diffuse.b, sums[2] + static_cast<float>(all >> 42), nx[2], ny[2])};
  opacity = std::min(opacity, 1.0f);  // every point read
}

// Two four-lane vectors in one eight-lane one, and back.
using D8 = double __attribute__((vector_size(64)));
TESSERLACE_WIDEST_TARGET __attribute__((always_inline)) inline D8 WideTwo(FL a, FL b) {
  return __builtin_convertvector(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7), D8);
}
TESSERLACE_WIDEST_TARGET __attribute__((always_inline)) inline void NarrowTwo(D8 v, FL& a, FL& b) {
  const F8 f = __builtin_convertvector(v, F8);
  a = __builtin_shufflevector(f, f, 0, 1, 2, 3), b = __builtin_shufflevector(f, f, 4, 5, 6, 7);
}

// NormalizeL of the two lights' directions v[0] and v[1] in one register.
TESSERLACE_WIDEST_TARGET inline void NormalizeTwoL(FL v[2][3]) {
  const D8 dx = WideTwo(v[0][0], v[1][0]), dy = WideTwo(v[0][1], v[1][1]), dz = WideTwo(v[0][2], v[1][2]);
  const D8 l = reinterpret_cast<D8>(_mm512_sqrt_pd(reinterpret_cast<__m512d>(dx * dx + dy * dy + dz * dz)));
  const auto positive = l > 0, finite = l - l == 0;
  const D8 zero{};
  NarrowTwo(positive ? (finite ? dx / l : zero) : dx, v[0][0], v[1][0]);
  NarrowTwo(positive ? (finite ? dy / l : zero) : dy, v[0][1], v[1][1]);
  NarrowTwo(positive ? (finite ? dz / l : zero) : dz, v[0][2], v[1][2]);
}

// The two lights' highlights for a whole exponent e (HighlightPow by
// squaring), clamped, in one register.
TESSERLACE_WIDEST_TARGET inline void HighlightsTwo(const FL base[2], unsigned e, float shine, FL out[2]) {
  D8 r = D8{} + 1, b = WideTwo(base[0], base[1]);
  for (; e; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  const D8 hd = r * static_cast<double>(shine);
  const D8 lo{}, hi = lo + static_cast<double>(kMaxHighlight);
  NarrowTwo(hd > lo ? (hd < hi ? hd : hi) : lo, out[0], out[1]);
}
#pragma GCC diagnostic pop
#else
#define TESSERLACE_WIDEST_LANES 0
#define TESSERLACE_WIDEST_USABLE() false
#endif

// Lanes 0 .. count of p; the lanes past count repeat the first.
[[gnu::always_inline]] inline FL LoadLanes(const float* p, int count) {
  FL v = LoadF(p);
  for (int i = count; i < kShadeLanes; ++i) v[i] = p[0];
  return v;
}

// The lanes for each instruction set; kWidest takes the glass grid with AVX-512.
template <bool kWidest>
[[gnu::always_inline]] inline void ShadeLanesT(const ShadeCommon& c, int count, const ShadeQueue& in, float (*rgb)[3],
                                               float* opacityOut) {
  const size_t mi = c.triangle ? c.triangle->material : 0;
  const bool haveMaterial = c.materials && c.materialCount >= 1 && mi < static_cast<size_t>(c.materialCount);
  const __Texture* tex = haveMaterial && c.textures ? c.textures + mi * kTexPerMaterial : nullptr;
  const bool otherMaps =
      tex && (tex[kTexReflection].present || (c.hasUV && (tex[kTexTexture].present || tex[kTexOpacity].present)));
  if (count < 1 || count > kShadeLanes || !haveMaterial || otherMaps || !c.lights || c.lightCount != 2) {
    ShadeOneByOne(c, count, in, rgb, opacityOut);
    return;
  }
  // The lanes past count repeat the first pixel; their results are dropped.
  alignas(64) float Z[kShadeLanes], N0[kShadeLanes], N1[kShadeLanes], N2[kShadeLanes];
  const FL x = LoadLanes(in.x, count), y = LoadLanes(in.y, count), z = LoadLanes(in.z, count);
  StoreF(Z, z);

  // The two lights' directions.
  FL toLight[2][3];
  for (int l = 0; l < 2; ++l) {
    const light3ds& L = c.lights[l];
    toLight[l][0] = L.x - x, toLight[l][1] = L.y - y, toLight[l][2] = L.z - z;
  }
#if TESSERLACE_WIDEST_LANES
  if constexpr (kWidest)
    NormalizeTwoL(toLight);
  else
#endif
    for (int l = 0; l < 2; ++l) NormalizeL(toLight[l][0], toLight[l][1], toLight[l][2]);

  {
    FL n0 = LoadLanes(in.nx, count), n1 = LoadLanes(in.ny, count), n2 = LoadLanes(in.nz, count);
    if (_DrawBackFaces1 == 1) n0 = -n0, n1 = -n1, n2 = -n2;
    if (_DubleSide) n2 = n2 < 0 ? -n2 : n2;
    NormalizeL(n0, n1, n2);
    StoreF(N0, n0), StoreF(N1, n1), StoreF(N2, n2);
  }

  const material3ds& M = c.materials[mi];
  const float opacity0 = 1 - ClampF(-M.transparency, 0.0f, 1.0f);
  const Rgb specular{M.specular[0], M.specular[1], M.specular[2]};
  const float exponent = M.shininess * 100, shine = M.shineStrength, selfIllum = M.selfIllum;
  const bool withGlass = c.glass && c.glass[mi].enabled;

  // The previous pixels' directions, for the glass footprints.
  alignas(64) float prevDirX[kShadeLanes] = {}, prevDirY[kShadeLanes] = {};
  bool footprint[kShadeLanes] = {};
  bool anyFootprint = false;
  if (withGlass) {
    for (int i = 0; i < kShadeLanes; ++i) {
      const int k = i < count ? i : 0;
      footprint[i] = GlassFootprint(in.ValidPrevious(k));
      anyFootprint |= footprint[i];
    }
    if (anyFootprint) {  // PreviousDirection, lane by lane
      const DL dx = Wide(LoadLanes(in.prevNx, count)), dy = Wide(LoadLanes(in.prevNy, count)),
               dz = Wide(LoadLanes(in.prevNz, count));
      const DL len = SqrtL(dx * dx + dy * dy + dz * dz);
      const auto use = (len > 0) & (len - len == 0);
      StoreF(prevDirX, Narrow(use ? dx / len : dx));
      StoreF(prevDirY, Narrow(use ? dy / len : dy));
    }
  }

  if (tex && c.hasUV && tex[kTexBump].present) {
    static_assert(kShadeLanes == 4, "the bump works four pixels at a time");
    uint8_t previous[kShadeLanes];
    for (int i = 0; i < count; ++i) previous[i] = in.ValidPrevious(i);
    BumpPixels(count, N0, N1, &M.maps[kMapBump], &tex[kTexBump], M.maps[kMapBump].strength, in.u, in.v, previous,
               in.prevU, in.prevV);
  }
  const FL n0 = LoadF(N0), n1 = LoadF(N1), n2 = LoadF(N2);

  // Each light's diffuse factor and highlight.
  FL base[2], k[2], h[2] = {};
  for (int l = 0; l < 2; ++l) {
    const light3ds& L = c.lights[l];
    base[l] = MaxZeroL((toLight[l][0] * n0 + toLight[l][1] * n1 + toLight[l][2] * n2) * L.multiplier);
    k[l] = selfIllum + base[l] * (1 - selfIllum);
  }
  if (shine != 0) {
    const bool wholeExponent = exponent >= 0 && exponent <= 65536 && exponent == std::floor(exponent);
    FL clamped[2];
    bool both = false;
#if TESSERLACE_WIDEST_LANES
    if constexpr (kWidest)
      if (wholeExponent) HighlightsTwo(base, static_cast<unsigned>(exponent), shine, clamped), both = true;
#endif
    if (!both) {
      DL hd[2];
      if (wholeExponent) {  // HighlightPow by squaring, the two lights in one loop
        DL r[2] = {DL{} + 1, DL{} + 1}, b[2] = {Wide(base[0]), Wide(base[1])};
        for (unsigned e = static_cast<unsigned>(exponent); e; e >>= 1) {
          if (e & 1) r[0] *= b[0], r[1] *= b[1];
          b[0] *= b[0], b[1] *= b[1];
        }
        for (int l = 0; l < 2; ++l) hd[l] = r[l] * static_cast<double>(shine);
      } else {
        for (int l = 0; l < 2; ++l)
          for (int i = 0; i < kShadeLanes; ++i) hd[l][i] = std::pow(double(base[l][i]), double(exponent)) * shine;
      }
      const DL lo = DL{}, hi = DL{} + static_cast<double>(kMaxHighlight);
      for (int l = 0; l < 2; ++l) clamped[l] = Narrow(hd[l] > lo ? (hd[l] < hi ? hd[l] : hi) : lo);
    }
    for (int l = 0; l < 2; ++l) {
      const IL taken = (base[l] > 0) | (IL{} - !(exponent > 0));
      h[l] = taken ? clamped[l] : FL{};
    }
  }

  // The diffuse colour, refracted through glass pixel by pixel.
  alignas(64) float DR[kShadeLanes], DG[kShadeLanes], DB[kShadeLanes], O[kShadeLanes];
  for (int i = 0; i < kShadeLanes; ++i) DR[i] = M.diffuse[0], DG[i] = M.diffuse[1], DB[i] = M.diffuse[2], O[i] = opacity0;
  if (withGlass) {
    const GlassProp& gp = c.glass[mi];
    const GlassSpread spread = glassSpreads.For(gp);
    const float* D = spread.D;
    const float kr = gp.refraction;
    const FL E = -kr * n2 - (kr * (n2 - 1) + 1);
    const FL gx = x + c.offX, gy = y + c.offY;
    alignas(64) float sx[3][kShadeLanes], sy[3][kShadeLanes], dx[3][kShadeLanes], dy[3][kShadeLanes];
    const FL qx = LoadLanes(in.prevX, count) + c.offX, qy = LoadLanes(in.prevY, count) + c.offY;
    const FL pdx = LoadF(prevDirX), pdy = LoadF(prevDirY);
    for (int ch = 0; ch < 3; ++ch) {
      const FL DE = D[ch] * E;
      const FL fx = gx + DE * n0, fy = gy + DE * n1;
      StoreF(sx[ch], fx), StoreF(sy[ch], fy);
      StoreF(dx[ch], (qx + DE * pdx) - fx), StoreF(dy[ch], (qy + DE * pdy) - fy);
    }
    if (gSourceReach > 0) {
      float rows[6 * kShadeLanes];
      int n = 0;
      for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < 3; ++ch) {
          rows[n++] = sy[ch][i];
          if (footprint[i]) rows[n++] = sy[ch][i] + dy[ch][i];
        }
      if (n > 0) GuardSourceRows(LowestRow(rows, n));
    }
    alignas(64) float GX[kShadeLanes], GY[kShadeLanes];
    StoreF(GX, gx), StoreF(GY, gy);
    // GlassGridFootprint lane by lane: |TruncI| of either at 3 or more (or
    // of a NaN) is large alone; below, the truncations are small and exact.
    IL gridLanes;
    {
      const IL noSign = IL{} + 0x7fffffff;
      const FL ax = reinterpret_cast<FL>(reinterpret_cast<IL>(LoadF(dx[0])) & noSign);
      const FL ay = reinterpret_cast<FL>(reinterpret_cast<IL>(LoadF(dy[0])) & noSign);
      const IL nearX = ax < 3.0f, nearY = ay < 3.0f;
      const IL tx = __builtin_convertvector(nearX ? ax : FL{}, IL), ty = __builtin_convertvector(nearY ? ay : FL{}, IL);
      const IL large = ~(nearX & nearY) | (tx + ty > 2);
      for (int i = 0; i < kShadeLanes; ++i) gridLanes[i] = footprint[i] ? large[i] : 0;
    }
    bool grid[kShadeLanes], point[kShadeLanes];
    bool anyGrid = false;
    for (int i = 0; i < kShadeLanes; ++i) grid[i] = gridLanes[i] != 0, anyGrid |= grid[i];
    const float colsBelow = FloatAtOrAbove(Zwidth), rowsBelow = FloatAtOrAbove(Zheight);
    // A cell truncated from f lies on the image exactly when f does (from
    // kTruncNonNegative to below the size).
    const IL gxIn = (gx >= kTruncNonNegative) & (gx < colsBelow);
    const IL gyIn = (gy >= kTruncNonNegative) & (gy < rowsBelow);
    const IL fallX = __builtin_convertvector(gxIn ? gx : FL{}, IL);
    const IL fallY = __builtin_convertvector(gyIn ? gy : FL{}, IL);
    // The grids' cells, all lanes at once; a pixel's own cell off the image
    // (TruncI of X or Y) stands as -1, off the image too.
    LaneCells cells;
    if (!kWidest && anyGrid) {
      LaneGridCells(sx, dx, sy, dy, colsBelow, rowsBelow, gxIn ? fallX : IL{} - 1, gyIn ? fallY : IL{} - 1, cells);
    }
    // The point sample lane by lane where it reads the plain source at
    // quality 1 and every channel's cell (after the fallback) is on the
    // image: GlassPointSample's operations, a pixel a lane, a channel at a time.
    const bool plainSource = BackGlassFromSource();
    const bool lanePoints = _Quality == 1 && plainSource;
    if (lanePoints) {
      // The fallback cell needs no range check of its own (see gxIn).
      IL ix[3], iy[3];
      IL onImage = IL{} - 1;
      for (int ch = 0; ch < 3; ++ch) {
        const FL fx = LoadF(sx[ch]), fy = LoadF(sy[ch]);
        const IL inX = (fx >= kTruncNonNegative) & (fx < colsBelow), inY = (fy >= kTruncNonNegative) & (fy < rowsBelow);
        ix[ch] = inX ? __builtin_convertvector(inX ? fx : FL{}, IL) : fallX;
        iy[ch] = inY ? __builtin_convertvector(inY ? fy : FL{}, IL) : fallY;
        onImage &= (inX | gxIn) & (inY | gyIn);
      }
      const IL pointLanes = onImage & ~gridLanes;
      for (int i = 0; i < kShadeLanes; ++i) point[i] = pointLanes[i] != 0;
      const float Mv = static_cast<float>(MAXVAL);
      float* const out[3] = {DR, DG, DB};
      const bool deep = _Deep == 1;
      // The pair loads take the pixels' bytes little-endian; pixel x1 - 1 is
      // on the row from two columns up.
      const bool pairLoads = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !deep && Zwidth >= 2;
      const IL lastX = IL{} + (Zwidth - 1), lastY = IL{} + (Zheight - 1);
      for (int ch = 0; ch < 3; ++ch) {
        FL q[4];
        bicubic_detail::PointWeights(LoadF(sx[ch]), LoadF(sy[ch]), __builtin_convertvector(ix[ch], FL),
                                     __builtin_convertvector(iy[ch], FL), Mv, q);
        const FL q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
        // Lanes that are not points read pixel 0; their values are dropped.
        const IL x0 = ix[ch] & pointLanes, y0 = iy[ch] & pointLanes;
        const IL x1 = x0 + 1 < lastX ? x0 + 1 : lastX, y1 = y0 + 1 < lastY ? y0 + 1 : lastY;
        const IL row0 = y0 * Zwidth, row1 = y1 * Zwidth;
        FL v;
        if (pairLoads) {
          // Each row's pixels x1 - 1 and x1 (x0 but at the right edge, where
          // x1 is clamped onto x0) in one 8-byte load a lane.
          auto load = [&](const IL& row, U64x4& pixels) {
            auto at = [&](int i) {
              uint64_t w;
              std::memcpy(&w, c.source + static_cast<size_t>(row[i] + x1[i] - 1) * 4, sizeof w);
              return w;
            };
            pixels = U64x4{at(0), at(1), at(2), at(3)};
          };
          U64x4 pixels0, pixels1;
          load(row0, pixels0), load(row1, pixels1);
          auto pair = [&](const U64x4& pixels, FL& first, FL& second) {
            const U32x8 w = reinterpret_cast<U32x8>(pixels >> (8 * ch));
            const IL lo = reinterpret_cast<IL>(__builtin_shufflevector(w, w, 0, 2, 4, 6) & 0xff);
            const IL hi = reinterpret_cast<IL>(__builtin_shufflevector(w, w, 1, 3, 5, 7) & 0xff);
            first = __builtin_convertvector(x1 == x0 ? hi : lo, FL), second = __builtin_convertvector(hi, FL);
          };
          FL s00, s10, s01, s11;
          pair(pixels0, s00, s10), pair(pixels1, s01, s11);
          v = s00 * q0 + s11 * q1 + s01 * q2 + s10 * q3;
        } else {
          const size_t cc = static_cast<size_t>(ch);
          // The four lanes' samples built in registers (lanes stored one by
          // one would stall the vector's load).
          auto samples = [&](const IL& p) {
            auto at = [&](int i) {
              const size_t s = static_cast<size_t>(p[i]) * 4 + cc;
              return deep ? GetSample<uint16_t>(c.source, s) : GetSample<uint8_t>(c.source, s);
            };
            return __builtin_convertvector((IL{at(0), at(1), at(2), at(3)}), FL);
          };
          const IL p00 = row0 + x0, p11 = row1 + x1, p01 = row1 + x0, p10 = row0 + x1;
          v = samples(p00) * q0 + samples(p11) * q1 + samples(p01) * q2 + samples(p10) * q3;
        }
        StoreF(out[ch], ClampL(v + (LoadF(out[ch]) - 0.5f), 0.0f, 1.0f));  // unused lanes keep nothing
      }
    }
    for (int i = 0; i < count; ++i) {
      if (lanePoints && point[i]) continue;
      // Lane i's sample points, a channel after the other (made only where read).
      auto points = [&](float lsx[3], float lsy[3]) {
        for (int ch = 0; ch < 3; ++ch) lsx[ch] = sx[ch][i], lsy[ch] = sy[ch][i];
      };
      float lsx[3], lsy[3];
      Rgb diffuse{M.diffuse[0], M.diffuse[1], M.diffuse[2]};
      if (grid[i]) {
#if TESSERLACE_WIDEST_LANES
        if constexpr (kWidest) {
          const float ldx[3] = {dx[0][i], dx[1][i], dx[2][i]}, ldy[3] = {dy[0][i], dy[1][i], dy[2][i]};
          points(lsx, lsy);
          GlassGridSample16(c.layer, c.source, Z[i], GX[i], GY[i], lsx, lsy, ldx, ldy, c.a, c.b, c.c, c.d, diffuse,
                            O[i]);
        } else
#endif
        {
          const int nx[3] = {cells.steps[0][i], cells.steps[1][i], cells.steps[2][i]};
          const int ny[3] = {cells.steps[0][kShadeLanes + i], cells.steps[1][kShadeLanes + i],
                             cells.steps[2][kShadeLanes + i]};
          GridFromCells<2 * kShadeLanes>(c.layer, c.source, Z[i], gxIn[i] && gyIn[i], &cells.cells[0][0][i],
                                         &cells.cells[0][0][kShadeLanes + i], 5 * 2 * kShadeLanes, nx, ny, c.a, c.b,
                                         c.c, c.d, diffuse, O[i], plainSource);
        }
      } else {
        points(lsx, lsy);
        GlassPointSample(c.layer, c.source, Z[i], GX[i], GY[i], lsx, lsy, c.a, c.b, c.c, c.d, diffuse, O[i]);
      }
      DR[i] = diffuse.r, DG[i] = diffuse.g, DB[i] = diffuse.b;
    }
  }

  const FL dr = LoadF(DR), dg = LoadF(DG), db = LoadF(DB);
  FL R{}, G{}, B{};
  for (int l = 0; l < 2; ++l) {
    const light3ds& L = c.lights[l];
    R += (dr * k[l] + h[l] * specular.r) * L.r;
    G += (dg * k[l] + h[l] * specular.g) * L.g;
    B += (db * k[l] + h[l] * specular.b) * L.b;
  }
  const float Mv = static_cast<float>(MAXVAL);
  alignas(64) float RR[kShadeLanes], GG[kShadeLanes], BB[kShadeLanes], OO[kShadeLanes];
  StoreF(RR, ClampL(R * Mv, 0.0f, Mv)), StoreF(GG, ClampL(G * Mv, 0.0f, Mv)), StoreF(BB, ClampL(B * Mv, 0.0f, Mv));
  StoreF(OO, ClampL(LoadF(O), 0.0f, 1.0f));
  for (int i = 0; i < count; ++i) rgb[i][0] = RR[i], rgb[i][1] = GG[i], rgb[i][2] = BB[i], opacityOut[i] = OO[i];
}

TESSERLACE_LANES_TARGET void ShadeLanes(const ShadeCommon& c, int count, const ShadeQueue& in, float (*rgb)[3],
                                        float* opacityOut) {
  ShadeLanesT<false>(c, count, in, rgb, opacityOut);
}
#if TESSERLACE_WIDEST_LANES
TESSERLACE_WIDEST_TARGET void ShadeLanesWidest(const ShadeCommon& c, int count, const ShadeQueue& in,
                                               float (*rgb)[3], float* opacityOut) {
  ShadeLanesT<true>(c, count, in, rgb, opacityOut);
}
#endif

std::atomic<int> shadePathLimit{static_cast<int>(ShadePath::kWidest)};

}  // namespace

void LimitShadePath(ShadePath widest) { shadePathLimit.store(static_cast<int>(widest), std::memory_order_relaxed); }

void RenderPixelsRel(const ShadeCommon& c, int count, const ShadeQueue& in, float (*rgb)[3], float* opacityOut) {
  static const ShadePath usable = TESSERLACE_WIDEST_USABLE() ? ShadePath::kWidest
                                  : TESSERLACE_LANES_USABLE() ? ShadePath::kAvx2
                                                              : ShadePath::kOneByOne;
  const int path = std::max(static_cast<int>(usable), shadePathLimit.load(std::memory_order_relaxed));
#if TESSERLACE_WIDEST_LANES
  if (path == static_cast<int>(ShadePath::kWidest)) return ShadeLanesWidest(c, count, in, rgb, opacityOut);
#endif
  if (path <= static_cast<int>(ShadePath::kAvx2)) return ShadeLanes(c, count, in, rgb, opacityOut);
  ShadeOneByOne(c, count, in, rgb, opacityOut);
}
