// A small stand-in for the engine run's growth stage, enough to drive every
// grower from a parameter record the way the run does: reseeded at the start
// and per rib, one growth at the first point of every rib.
#ifndef TESSERLACE_ENGINE_TESTS_GROWTHHARNESS_H
#define TESSERLACE_ENGINE_TESTS_GROWTHHARNESS_H

#include <cstdint>
#include <vector>

#include "host/Params.h"
#include "render/Scene.h"

struct GrownMesh {
  std::vector<__Point3ds> points;
  std::vector<__Triangle3ds> triangles;
  bool truncated = false;
};

// Grows over a perimeter emitter of an f x fh image (or one object for
// EffectKind 3) and converts the result into scene arrays.
GrownMesh GrowPattern(const TFilterParams& stored, float f, float fh);

TFilterParams DefaultParams();

#endif
