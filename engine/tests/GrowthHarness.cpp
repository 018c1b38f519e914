/*
 * Grows triangles from a parameter record and flattens them into vectors a test can inspect. The
 * parameters are sanitized first, then the growth state and the random sequence are reset before
 * anything is grown. EffectKind 3 grows one object at the origin, while the other kinds walk the
 * ribs of a perimeter emitter. Both routes append to the same list, which is converted once at the
 * end.
 */
#include "GrowthHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/CrystalGrower.h"
#include "engine/CurlGrowers.h"
#include "engine/Emitters.h"
#include "engine/EngineInputs.h"
#include "engine/GrowthBudget.h"
#include "engine/Random.h"
#include "engine/SceneConvert.h"

TFilterParams DefaultParams() {
  TFilterParams p{};
  for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
  return p;
}

GrownMesh GrowPattern(const TFilterParams& stored, float f, float fh) {
  const TFilterParams p = SanitizedEngineParams(stored);
  GVTrList list;
  list.InitWithSentinel();
  float widthF = p.Width / 100, len = p.Length;
  int32_t branches = p.MaxTriangles;
  // At least 1, because depth is also the divisor in S % depth below.
  const int32_t depth = std::max(1, p.MaxIterations);
  ResetGrowth();
  EngineSrand(p.RandomSeed + 1212);
  // Length is relative to the image width here: f = 200 and Length = 50 give 25 for kind 1 and 100
  // for kind 2.
  if (p.EffectKind == 1) len = f / 400 * p.Length;
  if (p.EffectKind == 2) widthF *= 2, len = f / 100 * p.Length, branches = 5 * p.MaxTriangles;
  if (p.EffectKind == 3) len = p.Length, widthF = p.Width, branches = 5 * p.MaxTriangles;
  const float PW = p.PWidth / 200, PL = p.PLength / 200, disp = p.Dispers / 25, lose = p.LoseInitDir / 100;
  const float turnR = static_cast<float>(p.Turn * 3.151592 / 180);

  if (p.EffectKind == 3) {
    const float rot = static_cast<float>((p.RotateX + 90) * 3.131592 / 180);
    if (p.PatternKind == 1 || p.PatternKind == 2)
      CreateCvetok(depth, list, 0, 0, 0, rot, turnR, len * f / 200, widthF * 0.005f, p.PatternKind == 2, branches);
    else if (p.PatternKind == 3 || p.PatternKind == 4)
      CreateFilices(p.PatternKind == 3 ? 2 : 3, list, 0, 0, 0, rot, 0.5f * turnR, len * f / 100, widthF * 0.005f,
                    branches / 2, 2.0f * p.MaxTriangles1, PW, static_cast<float>(p.Turn1 * 3.151592 / 180), 0);
  } else {
    int32_t np = 0, nr = 0;
    GVPoint* points = nullptr;
    GVRib* ribs = nullptr;
    GeneratePerimeterRIBSList(np, nr, points, ribs, -f / 2, -fh / 2, f, fh);
    int prevDraw = 0;
    // Stops at the first rib after growth was cut short; what was grown until then still reaches
    // the mesh.
    for (int32_t v = 0; v < nr && !GrowthTruncated(); ++v) {
      // Reseeding by rib number keeps a rib's draws independent of how many numbers earlier ribs
      // used.
      EngineSrand(p.RandomSeed + v + 1212);
      const GVRib& rib = ribs[v];
      const GVPoint& a = points[rib.p0];
      const GVPoint& b = points[rib.p1];
      // MinInterval = 10 and f = 100 give 0.1 * 20 = 2; small products are raised to 0.25.
      const float step = std::max(0.25f, p.MinInterval / 100 * f / 5);
      if (p.EffectKind == 1) {
        AddTrAtBase(list, a.x, a.y, b.x, b.y, rib.nx, rib.ny, std::min(0.5f * step, rib.length), 1);
        CreateFrimBrunch_v01(v, p.PatternKind, list, 0, a.x, a.y, 0, rib.nx, rib.ny, 0, widthF, len, PW, PL, disp,
                             lose, branches, depth);
      } else if (p.EffectKind == 2) {
        const float angle = GetAngle(-rib.nx, -rib.ny, 0, 0);
        // This seed replaces the one set above and mixes in the previous rib's draw, so kind 2
        // ribs form a chain and must be visited in order.
        EngineSrand(prevDraw + p.RandomSeed + v);
        const int S = EngineRand();
        prevDraw = S;
        // One draw decides several things: S = 1750 gives V = 0.75, a positive sign for W and,
        // being even, the fern branch for PatternKind 3.
        const float V = (S % 1000) / 1000.0f;
        const float W0 = static_cast<float>(turnR * (disp * V / 3 + 0.5));
        const float W = V >= 0.5f ? W0 : -W0;
        float leaf = disp + W + 2.5f * W * (V - 0.5f);
        // Keeps leaf at least 0.5 away from zero with its sign: 0.2 becomes 0.5 and -0.1 becomes
        // -0.5.
        if (std::fabs(leaf) < 0.5f) leaf = leaf < 0 ? -0.5f : 0.5f;
        // The angle is turned from degrees into radians and set back a quarter turn; V then
        // spreads it by up to half of disp to either side.
        const float direction = (V - 0.5f) * disp + (angle * 0.017453289f - 1.570796f);
        const float z = static_cast<float>(S % 50 + 20);
        const bool fern = p.PatternKind == 2 || (p.PatternKind == 3 && S % 2 == 0);
        if (fern)
          CreateFilices((V > 0.5f) + 2, list, a.x, a.y, z, direction, W, len, widthF / 5, branches, -f, PW, leaf, 0);
        else
          CreateCvetok(S % depth + 1, list, a.x, a.y, z, direction, p.PatternKind == 3 ? 1.5f * W : W, len,
                       widthF / 5, V > 0.5f, static_cast<int32_t>(-f));
      }
    }
    // GeneratePerimeterRIBSList hands over both arrays, so they are released here.
    std::free(points);
    std::free(ribs);
  }

  GrownMesh mesh;
  mesh.truncated = GrowthTruncated();
  int32_t np = 0, nt = 0;
  __Point3ds* points = nullptr;
  __Triangle3ds* triangles = nullptr;
  ConvertList_2_3ds(list, np, nt, points, triangles);
  mesh.points.assign(points, points + np);
  mesh.triangles.assign(triangles, triangles + nt);
  std::free(points);
  std::free(triangles);
  return mesh;
}
