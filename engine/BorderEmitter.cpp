// The selection emitter: the mesh builder's polylines as GVPoint / GVRib arrays.
#include <cmath>
#include <cstdlib>

#include "engine/GlobalEmitter.h"
#include "engine/Geometry.h"
#include "engine/MeshBuilder.h"
#include "host/ImageGlobals.h"

namespace {

// Any records with x, y first in a point and the two indices first in a rib.
template <typename Point, typename Rib>
bool ConvertToGV(int32_t pointCount, int32_t ribCount, const Point* points, const Rib* ribs, GVPoint*& gvPoints,
                 GVRib*& gvRibs, float offX, float offY) {
  // A negative count or a null array counts as empty.
  const size_t np = pointCount > 0 && points ? static_cast<size_t>(pointCount) : 0;
  const size_t nr = ribCount > 0 && ribs ? static_cast<size_t>(ribCount) : 0;
  if (!AllocEmitterArrays(np, nr, gvPoints, gvRibs)) return false;
  for (size_t i = 0; i < np; ++i) gvPoints[i] = {points[i].x + offX, points[i].y + offY, 0, 0, 0, 0, 0};
  for (size_t j = 0; j < nr; ++j) {
    GVRib& rib = gvRibs[j];
    rib = {ribs[j].p0, ribs[j].p1, 0, 0, 0, 0, 1};
    // A rib with an index outside the points keeps its slot, so rib numbers still match the
    // source, but its length and normal stay 0 and it touches no point.
    if (rib.p0 < 0 || rib.p1 < 0 || static_cast<size_t>(rib.p0) >= np || static_cast<size_t>(rib.p1) >= np) continue;
    GVPoint& a = gvPoints[rib.p0];
    GVPoint& b = gvPoints[rib.p1];
    rib.length = std::hypot(b.x - a.x, b.y - a.y);
    CalcNormAB(a.x, a.y, b.x, b.y, rib.nx, rib.ny);
    // A point shared by two ribs leans half-way between their normals.
    for (GVPoint* p : {&a, &b}) {
      // The flag tells whether a rib has already given this point a normal. Ribs with normals (0,
      // -1) and (1, 0) leave (0.5, -0.5), which is not unit length; a third rib would weigh as
      // much as the first two together.
      if (p->flag == 0) {
        p->nx = rib.nx;
        p->ny = rib.ny;
        p->flag = 1;
      } else {
        p->nx = 0.5f * (p->nx + rib.nx);
        p->ny = 0.5f * (p->ny + rib.ny);
      }
      p->nz = 0;
    }
  }
  return true;
}

// The tile's border as four ribs, normals pointing in.
bool TileBorderEmitter(GVPoint*& gvPoints, GVRib*& gvRibs) {
  if (!AllocEmitterArrays(4, 4, gvPoints, gvRibs)) return false;
  // Corners sit on the last pixel index while rib lengths are the full sides: a 100 x 50 tile has
  // its far corner at (99, 49) and lengths 100, 50, 100, 50, which add up to the 300 set as
  // PathLength.
  const float w = static_cast<float>(_width), h = static_cast<float>(_height);
  gvPoints[0] = {0, 0, 0, 0.5f, 0.5f, 0, 1};
  gvPoints[1] = {w - 1, 0, 0, -0.5f, 0.5f, 0, 1};
  gvPoints[2] = {w - 1, h - 1, 0, -0.5f, -0.5f, 0, 1};
  gvPoints[3] = {0, h - 1, 0, 0.5f, -0.5f, 0, 1};
  gvRibs[0] = {0, 1, 0, -1, 0, w, 1};
  gvRibs[1] = {1, 2, 1, 0, 0, h, 1};
  gvRibs[2] = {2, 3, 0, 1, 0, w, 1};
  gvRibs[3] = {3, 0, -1, 0, 0, h, 1};
  return true;
}

}  // namespace

// Unlike the variant that takes its arguments by reference, this one leaves the source arrays with
// the caller and does not set PathLength.
bool ConvertTPointSimple_2_GV1(int32_t pointCount, int32_t ribCount, const TPointSimple* points,
                               const TRibSimple* ribs, GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY) {
  return ConvertToGV(pointCount, ribCount, points, ribs, gvPoints, gvRibs, offX, offY);
}

bool ConvertTR_2_GV(int32_t pointCount, int32_t ribCount, const TXchgVertex* points, const TXchgRib* ribs,
                    GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY) {
  return ConvertToGV(pointCount, ribCount, points, ribs, gvPoints, gvRibs, offX, offY);
}

// Takes over points and ribs, which must come from malloc or be null: they are freed and nulled
// whether or not the conversion succeeds. A point count of 0 selects the tile border, and the
// counts are rewritten to 4, or to 0 on failure.
bool ConvertTPointSimple_2_GV(int32_t& pointCount, int32_t& ribCount, TPointSimple*& points, TRibSimple*& ribs,
                              GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY) {
  bool ok;
  if (pointCount == 0) {
    ok = TileBorderEmitter(gvPoints, gvRibs);
    const int32_t n = ok ? 4 : 0;
    pointCount = ribCount = NgvPoint = NgvRib = n;
    PathLength = ok ? 2.0f * _height + 2.0f * _width : 0;
  } else {
    ok = ConvertToGV(pointCount, ribCount, points, ribs, gvPoints, gvRibs, offX, offY);
    if (!ok) pointCount = ribCount = 0;
    // Summed from the converted ribs, so a rib with a bad index adds 0.
    float total = 0;
    for (int32_t j = 0; ok && j < ribCount; ++j) total += gvRibs[j].length;
    PathLength = total;
  }
  std::free(points);
  std::free(ribs);
  points = nullptr;
  ribs = nullptr;
  return ok;
}
