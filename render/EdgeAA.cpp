#include "render/EdgeAA.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Settings.h"

using tsl::ClampF;
using tsl::FloorI;
using tsl::TruncI;

void RenderPixelNormRastr(float opacity, uint8_t* dest, float red, float green, float blue, const EdgeLine& line,
                          int x, int y, float w) {
  const float k = LineBandCoverage(line, float(x), float(y), w, _DrawMode <= kModeWire);
  if (k > 0) SetGetPixelRastr(dest, red, green, blue, x, y, opacity * k);
}

void RenderPixelKonchikNormRastr(float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                                 float blue, const EdgeLine& line, int x, int y, float w) {
  if (line.Z > 0.01f) {  // an edge shorter than 0.1 pixel draws nothing
    float fx, fy;
    FootOnLine(line, float(x), float(y), fx, fy);
    if (!checkKonchik(line, fx, fy)) {
      RenderPixelNormRastr(opacity, dest, red, green, blue, line, x, y, w);
    } else {
      const float k = EndCoverage(line, float(x), float(y), fx, fy, w);
      if (k > 0) SetGetPixelRastr(dest, red, green, blue, x, y, opacity * k);
    }
  }
  if (ZBuff) ZBuff[index] = oldDepth;
}

PixelRect BorderRect(float minX, float minY, float maxX, float maxY, float mx, float my, float offX, float offY) {
  return {FloorI(double(minX) - mx + offX), FloorI(double(minY) - my + offY), FloorI(double(offX) + maxX + mx),
          FloorI(double(offY) + maxY + my)};
}

namespace {
void Box(const __Point3ds* const p[3], float& x0, float& y0, float& x1, float& y1) {
  x0 = std::min({p[0]->x, p[1]->x, p[2]->x}), x1 = std::max({p[0]->x, p[1]->x, p[2]->x});
  y0 = std::min({p[0]->y, p[1]->y, p[2]->y}), y1 = std::max({p[0]->y, p[1]->y, p[2]->y});
}
}  // namespace

PixelRect TriangleBorderRect(const __Point3ds* const p[3], float offX, float offY) {
  float x0, y0, x1, y1;
  Box(p, x0, y0, x1, y1);
  return BorderRect(x0, y0, x1, y1, 3, 3, offX, offY);
}

bool PatchBorderRect(const __Point3ds* const p[3], float offX, float offY, PixelRect& r) {
  float x0, y0, x1, y1;
  Box(p, x0, y0, x1, y1);
  if (!(x1 - x0 <= kMaxCoord && y1 - y0 <= kMaxCoord)) return false;  // huge or NaN: never drawable
  const float mx = std::max(3.0f, std::fabs(float(FloorI(x1 - x0))));
  const float my = std::max(3.0f, std::fabs(float(FloorI(y1 - y0))));
  r = BorderRect(x0, y0, x1, y1, mx, my, offX, offY);
  return true;
}

namespace {
// The rectangle clipped to the rows this thread draws; false when empty.
bool ClipRect(int& xa, int& ya, int& xb, int& yb) {
  xa = std::max(xa, 0), ya = std::max(ya, DrawTop());
  xb = std::min(xb, Zwidth), yb = std::min(yb, DrawBottom());
  return xa < xb && ya < yb;
}
}  // namespace

void fillrect0(int xa, int ya, int xb, int yb) {
  if (!byteBORDER || !ClipRect(xa, ya, xb, yb)) return;
  const size_t bpp = PixelBytes();
  for (int y = ya; y < yb; ++y)
    std::memset(byteBORDER + SampleIndex(xa, y) / 4 * bpp, 0, static_cast<size_t>(xb - xa) * bpp);
}

