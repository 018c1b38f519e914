/*
 * Grows branching triangle crystals into a GVTrList. AddTrAtBase puts a single triangle on a rib;
 * CreateFrimBrunch_v01 lays a fan around a point and calls itself from the two outer corners of
 * its triangles, depth first, so early branches use up the shared budget before later ones.
 * CrystalFanSize repeats the fan arithmetic without random numbers, so a change to the depth test
 * or to the two child calls must be made in both. Shapes depend on EngineRand, so the number and
 * order of draws matter.
 */
#include "engine/CrystalGrower.h"

#include <algorithm>
#include <cmath>

#include "engine/GrowthBudget.h"
#include "engine/Random.h"
#include "render/TriangleSetup.h"

namespace {

// (rand() mod 1000) / 1000: the growers' uniform draw in [0, 1).
float Draw1000() { return static_cast<float>((EngineRand() % 1000) / 1000.0); }

// Direction angle of (dx, dy), with the fixed pi of the pattern.
float BaseAngle(float dx, float dy) {
  // A zero vector gives 0, and straight left, (-1, 0), gives -3.141592 rather than the positive
  // value.
  if (dx == 0) return dy == 0 ? 0.0f : dy < 0 ? -1.570796f : 1.570796f;
  const float e = std::atan(dy / dx);
  if (dx < 0) return dy <= 0 ? e - 3.141592f : e + 3.141592f;
  return e;
}

int32_t FanTriangles(int32_t level, int32_t branches) {
  // Half the branch count, cut to an integer and at least 1 before the level cap: 7 branches ask
  // for 3 triangles, 3 ask for 1.
  const int32_t n = static_cast<int32_t>(branches * 0.5);
  return CappedFan(level, n >= 2 ? n : 1);
}

int32_t ChildBranches(int32_t branches) { return ClampToInt(branches * 1.5, 0, TriangleBudget()); }

int64_t FanSizeFrom(int32_t level, int32_t branches, int32_t maxLevel, int64_t ceiling) {
  // Level 0 is not tested against maxLevel, because the grower's own limit at level 0 is at least
  // 1.
  if (level >= kMaxGrowthLevel || (level > 0 && level >= maxLevel)) return 0;
  const int64_t children = FanSizeFrom(level + 1, ChildBranches(branches), maxLevel, ceiling);
  const int64_t nB = FanTriangles(level, branches);
  // A triangle counts itself and two child fans. With maxLevel 2 and 4 branches, level 1 has 6
  // branches and 3 triangles, so level 0 gives 2 * (1 + 2 * 3) = 14 if CappedFan leaves both sizes
  // alone.
  const int64_t each = children >= ceiling ? ceiling : 1 + 2 * children;
  // Comparing with the rounded-up quotient detects saturation before the multiplication, so nB *
  // each stays below ceiling.
  return each >= (ceiling + nB - 1) / nB ? ceiling : std::min(ceiling, nB * each);
}

}  // namespace

int64_t CrystalFanSize(int32_t branches, int32_t maxLevel, int64_t ceiling) {
  return FanSizeFrom(0, branches, std::max(1, maxLevel), std::max<int64_t>(ceiling, 1));
}

float GetAngle(float x0, float y0, float x1, float y1) {
  if (y0 == y1) return x0 >= x1 ? 90.0f : 270.0f;
  // Seen from (0, 1), the point (1, 0) has q = -1 and gives 45; (1, 2) has q = 1, so g is -45 and
  // the half turn makes it 135.
  const float q = (x0 - x1) / (y0 - y1);
  const float g = static_cast<float>(std::atan(static_cast<double>(q)) * -57.29579143313326);
  if (y0 > y1) return g + 180;
  if (x1 > x0) return g + 360;
  return g;
}

int FindLeftR(int count, const Point1* points, const Rebro* edges, float& minY) {
  float maxY = -1e11f;
  minY = 1e11f;
  int result = 1;
  for (int i = 0; i < count; ++i) {
    const float y = points[edges[i].from].y;
    if (y >= maxY) {
      maxY = y;
      result = i;
    }
    if (y < minY) minY = y;
  }
  return result;
}

void Resort(int count, int first, Rebro* edges) {
  // An index outside 1 to count - 1 leaves the order alone; first = 2 turns edges 0, 1, 2 into 2,
  // 0, 1.
  if (count <= 0 || first <= 0 || first >= count) return;
  std::rotate(edges, edges + first, edges + count);
}

int ByWatchTrianglEx(Rebro* edges, Point1* points) {
  const Point1& P = points[edges[0].from];
  Point1& A = points[edges[1].from];
  Point1& B = points[edges[1].to];
  const double a1 = C_AngleD(P.x, P.y, A.x, A.y);
  const double a2 = C_AngleD(P.x, P.y, B.x, B.y);
  const double diff = a2 - a1;
  if (std::fabs(diff) < 0.00001) return 0;
  // The coordinates are exchanged, not the edge indices, so the caller's edges stay valid while
  // its point slots change content.
  if (diff < 0 || diff > 3.141592) std::swap(A, B);
  return 1;
}

