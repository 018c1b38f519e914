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

void RenderPixelKonchikNormRastr(float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                                 float blue, const EdgeLine& line, int x, int y, float w) {
  WriteBandPixel(EdgeCoverage(line, float(x), float(y), w), opacity, dest, index, oldDepth, red, green, blue, x, y);
}

void WriteBandPixel(float k, float opacity, uint8_t* dest, size_t index, float oldDepth, float red, float green,
                    float blue, int x, int y) {
  if (k > 0) SetGetPixelRastr(dest, red, green, blue, x, y, opacity * k);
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
// mixrect over an already clipped rectangle, for samples of type S.
template <typename S>
void MixRect(uint8_t* dest, int xa, int ya, int xb, int yb) {
  uint8_t* const border = byteBORDER;
  uint8_t* const back = byteBACK;
  uint8_t* const compare = byteCOMPARE;
  const int32_t M = MAXVAL;
  const float fM = static_cast<float>(M);
  auto get = GetSample<S>;
  auto set = SetSample<S>;
  auto store = [fM](uint8_t* buffer, size_t i, float v) { SetSample<S>(buffer, i, RoundSample(v, fM)); };
  // A partial pixel whose colour is this close to the remembered edge's is the same surface.
  const int32_t sameEdge = sizeof(S) == 2 ? 20 * M / 255 : 20;
  for (int y = ya; y < yb; ++y) {
    const size_t row = SampleIndex(0, y);
    for (int x = xa; x < xb; ++x) {
      const size_t p = row + 4 * static_cast<size_t>(x);
      const int32_t b = get(border, p + 3);
      if (b == 0) continue;
      if (b >= M) {
        for (int c = 0; c < 3; ++c) {
          const int32_t v = get(border, p + c);
          set(dest, p + c, v), set(back, p + c, v), set(compare, p + c, v);
        }
        set(dest, p + 3, M);
        continue;
      }
      const int32_t d = get(dest, p + 3);
      if (d == 0) {
        for (int c = 0; c < 3; ++c) set(dest, p + c, get(border, p + c));
        set(dest, p + 3, b);
        continue;
      }
      const int32_t cmpA = get(compare, p + 3);
      int32_t diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(get(compare, p + c) - get(border, p + c)));
      int32_t q;
      const uint8_t* base;
      if (cmpA == 0 || diff >= sameEdge) {  // a new edge: remember what lies under it
        for (int c = 0; c < 3; ++c) {
          set(back, p + c, get(dest, p + c));
          set(compare, p + c, get(border, p + c));
        }
        set(compare, p + 3, b);
        base = dest;
        q = b;
      } else {  // the same edge again: blend over what lay under the first cover
        base = back;
        q = std::max(cmpA, b);
        set(compare, p + 3, q);
      }
      const float fq = float(q) / float(M);
      for (int c = 0; c < 3; ++c)
        store(dest, p + c, float(get(border, p + c)) * fq + float(get(base, p + c)) * (1 - fq));
      set(dest, p + 3, std::max(d, q));
    }
  }
}
}  // namespace

void mixrect(uint8_t* dest, int xa, int ya, int xb, int yb) {
  if (!byteBORDER || !ClipRect(xa, ya, xb, yb)) return;
  if (_Deep == 1)
    MixRect<uint16_t>(dest, xa, ya, xb, yb);
  else
    MixRect<uint8_t>(dest, xa, ya, xb, yb);
}

void MergeDirtyBorder(uint8_t* dest, const PixelRect& r) {
  if (borderDirty.Empty()) return;
  const DirtyBox w = borderDirty;
  borderDirty.Reset();
  mixrect(dest, std::max(r.xa, w.x0), std::max(r.ya, w.y0), std::min(r.xb, w.x1 + 1), std::min(r.yb, w.y1 + 1));
  fillrect0(w.x0, w.y0, w.x1 + 1, w.y1 + 1);  // writes outside r too: they are never merged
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
