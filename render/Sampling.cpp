#include "render/Sampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Settings.h"

using tsl::ClampF;
using tsl::TruncI;

namespace {

constexpr int kMaxFootprint = 10;  // map footprints are capped at 10 x 10 texels

// One texel as R, G, B, A in the render's sample units (0..MAXVAL), whatever
// depth the map itself holds.
struct Texel {
  float r, g, b, a;
};

inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

inline Texel ReadTexel(const __Texture* t, int x, int y) {
  x = ClampIndex(x, t->width);
  y = ClampIndex(y, t->height);
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(t->width) + static_cast<size_t>(x)) * 4;
  float s[4];
  if (t->converted) {
    const auto* p = reinterpret_cast<const uint16_t*>(t->pixels) + i;
    for (int k = 0; k < 4; ++k) s[k] = p[k];
  } else {
    const uint8_t* p = t->pixels + i;
    for (int k = 0; k < 4; ++k) s[k] = p[k];
  }
  const bool mapDeep = t->converted != 0, renderDeep = _Deep == 1;
  if (mapDeep != renderDeep) {
    const float f = static_cast<float>(MAXVAL) / (mapDeep ? 32768.0f : 255.0f);
    for (float& v : s) v *= f;
  }
  return {s[2], s[1], s[0], s[3]};  // maps store blue, green, red, alpha
}

inline void Accumulate(Texel& sum, const Texel& t, float w) {
  sum.r += t.r * w, sum.g += t.g * w, sum.b += t.b * w, sum.a += t.a * w;
}

// The common weights of bilinear sampling between columns x0, x1 and rows y0, y1.
Texel Bilinear(const __Texture* t, float fu, float fv, int x1, int y1) {
  const int x0 = TruncI(fu), y0 = TruncI(fv);
  Texel s{0, 0, 0, 0};
  Accumulate(s, ReadTexel(t, x0, y0), (x0 + 1 - fu) * (y0 + 1 - fv));
  Accumulate(s, ReadTexel(t, x1, y1), (fu - x0) * (fv - y0));
  Accumulate(s, ReadTexel(t, x0, y1), (x0 + 1 - fu) * (fv - y0));
  Accumulate(s, ReadTexel(t, x1, y0), (y0 + 1 - fv) * (fu - x0));
  return s;
}

// Grid size of a footprint along one axis: |trunc(delta)| + 1, capped.
inline int FootprintSteps(int absDelta) { return std::min(kMaxFootprint, absDelta + 1); }

// Whole lanes of four covering a grid of up to kMaxFootprint points.
constexpr int kGridLanes = (kMaxFootprint + 3) / 4 * 4;
using tsl::F4;
using tsl::I4;

// Texel columns (or rows) of a footprint from p over d in n steps, four
// lanes at a time (each lane rounds and truncates as the single operations
// do); out holds kGridLanes, the lanes from n on mean nothing. p and p + d
// lie on the map (MapTexCoords), so every lane, also those past n, is a
// small finite float and truncates without range checks.
inline void FootprintGrid(float p, float d, int n, int* out) {
  const float fn = static_cast<float>(n);
  for (int h = 0; h < n; h += 4) {
    const I4 cell = __builtin_convertvector(p + tsl::LaneSteps(h) * d / fn, I4);
    std::memcpy(out + h, &cell, sizeof cell);
  }
}

inline bool UseFootprint(bool validPrevious) { return _Quality == 1 && validPrevious; }
inline bool UseFootprint(const __PrevInfo* previous) { return UseFootprint(previous && previous->valid); }

}  // namespace

bool TextureUsable(const __Texture* t) {
  return t && t->present && t->pixels && t->width > 0 && t->height > 0 && t->width <= (1 << 24) &&
         t->height <= (1 << 24);
}

