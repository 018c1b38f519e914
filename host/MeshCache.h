// The pattern mesh kept between preview renders. The process owns the
// storage; the parameter record only mirrors the pointers and counts, so a
// block the host hands back can never make us free memory we did not allocate.
#ifndef TESSERLACE_HOST_MESHCACHE_H
#define TESSERLACE_HOST_MESHCACHE_H

#include <cstdint>

struct __Point3ds;
struct __Triangle3ds;

// Takes ownership of malloc'ed arrays and mirrors them into gParams.
void AdoptMeshCache(__Triangle3ds* triangles, int32_t triangleCount, __Point3ds* points, int32_t pointCount);
// Frees what this process allocated and clears the mirrors in gParams.
void ReleaseMeshCache();
// The owned mesh, when gParams still mirrors it; null otherwise.
__Triangle3ds* OwnedMeshTriangles();
__Point3ds* OwnedMeshPoints();

#endif
