// Draw mode 0 and the one-pixel DDA lines.
#include <cmath>

#include "render/DrawModes.h"
#include "render/Lines.h"
#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

using tsl::CeilI;
using tsl::FloorI;
using tsl::TruncI;

namespace {

inline bool LineCoordOk(float v) { return v >= -kMaxLineCoord && v <= kMaxLineCoord; }  // false for NaN

// Steps along the longer axis from the end with the smaller coordinate there,
// one pixel a step, while the far end is not reached; put(x, y) for each step
// that can land inside width x height. The step count is an integer, so huge
// coordinates cannot stall the walk.
template <typename Put>
void Dda(float x0, float y0, float x1, float y1, int width, int height, Put&& put) {
  if (!LineCoordOk(x0) || !LineCoordOk(y0) || !LineCoordOk(x1) || !LineCoordOk(y1)) return;
  const float dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return;
  const bool alongX = std::fabs(dx) > std::fabs(dy);
  // (a, b): major and minor coordinate of the start; len: the major extent.
  // The major axis's difference is the larger one, so it is not zero.
  const float slope = alongX ? dy / dx : dx / dy;
  float a0 = x0, b0 = y0, a1 = x1;
  int limit = width;
  if (!alongX) a0 = y0, b0 = x0, a1 = y1, limit = height;
  if (a1 < a0) {  // start from the smaller coordinate
    a0 = alongX ? x1 : y1, b0 = alongX ? y1 : x1, a1 = alongX ? x0 : y0;
  }
  const double len = double(a1) - a0;
  const int n = std::max(1, CeilI(len));  // steps k with a0 + k < a1, the first always
  // Steps whose major coordinate truncates into 0..limit - 1.
  const int kLo = std::max(0, FloorI(-1.0 - a0) + 1), kHi = std::min(n - 1, CeilI(double(limit) - a0) - 1);
  for (int k = kLo; k <= kHi; ++k) {
    const float a = float(double(a0) + k), b = b0 + float(k) * slope;
    if (alongX)
      put(a, b);
    else
      put(b, a);
  }
}

// Pixel (trunc x, trunc y) of a width x height image, or false.
inline bool PixelAt(int width, int height, float x, float y, size_t& i) {
  const int px = TruncI(x), py = TruncI(y);
  if (px < 0 || py < 0 || px >= width || py >= height) return false;
  if (py < drawBand.y0 || py >= drawBand.y1) return false;  // another thread's rows
  i = (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4;
  return true;
}

}  // namespace

bool LineSelected(float F) {
  return (F >= 0 && _DrawBackFaces1 == 0) || (F < 0 && _DrawBackFaces1 == 1) || _DubleSide != 0;
}

void DrawPixInvert(uint8_t* dest, const uint8_t* src, int width, int height, float x, float y) {
  size_t i;
  if (!PixelAt(width, height, x, y, i)) return;
  _SetByte(dest, i + 3, MAXVAL);
  for (size_t c = 0; c < 3; ++c) _SetByte(dest, i + c, MAXVAL - _GetByte(src, i + c));
}

void DrawPixColor(int32_t red, int32_t green, int32_t blue, uint8_t* dest, int width, int height, float x, float y) {
  size_t i;
  if (!PixelAt(width, height, x, y, i)) return;
  _SetByte(dest, i, red), _SetByte(dest, i + 1, green), _SetByte(dest, i + 2, blue);
  _SetByte(dest, i + 3, MAXVAL);
}

void LineDrawRought(float x0, float y0, float x1, float y1, uint8_t* dest, const uint8_t* src, int width,
                    int height) {
  Dda(x0, y0, x1, y1, width, height, [&](float x, float y) { DrawPixInvert(dest, src, width, height, x, y); });
}

void LineDrawColor(int32_t red, int32_t green, int32_t blue, float x0, float y0, float x1, float y1, uint8_t* dest,
                   int width, int height) {
  Dda(x0, y0, x1, y1, width, height,
      [&](float x, float y) { DrawPixColor(red, green, blue, dest, width, height, x, y); });
}

void DrawLineRoughtOneTr(const RenderScene& s, const __Triangle3ds& t) {
  const __Point3ds* p[3];
  if (!s.TryVertices(t, p[0], p[1], p[2])) return;
  for (int k = 0; k < 3; ++k) {
    const __Point3ds &a = *p[k], &b = *p[(k + 1) % 3];
    LineDrawRought(a.x + s.offX, a.y + s.offY, b.x + s.offX, b.y + s.offY, s.dest, s.src, s.width, s.height);
  }
}

void DrawScenesLineRought(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    const __Triangle3ds& t = s.triangles[i];
    const __Point3ds* p[3];
    if (!s.TryVertices(t, p[0], p[1], p[2])) continue;
    if (LineSelected(FacingValue(*p[0], *p[1], *p[2]))) DrawLineRoughtOneTr(s, t);
  }
}