namespace {
// A map coordinate f brought onto [0, n) (repeating).
inline float WrapCoord(float f, int n) {
  if (!std::isfinite(f)) return 0.0f;
  if (f >= 0 && f < n) return f;  // already on the map (the usual case): no division
  if (std::fabs(f) < 2.0e9f)
    f -= static_cast<float>((static_cast<long long>(f) / n) * n);
  else
    f = std::fmod(f, static_cast<float>(n));
  if (f < 0) f += n;
  if (f >= n) f = static_cast<float>(n - 1);
  return f;
}

// MapTexCoords, inline for the per-pixel lookups.
inline void MapCoords(const bitmap3ds* map, int width, int height, float u, float v, float& fu, float& fv) {
  fu = WrapCoord((map->uScale * u + map->uOffset) * static_cast<float>(width - 1), width);
  fv = WrapCoord((map->vScale * v + map->vOffset) * static_cast<float>(height - 1), height);
}

// MapCoords for four points at once: each lane does the single operations.
inline void MapCoords4(const bitmap3ds* map, int width, int height, const F4& u, const F4& v, F4& fu, F4& fv) {
  fu = (map->uScale * u + map->uOffset) * static_cast<float>(width - 1);
  fv = (map->vScale * v + map->vOffset) * static_cast<float>(height - 1);
  const I4 on = (fu >= 0) & (fu < static_cast<float>(width)) & (fv >= 0) & (fv < static_cast<float>(height));
  if (on[0] & on[1] & on[2] & on[3]) return;
  for (int i = 0; i < 4; ++i) fu[i] = WrapCoord(fu[i], width), fv[i] = WrapCoord(fv[i], height);
}
}  // namespace

void MapTexCoords(const bitmap3ds* map, int width, int height, float u, float v, float& fu, float& fv) {
  MapCoords(map, width, height, u, v, fu, fv);
}

void CaltTextPixel(float& red, float& green, float& blue, const bitmap3ds* map, const __Texture* texture,
                   float& strength, uint8_t& ok, float u, float v, const __PrevInfo* previous) {
  if (!TextureUsable(texture) || !map) {
    ok = 0;
    return;
  }
  strength = ClampF(strength, 0.0f, 1.0f);
  if (!ok) return;
  const int W = texture->width, H = texture->height;
  float fu, fv;
  MapCoords(map, W, H, u, v, fu, fv);
  // Column 1 (not 0) is the right neighbour of the last column; a one-wide map has only column 0.
  const int x1 = TruncI(fu) + 1 > W - 1 ? std::min(1, W - 1) : TruncI(fu) + 1;
  const int y1 = TruncI(fv) + 1 > H - 1 ? std::min(1, H - 1) : TruncI(fv) + 1;
  Texel s;
  if (_Quality == 0) {
    s = ReadTexel(texture, TruncI(fu), TruncI(fv));
  } else if (!UseFootprint(previous)) {
    s = Bilinear(texture, fu, fv, x1, y1);
  } else {
    float pu, pv;
    MapCoords(map, W, H, previous->u, previous->v, pu, pv);
    const float du = fu - pu, dv = fv - pv;
    const int adu = std::abs(TruncI(du)), adv = std::abs(TruncI(dv));
    if (adu + adv <= 2) {
      s = Bilinear(texture, fu, fv, x1, y1);
    } else {
      const int nu = FootprintSteps(adu), nv = FootprintSteps(adv);
      int xs[kGridLanes], ys[kGridLanes];  // the grid, computed once per column and row
      FootprintGrid(pu, du, nu, xs);
      FootprintGrid(pv, dv, nv, ys);
      s = {0, 0, 0, 0};
      for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) Accumulate(s, ReadTexel(texture, xs[i], ys[j]), 1.0f);
      const float n = static_cast<float>(nu * nv);
      s.r /= n, s.g /= n, s.b /= n, s.a /= n;
    }
  }
  const float m = static_cast<float>(MAXVAL);
  red = s.r / m, green = s.g / m, blue = s.b / m;
  strength *= s.a / m;
}

