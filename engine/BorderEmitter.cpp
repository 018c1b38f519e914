// The selection emitter: the mesh builder's polylines as GVPoint / GVRib arrays.
#include <cmath>
#include <cstdlib>

#include "engine/Geometry.h"
#include "engine/MeshBuilder.h"

bool ConvertTPointSimple_2_GV1(int32_t pointCount, int32_t ribCount, const TPointSimple* points,
                               const TRibSimple* ribs, GVPoint*& gvPoints, GVRib*& gvRibs, float offX, float offY) {
  gvPoints = nullptr;
  gvRibs = nullptr;
  const size_t np = pointCount > 0 && points ? static_cast<size_t>(pointCount) : 0;
  const size_t nr = ribCount > 0 && ribs ? static_cast<size_t>(ribCount) : 0;
  gvRibs = static_cast<GVRib*>(std::calloc(nr ? nr : 1, sizeof(GVRib)));
  gvPoints = static_cast<GVPoint*>(std::calloc(np ? np : 1, sizeof(GVPoint)));
  if (!gvRibs || !gvPoints) {
    std::free(gvRibs);
    std::free(gvPoints);
    gvRibs = nullptr;
    gvPoints = nullptr;
    return false;
  }
  for (size_t i = 0; i < np; ++i) gvPoints[i] = {points[i].x + offX, points[i].y + offY, 0, 0, 0, 0, 0};
  for (size_t j = 0; j < nr; ++j) {
    GVRib& rib = gvRibs[j];
    rib = {ribs[j].p0, ribs[j].p1, 0, 0, 0, 0, 1};
    if (rib.p0 < 0 || rib.p1 < 0 || static_cast<size_t>(rib.p0) >= np || static_cast<size_t>(rib.p1) >= np) continue;
    GVPoint& a = gvPoints[rib.p0];
    GVPoint& b = gvPoints[rib.p1];
    rib.length = std::hypot(b.x - a.x, b.y - a.y);
    CalcNormAB(a.x, a.y, b.x, b.y, rib.nx, rib.ny);
    // A point shared by two ribs leans half-way between their normals.
    for (GVPoint* p : {&a, &b}) {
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
