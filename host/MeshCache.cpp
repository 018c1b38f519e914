/*
 * Keeps one malloc'ed mesh for the process, replaced as a whole on adoption and handed out only
 * while gParams still points at the same arrays.
 */
#include "host/MeshCache.h"

#include <cstdlib>

#include "host/Globals.h"

namespace {
__Triangle3ds* gTriangles = nullptr;
__Point3ds* gPoints = nullptr;
}  // namespace

void AdoptMeshCache(__Triangle3ds* triangles, int32_t triangleCount, __Point3ds* points, int32_t pointCount) {
  // Frees the previous mesh first, so the arrays passed in must not be those already owned.
  ReleaseMeshCache();
  gTriangles = triangles;
  gPoints = points;
  if (gParams) {
    gParams->MeshTriangles = triangles;
    gParams->MeshPoints = points;
    gParams->MeshTriangleCount = triangleCount;
    gParams->MeshPointCount = pointCount;
  }
}

void ReleaseMeshCache() {
  std::free(gTriangles);
  std::free(gPoints);
  gTriangles = nullptr;
  gPoints = nullptr;
  if (gParams) {
    gParams->MeshTriangles = nullptr;
    gParams->MeshPoints = nullptr;
    gParams->MeshTriangleCount = 0;
    gParams->MeshPointCount = 0;
  }
}

__Triangle3ds* OwnedMeshTriangles() {
  // A record with another pointer, or none, yields null.
  return gParams && gTriangles && gParams->MeshTriangles == gTriangles ? gTriangles : nullptr;
}

__Point3ds* OwnedMeshPoints() { return gParams && gPoints && gParams->MeshPoints == gPoints ? gPoints : nullptr; }