namespace {

// r + g + b of every texel of a bump map, made once per render: the bump's
// footprint reads three texels a grid point, up to 300 a pixel. Each value is
// what Sum3(ReadTexel()) gives, so sums over them are bit for bit the same.
struct BumpSums {
  const __Texture* texture = nullptr;
  std::vector<float> sums;
  // The same as whole numbers when every texel is one and any footprint's
  // sum stays below 2^24: then each partial float sum is exact, and integer
  // sums in any order give the same float.
  std::vector<int32_t> whole;
  // The same again in 16 bits when every value fits (8-bit maps), followed
  // by kWeightSpan zeros for WeightedRow's reads past the last texel.
  std::vector<int16_t> narrow;
  float At(size_t i) const { return whole.empty() ? sums[i] : static_cast<float>(whole[i]); }
};
std::vector<BumpSums> bumpSums;  // filled before a render's threads start, read-only while they run

constexpr size_t kMaxBumpSumTexels = size_t(1) << 22;  // beyond this the map is read texel by texel

inline float Sum3(const Texel& t) { return t.r + t.g + t.b; }

const BumpSums* FindBumpSums(const __Texture* t) {
  for (const BumpSums& b : bumpSums)
    if (b.texture == t) return &b;
  return nullptr;
}

// Footprint sum of one grid: texel (xs[i], ys[j]) for every i < nu, j < nv, rows outer.
template <typename T>
float GridSum(const T* sums, int W, const int* xs, int nu, const int* ys, int nv) {
  T s = 0;
  for (int j = 0; j < nv; ++j) {
    const T* row = sums + static_cast<size_t>(ys[j]) * static_cast<size_t>(W);
    for (int i = 0; i < nu; ++i) s += row[xs[i]];
  }
  return static_cast<float>(s);
}

// The three footprint sums of whole texel values in one walk: the centre
// grid, the one to its right (columns xr) and the one below (rows yl).
// Integer sums are exact in any order, so this gives GridSum's values.
void WholeGridSums(const int32_t* sums, int W, const int* xs, const int* xr, int nu, const int* ys, const int* yl,
                   int nv, float& c, float& r, float& l) {
  int32_t sc = 0, sr = 0, sl = 0;
  for (int j = 0; j < nv; ++j) {
    const int32_t* row = sums + static_cast<size_t>(ys[j]) * static_cast<size_t>(W);
    const int32_t* below = sums + static_cast<size_t>(yl[j]) * static_cast<size_t>(W);
    for (int i = 0; i < nu; ++i) {
      sc += row[xs[i]];
      sr += row[xr[i]];
      sl += below[xs[i]];
    }
  }
  c = static_cast<float>(sc), r = static_cast<float>(sr), l = static_cast<float>(sl);
}

// A footprint's columns increase or decrease by steps of at most one texel
// (repeats included) when they lie within kWeightSpan texels: each row's
// share of a sum is then one short dot product of the row's texel values
// with how often each column is read.
constexpr int kWeightSpan = 16;

#ifdef __SSE2__
using Lanes = __m128i;
inline Lanes Add(Lanes a, Lanes b) { return _mm_add_epi32(a, b); }
// row[0 .. 8 * chunks) weighted by counts[0 .. 8 * chunks).
template <int chunks>
inline Lanes WeightedRow(const int16_t* row, const int16_t* counts) {
  const __m128i* t = reinterpret_cast<const __m128i*>(row);
  const __m128i* c = reinterpret_cast<const __m128i*>(counts);
  Lanes s = _mm_madd_epi16(_mm_loadu_si128(t), _mm_load_si128(c));
  if (chunks == 2) s = _mm_add_epi32(s, _mm_madd_epi16(_mm_loadu_si128(t + 1), _mm_load_si128(c + 1)));
  return s;
}
// The totals of c, r and l in lanes 0, 1 and 2 (and 3), added in registers.
inline I4 Totals(Lanes c, Lanes r, Lanes l) {
  const __m128i cr = _mm_add_epi32(_mm_unpacklo_epi32(c, r), _mm_unpackhi_epi32(c, r));
  const __m128i ll = _mm_add_epi32(_mm_unpacklo_epi32(l, l), _mm_unpackhi_epi32(l, l));
  return reinterpret_cast<I4>(_mm_add_epi32(_mm_unpacklo_epi64(cr, ll), _mm_unpackhi_epi64(cr, ll)));
}
#else
using Lanes = int32_t;
inline Lanes Add(Lanes a, Lanes b) { return a + b; }
template <int chunks>
inline Lanes WeightedRow(const int16_t* row, const int16_t* counts) {
  int32_t s = 0;
  for (int k = 0; k < 8 * chunks; ++k) s += int32_t(row[k]) * int32_t(counts[k]);
  return s;
}
inline I4 Totals(Lanes c, Lanes r, Lanes l) { return I4{c, r, l, l}; }
#endif

// The centre, right and lower sums of WholeGridSums (lanes 0, 1, 2) from the
// 16-bit values, for columns xs[i] - first < kWeightSpan and right columns
// xs[i] + stepU. Whole numbers: the same sums as adding texel by texel.
template <int chunks>
I4 NarrowGridSums(const int16_t* sums, int W, const int16_t* counts, int first, int stepU, const int* ys,
                  const int* yl, int nv) {
  Lanes sc{}, sr{}, sl{};
  for (int j = 0; j < nv; ++j) {
    const int16_t* row = sums + static_cast<size_t>(ys[j]) * static_cast<size_t>(W) + first;
    const int16_t* below = sums + static_cast<size_t>(yl[j]) * static_cast<size_t>(W) + first;
    sc = Add(sc, WeightedRow<chunks>(row, counts));
    sr = Add(sr, WeightedRow<chunks>(row + stepU, counts));
    sl = Add(sl, WeightedRow<chunks>(below, counts));
  }
  return Totals(sc, sr, sl);
}

// The three sums by NarrowGridSums when the columns allow it: all on the
// map, their right neighbours too (no wrap, no clamp), within kWeightSpan.
bool NarrowFootprint(const BumpSums& made, int W, const int* xs, int nu, int stepU, const int* ys, const int* yl,
                     int nv, I4& sums) {
  if (made.narrow.empty()) return false;
  const int lo = std::min(xs[0], xs[nu - 1]), hi = std::max(xs[0], xs[nu - 1]);  // the columns are monotonic
  if (lo < 0 || hi + stepU >= W || hi - lo >= kWeightSpan) return false;
  // The counts four bits each (none exceeds kMaxFootprint), in a register:
  // counts added to in memory stall the whole-vector reads of them.
  static_assert(kMaxFootprint < 16 && kWeightSpan * 4 == 64, "a count a nibble");
  uint64_t packed = 0;
  for (int i = 0; i < nu; ++i) {
    const unsigned k = static_cast<unsigned>(xs[i] - lo);
    if (k >= unsigned(kWeightSpan)) return false;  // not monotonic after all: never count past the span
    packed += uint64_t(1) << (4 * k);
  }
  alignas(16) int16_t counts[kWeightSpan];
#ifdef __SSE2__
  const __m128i nibbles = _mm_set_epi64x(0, static_cast<long long>(packed)), low = _mm_set1_epi8(0x0f);
  const __m128i bytes = _mm_unpacklo_epi8(_mm_and_si128(nibbles, low),
                                          _mm_and_si128(_mm_srli_epi64(nibbles, 4), low));  // count k in byte k
  _mm_store_si128(reinterpret_cast<__m128i*>(counts), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
  _mm_store_si128(reinterpret_cast<__m128i*>(counts) + 1, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
#else
  for (int k = 0; k < kWeightSpan; ++k) counts[k] = static_cast<int16_t>((packed >> (4 * k)) & 15);
#endif
  if (hi - lo < 8)
    sums = NarrowGridSums<1>(made.narrow.data(), W, counts, lo, stepU, ys, yl, nv);
  else
    sums = NarrowGridSums<2>(made.narrow.data(), W, counts, lo, stepU, ys, yl, nv);
  return true;
}

bool MakeBumpSums(const __Texture* t, BumpSums& b) {
  const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  if (n > kMaxBumpSumTexels) return false;
  b.texture = t;
  b.sums.resize(n);
  float most = 0;
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) {
      const float v = Sum3(ReadTexel(t, x, y));
      b.sums[static_cast<size_t>(y) * static_cast<size_t>(t->width) + static_cast<size_t>(x)] = v;
      most = std::max(most, v);
    }
  const bool unscaled = (t->converted != 0) == (_Deep == 1);  // no depth scaling: samples stay integers
  if (unscaled && most * (kMaxFootprint * kMaxFootprint) < 16777216.0f) {
    b.whole.assign(b.sums.begin(), b.sums.end());
    std::vector<float>().swap(b.sums);
    if (most <= 32767.0f) {
      b.narrow.assign(b.whole.begin(), b.whole.end());
      b.narrow.resize(b.whole.size() + kWeightSpan, 0);
    }
  }
  return true;
}

}  // namespace

void PrepareBumpSums(const __Texture* textures, int materialCount) {
  ReleaseBumpSums();
  if (!textures) return;
  for (int m = 0; m < materialCount; ++m) {
    const __Texture* t = &textures[static_cast<size_t>(m) * kTexPerMaterial + kTexBump];
    if (!t->present || !TextureUsable(t) || FindBumpSums(t)) continue;
    try {
      BumpSums b;
      if (MakeBumpSums(t, b)) bumpSums.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
      // this map is read texel by texel
    }
  }
}

void ReleaseBumpSums() { bumpSums.clear(); }

namespace {
// The bump's centre, right and lower values (lanes 0, 1, 2) at map point
// (fu, fv): the means over the footprint from (pu, pv) where footprint is
// set and it spans more than two texels, otherwise the texels themselves.
F4 BumpSlopes(const BumpSums* made, const __Texture* texture, int W, int H, float fu, float fv, bool footprint,
              float pu, float pv) {
  auto at = [&](int x, int y) {
    if (!made) return Sum3(ReadTexel(texture, x, y));
    x = ClampIndex(x, W), y = ClampIndex(y, H);
    return made->At(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x));
  };
  float c = 0, r = 0, l = 0;
  if (footprint) {
    const float du = fu - pu, dv = fv - pv;
    const int adu = std::abs(TruncI(du)), adv = std::abs(TruncI(dv));
    if (adu + adv > 2) {
      const int nu = FootprintSteps(adu), nv = FootprintSteps(adv);
      // The grid's columns (and their right neighbours) and rows (and the
      // rows below), computed once rather than for every texel.
      int xs[kGridLanes], xr[kGridLanes], ys[kGridLanes], yl[kGridLanes];
      FootprintGrid(pu, du, nu, xs);
      FootprintGrid(pv, dv, nv, ys);
      const int stepU = std::max(1, adu), stepV = std::max(1, adv);
      const int yFirst = std::min(ys[0], ys[nv - 1]), yLast = std::max(ys[0], ys[nv - 1]);  // the rows are monotonic
      if (yFirst >= 0 && yLast + stepV < H) {  // nothing to clamp or wrap
        for (int j = 0; j < nv; j += 4) {
          I4 y;
          std::memcpy(&y, ys + j, sizeof y);
          y += stepV;
          std::memcpy(yl + j, &y, sizeof y);
        }
      } else {
        for (int j = 0; j < nv; j += 4) {  // whole lanes: each as the single operations
          I4 y, below;
          std::memcpy(&y, ys + j, sizeof y);
          below = y + stepV < H ? y + stepV : I4{};
          if (made) {
            y = y < 0 ? I4{} : (y >= H ? I4{} + (H - 1) : y);
            below = below < 0 ? I4{} : (below >= H ? I4{} + (H - 1) : below);
          }
          std::memcpy(ys + j, &y, sizeof y);
          std::memcpy(yl + j, &below, sizeof below);
        }
      }
      // The three means in one packed division (each lane rounds as the single one does).
      const float n = static_cast<float>(nu * nv);
      if (made) {
        I4 sums;
        if (NarrowFootprint(*made, W, xs, nu, stepU, ys, yl, nv, sums)) return __builtin_convertvector(sums, F4) / n;
        for (int i = 0; i < nu; ++i) xr[i] = xs[i] + stepU < W ? xs[i] + stepU : 0;
        for (int i = 0; i < nu; ++i) xs[i] = ClampIndex(xs[i], W), xr[i] = ClampIndex(xr[i], W);
        if (made->whole.empty()) {
          const float* s = made->sums.data();
          c = GridSum(s, W, xs, nu, ys, nv), r = GridSum(s, W, xr, nu, ys, nv), l = GridSum(s, W, xs, nu, yl, nv);
        } else {
          WholeGridSums(made->whole.data(), W, xs, xr, nu, ys, yl, nv, c, r, l);
        }
      } else {
        for (int i = 0; i < nu; ++i) xr[i] = xs[i] + stepU < W ? xs[i] + stepU : 0;
        for (int j = 0; j < nv; ++j)
          for (int i = 0; i < nu; ++i) {
            c += at(xs[i], ys[j]);
            r += at(xr[i], ys[j]);
            l += at(xs[i], yl[j]);
          }
      }
      return F4{c, r, l, c} / n;
    }
  }
  const int x0 = TruncI(fu), y0 = TruncI(fv);
  const int x1 = x0 + 1 >= W ? x0 : x0 + 1;  // the last column has zero slope
  const int y1 = y0 + 1 >= H ? y0 : y0 + 1;
  return F4{at(x0, y0), at(x1, y0), at(x0, y1), 0.0f};
}
}  // namespace

