/*
 * Fills triangles with one colour, softening the edges by coverage. __RasterSolid checks the
 * buffer and sets the global image size, row length and sample maximum, which has to happen before
 * any triangle is drawn because FillMissesTarget reads Zwidth. Each triangle with valid vertex
 * indices is then set up, dropped if it cannot reach the image, and walked by FlatWalk, which
 * hands its pixels to SolidPixels.
 */
#include "render/Solid.h"

#include "render/EdgeAA.h"
#include "render/FlatWalk.h"
#include "render/RasterScene.h"
#include "render/Settings.h"

namespace {

class SolidPixels {
 public:
  SolidPixels(uint8_t* dest, const SolidColour& c) : dest_(dest), c_(c) {}
  void Interior(int x, int row) { SetGetPixelRastr(dest_, c_.red, c_.green, c_.blue, x, row, c_.opacity); }
  void Band(int x, int row, const EdgeLine& line) { Edge(x, row, line); }
  void Edge(int x, int row, const EdgeLine& line) {
    // Coverage scales the opacity, not the colour: at opacity 0.8 a pixel covered by half is
    // blended with 0.4.
    const float k = FillCoverage(line, float(x), float(row), kBandWidth);
    if (k > 0) SetGetPixelRastr(dest_, c_.red, c_.green, c_.blue, x, row, c_.opacity * k);
  }

 private:
  uint8_t* dest_;
  // Held by reference, so the colour must outlive the walk.
  const SolidColour& c_;
};

}  // namespace

void DrawSolidOneTr(uint8_t* dest, const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX,
                    float offY, const SolidColour& colour) {
  LocalTriangle t;
  if (!SetupTriangleEdges(p0, p1, p2, offX, offY, t) || FillMissesTarget(t)) return;
  SolidPixels px(dest, colour);
  FlatWalk<SolidPixels>(t, px).Run(_Quality == 1);
}

void DrawScenesSolod(uint8_t* dest, int pointCount, int triangleCount, const __Triangle3ds* triangles,
                     const __Point3ds* points, float offX, float offY, const SolidColour& colour) {
  auto ok = [&](int32_t i) { return i >= 0 && i < pointCount; };
  for (int i = 0; i < triangleCount; ++i) {
    const __Triangle3ds& t = triangles[i];
    if (!ok(t.a) || !ok(t.b) || !ok(t.c)) continue;
    DrawSolidOneTr(dest, points[t.a], points[t.b], points[t.c], offX, offY, colour);
  }
}

bool __RasterSolid(uint8_t* dest, int width, int height, int rowbytes, int pointCount, int triangleCount,
                   __Triangle3ds* triangles, __Point3ds* points, int offX, int offY, float red, float green,
                   float blue, float opacity) {
  if (width <= 0 || height <= 0) return true;
  // The product is taken in 64 bits because 65536 x 65536 would overflow an int and could slip
  // under the limit.
  if (!dest || rowbytes != 4 * width || static_cast<long long>(width) * height > kMaxRenderPixels) return false;
  _rowbytes = rowbytes;
  Zwidth = width, Zheight = height;
  MAXVAL = _Deep == 1 ? 32768 : 255;
  // An empty scene counts as success, but the globals above have been set by then.
  if (!points || !triangles || pointCount <= 0 || triangleCount <= 0) return true;
  // NaN opacity draws nothing; the pixel writer clamps the colour.
  const SolidColour colour{red, green, blue, opacity >= 0 ? std::min(opacity, 1.0f) : 0.0f};
  DrawScenesSolod(dest, pointCount, triangleCount, triangles, points, float(offX), float(offY), colour);
  return true;
}
