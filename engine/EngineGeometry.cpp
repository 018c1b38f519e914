// The geometry stage: emitter, growth, conversion into the cached scene mesh.
#include "engine/EngineStages.h"
#include "engine/SceneConvert.h"
#include "host/Globals.h"
#include "host/MeshCache.h"
#include "render/Transforms.h"

namespace {

// The counts of the mesh this process cached (the record's copies only mirror them).
int32_t gCachedTriangles = 0;
int32_t gCachedPoints = 0;

}  // namespace

bool CachedMeshUsable() {
  if (!gParams) return false;
  const TFilterParams& p = *gParams;
  // A block restored from an older snapshot can hold pointers to a mesh that
  // was replaced since: only the one this process owns is drawn.
  if (p.MeshTriangles != OwnedMeshTriangles() || p.MeshPoints != OwnedMeshPoints()) return false;
  if (!p.MeshTriangles) return p.MeshTriangleCount == 0 && p.MeshPointCount == 0;
  return p.MeshTriangleCount == gCachedTriangles && p.MeshPointCount == gCachedPoints;
}

bool RunGeometryStage(const EngineFrame& fr, const TFilterParams& p, EngineProgress& progress, bool* limited) {
  Emitter emitter;
  BuildEmitter(fr, p, emitter);
  GVTrList list;
  if (!list.InitWithSentinel()) {
    ReleaseMeshCache();
    return false;
  }
  progress.Report(10);
  const bool cut = GrowPattern(fr, p, emitter, list, progress);
  if (limited) *limited = cut;

  int32_t pointCount = 0, triangleCount = 0;
  __Point3ds* points = nullptr;
  __Triangle3ds* triangles = nullptr;
  const bool converted = ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles);
  progress.Report(50);
  gParams->RebuildGeometry = 0;
  AdoptMeshCache(triangles, triangleCount, points, pointCount);  // frees the old mesh first
  gCachedTriangles = triangleCount;
  gCachedPoints = pointCount;
  progress.Report(55);

  const float s = p.Scale / 100;
  if (s != 1 && points) {
    if (p.EffectKind == 3) {
      // The single object is scaled about its own centre.
      for (int32_t i = 0; i < pointCount; ++i) {
        points[i].x = fr.ox + (points[i].x - fr.ox) * s;
        points[i].y = fr.oy + (points[i].y - fr.oy) * s;
      }
    } else {
      Transform_Scale(s, pointCount, points);
    }
  }
  if (p.EffectKind != 3 && (fr.ox != 0 || fr.oy != 0) && points) Transform_Offset(fr.ox, fr.oy, 0, pointCount, points);
  return converted;
}