int gSourceReach = 0;

namespace {
void (*gSourceWhole)(void*) = nullptr;
void* gSourceWholeContext = nullptr;
std::atomic<bool> gSourceEnded{false};
std::mutex gSourceLock;
}  // namespace

void PromiseSourceReach(int rows, void (*whole)(void*), void* context) {
  gSourceReach = rows > 0 && whole ? rows : 0;
  gSourceWhole = whole, gSourceWholeContext = context;
  gSourceEnded.store(false, std::memory_order_relaxed);
}

void SourceFarAbove() {
  if (gSourceEnded.load(std::memory_order_acquire)) return;
  // The other threads that get here wait for the source too.
  std::lock_guard<std::mutex> hold(gSourceLock);
  if (gSourceEnded.load(std::memory_order_relaxed)) return;
  if (gSourceWhole) gSourceWhole(gSourceWholeContext);
  gSourceEnded.store(true, std::memory_order_release);
}

void CaltTextPixelBUMP(float& nx, float& ny, float& nz, const bitmap3ds* map, const __Texture* texture,
                       float& strength, uint8_t& ok, float u, float v, const __PrevInfo* previous) {
  // A map with sums made for this render was found usable when they were made.
  const BumpSums* made = FindBumpSums(texture);
  if (!map || (!made && !TextureUsable(texture))) {
    ok = 0;
    return;
  }
  if (_Deep == 1) strength *= 0.0077819824f;  // 255 / 32768: the same slope as in 8 bits
  if (!ok) return;
  const int W = texture->width, H = texture->height;
  float fu, fv, pu = 0, pv = 0;
  MapCoords(map, W, H, u, v, fu, fv);
  const bool footprint = UseFootprint(previous);
  if (footprint) MapCoords(map, W, H, previous->u, previous->v, pu, pv);
  const F4 m = BumpSlopes(made, texture, W, H, fu, fv, footprint, pu, pv);
  const float c = m[0], r = m[1], l = m[2];
  strength /= 10.0f;
  nx -= (r - c) * strength;
  ny -= (l - c) * strength;
  (void)nz;
}

