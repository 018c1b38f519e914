#include "engine/PathRaster.h"

#include <cmath>
#include <cstddef>

#include "engine/Bezier.h"
#include "engine/WorkPath.h"
#include "host/ImageGlobals.h"

namespace {

// Far more points than a segment can have pixels; bounds the loop for a
// length or scale from outside.
constexpr int kMaxSegmentSteps = 1 << 20;
constexpr int kMaxCrossArm = 1 << 12;

}  // namespace

void testPointPath(float x, float y) {
  if (!_byte || _width <= 0 || _height <= 0 || _rowbytes < 4 * _width) return;
  const float scale = SafeScaleF();
  const float col = x / scale - Starti, row = y / scale - Startj;
  if (!(col >= 0 && col < _width && row >= 0 && row < _height)) return;
  uint8_t* p = _byte + static_cast<ptrdiff_t>(row) * _rowbytes + 4 * static_cast<ptrdiff_t>(col);
  p[0] = 255;
  p[1] = 0;
  p[2] = 0;
  p[3] = 255;
}

void drawCrossTestPath(float x, float y, int r) {
  if (r > kMaxCrossArm) r = kMaxCrossArm;
  for (int i = -r; i <= r; ++i) {
    testPointPath(x + i, y);
    testPointPath(x, y + i);
  }
}

void RasterSegmentTest(const float X[4], const float Y[4], float L) {
  const float scale = SafeScaleF();
  const double step = L > 0 && std::isfinite(L) ? scale / static_cast<double>(L) : 1.0;
  const int n = step * kMaxSegmentSteps < 1 ? kMaxSegmentSteps : static_cast<int>(1 / step);
  // Counted steps, so a float sum of small steps cannot stall or drift.
  for (int i = 0; i <= n; ++i) {
    const float t = n == kMaxSegmentSteps ? static_cast<float>(i) / n : static_cast<float>(i * step);
    testPointPath(Bezier(t, X), Bezier(t, Y));
  }
}

void RasterPath() {
  for (const PathSegment* s = _headSegment; s; s = s->next) {
    RasterSegmentTest(s->x, s->y, s->length);
    drawCrossTestPath(s->x[0], s->y[0], 12);
    drawCrossTestPath(s->x[3], s->y[3], 12);
    drawCrossTestPath(s->x[1], s->y[1], 4);
    drawCrossTestPath(s->x[2], s->y[2], 4);
  }
}