namespace {
template <typename S>
inline typename PixelSamples<S>::Lanes LoadPixel(const S* at) {
  typename PixelSamples<S>::Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <typename S>
inline void StorePixel(S* at, typename PixelSamples<S>::Lanes v) {
  std::memcpy(at, &v, sizeof v);
}

// Whether none of the n pixels from p has any alpha: read a word at a time.
template <typename S>
inline bool NoAlpha(const S* p, int n) {
  using Samples = typename PixelSamples<S>::Lanes;
  constexpr int kPerWord = int(sizeof(uint64_t) / sizeof(Samples));
  static_assert(kPerWord >= 1 && sizeof(uint64_t) % sizeof(Samples) == 0, "whole pixels a word");
  Samples alpha[kPerWord] = {};
  for (Samples& a : alpha) a[3] = S(~S(0));
  uint64_t mask, any = 0;
  std::memcpy(&mask, alpha, sizeof mask);
  for (int i = 0; i < n; i += kPerWord) {
    uint64_t w;
    std::memcpy(&w, p + 4 * i, sizeof w);
    any |= w;
  }
  return (any & mask) == 0;
}

// mixrect over an already clipped rectangle, for samples of type S; with
// clear, each border pixel is zeroed once read (the rows are in the cache
// then, and a clear of its own would walk them again). A pixel's samples
// are read and written together, each lane as the sample alone would be,
// and kept in registers: a lane stored alone and read back with the others
// waits for the store.
template <typename S>
void MixRect(uint8_t* destLayer, int xa, int ya, int xb, int yb, bool clear) {
  using Samples = typename PixelSamples<S>::Lanes;
  using tsl::F4;
  S* const border = reinterpret_cast<S*>(byteBORDER);
  S* const back = reinterpret_cast<S*>(byteBACK);
  S* const compare = reinterpret_cast<S*>(byteCOMPARE);
  S* const dest = reinterpret_cast<S*>(destLayer);
  const int32_t M = MAXVAL;
  const float fM = static_cast<float>(M);
  // The colour samples of a pixel, without its alpha: what stays of the old pixel where only they are written.
  const Samples alphaOnly = {0, 0, 0, S(~S(0))};
  auto setColour = [&](S* at, Samples colour) { StorePixel(at, (LoadPixel(at) & alphaOnly) | (colour & ~alphaOnly)); };
  // A partial pixel whose colour is this close to the remembered edge's is the same surface.
  const int32_t sameEdge = sizeof(S) == 2 ? 20 * M / 255 : 20;
  // Pixels tested at once for no alpha at all (most of a rectangle but its triangle).
  constexpr int kRun = 8;
  auto mix = [&](size_t p) {
    Samples bp = LoadPixel(border + p);
    if (clear) StorePixel(border + p, Samples{});
    const int32_t b = bp[3];
    if (b == 0) return;
    if (b >= M) {
      setColour(back + p, bp);
      setColour(compare + p, bp);
      bp[3] = S(M);
      StorePixel(dest + p, bp);
      return;
    }
    const Samples dp = LoadPixel(dest + p);
    const int32_t d = dp[3];
    if (d == 0) {
      StorePixel(dest + p, bp);
      return;
    }
    Samples cp = LoadPixel(compare + p);
    const int32_t cmpA = cp[3];
    int32_t diff = 0;
    for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(int32_t(cp[c]) - int32_t(bp[c])));
    int32_t q;
    Samples base;
    if (cmpA == 0 || diff >= sameEdge) {  // a new edge: remember what lies under it
      setColour(back + p, dp);
      StorePixel(compare + p, bp);
      base = dp;
      q = b;
    } else {  // the same edge again: blend over what lay under the first cover
      base = LoadPixel(back + p);
      q = std::max(cmpA, b);
      cp[3] = S(q);
      StorePixel(compare + p, cp);
    }
    const float fq = float(q) / float(M);
    F4 v = __builtin_convertvector(__builtin_convertvector(bp, tsl::I4), F4) * fq +
           __builtin_convertvector(__builtin_convertvector(base, tsl::I4), F4) * (1 - fq);
    v = v > 0.0f ? v : 0.0f;  // RoundSample, lane by lane
    v = v < fM ? v : fM;
    tsl::I4 out = __builtin_convertvector(v + 0.5f, tsl::I4);
    out[3] = std::max(d, q);
    StorePixel(dest + p, SamplesOf<S>(out));
  };
  for (int y = ya; y < yb; ++y) {
    const size_t row = SampleIndex(0, y);
    for (int x0 = xa; x0 < xb; x0 += kRun) {
      const size_t p0 = row + 4 * static_cast<size_t>(x0);
      const int n = std::min(kRun, xb - x0);
      if (n == kRun && NoAlpha(border + p0, kRun)) {
        if (clear) std::memset(border + p0, 0, kRun * sizeof(Samples));
        continue;
      }
      for (int i = 0; i < n; ++i) mix(p0 + 4 * static_cast<size_t>(i));
    }
  }
}

void MixClipped(uint8_t* dest, int xa, int ya, int xb, int yb, bool clear) {
  if (_Deep == 1)
    MixRect<uint16_t>(dest, xa, ya, xb, yb, clear);
  else
    MixRect<uint8_t>(dest, xa, ya, xb, yb, clear);
}
}  // namespace

void mixrect(uint8_t* dest, int xa, int ya, int xb, int yb) {
  if (!byteBORDER || !ClipRect(xa, ya, xb, yb)) return;
  MixClipped(dest, xa, ya, xb, yb, false);
}

void MergeDirtyBorder(uint8_t* dest, const PixelRect& r) {
  if (borderDirty.Empty()) return;
  const DirtyBox w = borderDirty;
  borderDirty.Reset();
  if (!byteBORDER) return;
  int xa = std::max(r.xa, w.x0), ya = std::max(r.ya, w.y0);
  int xb = std::min(r.xb, w.x1 + 1), yb = std::min(r.yb, w.y1 + 1);
  int wxa = w.x0, wya = w.y0, wxb = w.x1 + 1, wyb = w.y1 + 1;
  const bool merged = ClipRect(xa, ya, xb, yb);
  if (!ClipRect(wxa, wya, wxb, wyb)) return;
  // Mostly the written box lies inside r and the merge clears all of it;
  // what it wrote outside r is never merged, only cleared.
  const bool whole = merged && xa == wxa && ya == wya && xb == wxb && yb == wyb;
  if (merged) MixClipped(dest, xa, ya, xb, yb, whole);
  if (!whole) fillrect0(wxa, wya, wxb, wyb);
}

float CalcSquareTr(const __Triangle& t, const __Point* P) {
  const __Point &a = P[t.a], &b = P[t.b], &c = P[t.c];
  return std::fabs(a.x * b.y - a.y * b.x - (a.x * c.y - a.y * c.x) + (b.x * c.y - b.y * c.x)) / 2;
}

void GetBoundTr(const __Triangle& t, const __Point* P, float& minX, float& minY, float& maxX, float& maxY) {
  minX = minY = 1e11f;
  maxX = maxY = -1e11f;
  for (int32_t i : {t.a, t.b, t.c}) {
    minX = std::min(minX, P[i].x), minY = std::min(minY, P[i].y);
    maxX = std::max(maxX, P[i].x), maxY = std::max(maxY, P[i].y);
  }
}