void BumpPixels(int count, float* nx, float* ny, const bitmap3ds* map, const __Texture* texture, float strength,
                const float* u, const float* v, const uint8_t* previous, const float* pu, const float* pv) {
  const BumpSums* made = FindBumpSums(texture);
  if (!map || (!made && !TextureUsable(texture))) return;
  if (_Deep == 1) strength *= 0.0077819824f;
  strength /= 10.0f;
  const int W = texture->width, H = texture->height;
  F4 U, V, PU, PV, fu, fv, qu{}, qv{};
  bool footprint[4];
  bool anyFootprint = false;
  if (count == 4) {
    // Whole-vector loads and a mask: lanes put together one by one in memory
    // stall the vector reads of them.
    std::memcpy(&U, u, sizeof U), std::memcpy(&V, v, sizeof V);
    std::memcpy(&PU, pu, sizeof PU), std::memcpy(&PV, pv, sizeof PV);
    for (int i = 0; i < 4; ++i) footprint[i] = UseFootprint(previous[i] != 0), anyFootprint |= footprint[i];
    const I4 on = I4{footprint[0], footprint[1], footprint[2], footprint[3]} != 0;
    PU = reinterpret_cast<F4>(reinterpret_cast<I4>(PU) & on), PV = reinterpret_cast<F4>(reinterpret_cast<I4>(PV) & on);
  } else {
    for (int i = 0; i < 4; ++i) {
      const int k = i < count ? i : 0;  // lanes past count repeat the first pixel
      U[i] = u[k], V[i] = v[k];
      footprint[i] = UseFootprint(previous[k] != 0);
      anyFootprint |= footprint[i];
      PU[i] = footprint[i] ? pu[k] : 0.0f, PV[i] = footprint[i] ? pv[k] : 0.0f;
    }
  }
  MapCoords4(map, W, H, U, V, fu, fv);
  if (anyFootprint) MapCoords4(map, W, H, PU, PV, qu, qv);
#ifdef __SSE2__
  if (count == 4) {
    // The normals changed and stored whole: the shader reads them back as
    // vectors at once, which lane-by-lane stores would stall.
    F4 m[4];
    for (int i = 0; i < 4; ++i) m[i] = BumpSlopes(made, texture, W, H, fu[i], fv[i], footprint[i], qu[i], qv[i]);
    const __m128 t0 = _mm_unpacklo_ps(m[0], m[1]), t1 = _mm_unpacklo_ps(m[2], m[3]);
    const __m128 t2 = _mm_unpackhi_ps(m[0], m[1]), t3 = _mm_unpackhi_ps(m[2], m[3]);
    const F4 c = _mm_movelh_ps(t0, t1), r = _mm_movehl_ps(t1, t0), l = _mm_movelh_ps(t2, t3);
    F4 x, y;
    std::memcpy(&x, nx, sizeof x), std::memcpy(&y, ny, sizeof y);
    x -= (r - c) * strength;
    y -= (l - c) * strength;
    std::memcpy(nx, &x, sizeof x), std::memcpy(ny, &y, sizeof y);
    return;
  }
#endif
  for (int i = 0; i < count; ++i) {
    const F4 m = BumpSlopes(made, texture, W, H, fu[i], fv[i], footprint[i], qu[i], qv[i]);
    const float c = m[0], r = m[1], l = m[2];
    nx[i] -= (r - c) * strength;
    ny[i] -= (l - c) * strength;
  }
}