bool AddTrAtBase(GVTrList& list, float x0, float y0, float x1, float y1, float nx, float ny, float size, float k) {
  const float d = Draw1000();
  const float h = size * 0.5f + size * d;
  // With size 10 and d 0.4, h is 9: k = 2 is held to 1.5 and gives 13.5, while k = 0.05 gives 0.9.
  const float a = k == 1 ? h : k < 0.1f ? h * 0.1f : h * std::min(k, 1.5f);
  Point1 p[3] = {{x0, y0}, {x1, y1}, {(x0 + x1) / 2 + nx * a, (y0 + y1) / 2 + ny * a}};
  Rebro e[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
  float minY;
  // Must come before the orientation step, which takes the start of edges[0] as its pivot.
  Resort(3, FindLeftR(3, p, e, minY), e);
  ByWatchTrianglEx(e, p);
  // The heights belong to the slots as they are after the orientation step.
  return AppendTrDirect(0, list, p[0].x, p[0].y, d * h, p[1].x, p[1].y, size * d, p[2].x, p[2].y, 0);
}

void CreateFrimBrunch_v01(int32_t rib, uint8_t patternKind, GVTrList& list, int32_t level, float x, float y, float z,
                          float dx, float dy, float dz, float spread, float length, float lengthDecay,
                          float spreadDecay, float dispersion, float loseDir, int32_t branches, int32_t maxLevel) {
  if (GrowthStopped() || level >= kMaxGrowthLevel) return;
  if (maxLevel < 1) maxLevel = 1;
  const float keep = 1 - loseDir;

  int32_t limit = maxLevel;
  if (level == 0) limit = static_cast<int32_t>((maxLevel / 2 + 1) + (EngineRand() % maxLevel) * 0.5);  // at least 1
  if (level >= limit) return;

  EngineRand();  // drawn for the fan size, whose integer formula never uses it
  const int32_t nB = FanTriangles(level, branches);

  float side = 1;
  if (patternKind == 1 && level % 2 != 0) side = -1;
  if (patternKind == 3 && rib % 2 != 0) side = -1;

  // The children's parameters are the same for every triangle of the fan.
  float spread1 = (1 - spreadDecay) * spread;
  // The floors keep spread and length positive when a decay is 1 or more.
  if (spread1 <= 0.01f) spread1 = 0.01f;
  float length1 = (1 - lengthDecay) * length;
  if (length1 <= 0.001f) length1 = 0.001f;
  const int32_t branches1 = ChildBranches(branches);
  const float dispersion1 = dispersion * 1.2f;

  float angle = 0, r = 0;
  for (int32_t i = 0; i < nB; ++i) {
    if (!TakeTriangle()) return;
    const float t = Draw1000();
    const float q = t * t - 0.5f;
    if (i == 0) {
      float E = BaseAngle(dx, dy);
      // A mirrored fan still turns towards larger angles, so it starts further back instead.
      if (side == -1) E -= 2 * nB * spread;
      angle = E + q * dispersion;
      r = static_cast<float>((t + 0.5) * length);
    } else if (i % 2 != 0) {
      // An even triangle after the first keeps angle and r, so its first outer corner has the x
      // and y of the previous triangle's second one.
      r = static_cast<float>((t + 0.5) * length);
    }
    const float x1 = x + std::cos(angle) * r;
    const float y1 = static_cast<float>(y + std::sin(static_cast<double>(angle)) * r);
    const float z1 = static_cast<float>(z + std::cos(static_cast<double>(CurNomTr) - 1) * r);
    angle = angle + spread * (0.25f + t);
    r = static_cast<float>(r + static_cast<double>(t) * t * length);
    const float x2 = x + std::cos(angle) * r;
    const float y2 = static_cast<float>(y + std::sin(static_cast<double>(angle)) * r);
    const float z2 = static_cast<float>(z + std::cos(static_cast<double>(CurNomTr)) * r);

    const GVTriangle* tri = AppendTriangle(list, level, x, y, z, x1, y1, z1, x2, y2, z2);
    if (!tri) return;
    const GVPoint &eA = tri->p[0], &eB = tri->p[1], &eC = tri->p[2];
    // loseDir 0 keeps the parent's direction for the first child and 1 takes the mean corner
    // normals; the second child uses normals alone.
    const float dir1x = loseDir * (eA.nx + eB.nx) / 2 + keep * dx;
    const float dir1y = loseDir * (eA.ny + eB.ny) / 2 + keep * dy;
    const float dir2x = (eB.nx + eC.nx) / 2, dir2y = (eB.ny + eC.ny) / 2;
    // dz carries over to the next triangle of the fan, so older normals lose half their weight
    // each time.
    dz = 0.5f * (dz + eA.nz);  // eA.nz is the negated face-normal z

    // Children start at the fan's own z, not at the corner's z1 or z2.
    CreateFrimBrunch_v01(rib, patternKind, list, level + 1, x1, y1, z, dir1x, dir1y, dz, spread1, length1, lengthDecay,
                         spreadDecay, dispersion1, loseDir, branches1, maxLevel);
    CreateFrimBrunch_v01(rib, patternKind, list, level + 1, x2, y2, z, dir2x, dir2y, dz, spread1, length1, lengthDecay,
                         spreadDecay, dispersion1, loseDir, branches1, maxLevel);
    if (GrowthStopped()) return;
  }
}