namespace {
// Where the reflected ray hits the environment box, as a 0..1 map coordinate
// along one axis (p, rp: the axis coordinate and ray component).
float BoxCoord(float p, float rp, float z, float rz, float h) {
  const float S = 2 * h;
  if (!(std::fabs(rz) >= 0.0001f || std::fabs(rp) >= 0.0001f)) return (p + h) / S;
  const float c = p * rz - z * rp;
  float key = 1e21f, coord = p;
  if (std::fabs(rz) >= 0.00001f) {
    const float hit = rz >= 0 ? (c + h * rp) / rz : (c - h * rp) / rz;
    key = hit * hit + h * h;
    coord = hit;
  }
  if (std::fabs(rp) >= 0.00001f) {
    const float hit = rp >= 0 ? (h * rz - c) / rp : -(c + h * rz) / rp;
    const float k2 = h * h + hit * hit;
    if (k2 < key) coord = hit;
  }
  return (h + coord) / S;
}
}  // namespace

void CaltTextPixelRefl(float& red, float& green, float& blue, const bitmap3ds* map, const __Texture* texture,
                       float& strength, uint8_t& ok, float x, float y, float z, float nx, float ny, float nz) {
  if (!TextureUsable(texture) || !map) {
    ok = 0;
    return;
  }
  const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;  // view (0,0,1) mirrored in the normal
  const float h = static_cast<float>(std::max(1, Zwidth));
  const float u = BoxCoord(x, rx, z, rz, h);
  const float v = BoxCoord(y, ry, z, rz, h);
  strength = ClampF(strength, 0.0f, 1.0f);
  if (!ok) return;
  const int W = texture->width, H = texture->height;
  float fu, fv;
  MapCoords(map, W, H, u, v, fu, fv);
  Texel s;
  if (_Quality == 0)
    s = ReadTexel(texture, TruncI(fu), TruncI(fv));
  else
    s = Bilinear(texture, fu, fv, std::min(TruncI(fu) + 1, W - 1), std::min(TruncI(fv) + 1, H - 1));
  const float m = static_cast<float>(MAXVAL);
  red = s.r / m, green = s.g / m, blue = s.b / m;
}

float BackGlassFromLayers(float depth, const uint8_t* source, uint8_t* result, size_t p, int channel,
                          float tolerance) {
  const size_t pc = p + static_cast<size_t>(channel);
  if (OwnGlassPass()) {  // multiple refraction: what other glass left in byteGLASS
    const size_t pix = p / 4;
    const float g = ZBuffGLASS[pix];
    if (std::fabs(g - depth) < tolerance) return static_cast<float>(_GetByte(byteGLASS, pc));
    float value;
    if (_GetByte(result, p + 3) == MAXVAL && g > -1e37f) {
      value = static_cast<float>(_GetByte(result, pc));
      _SetByte(byteGLASS, pc, _GetByte(result, pc));
    } else {
      value = static_cast<float>(_GetByte(byteGLASS, pc));
    }
    if (channel == 2) ZBuffGLASS[pix] = depth;
    return value;
  }
  // Front pass after a back pass: the back faces show through by their alpha.
  const float s = static_cast<float>(_GetByte(source, pc));
  if (_GetByte(byteGLASS, p + 3) == 0) return s;
  const float A = static_cast<float>(_GetByte(result, p + 3)) / static_cast<float>(MAXVAL);
  return s * (1 - A) + static_cast<float>(_GetByte(byteGLASS, pc)) * A;
}
