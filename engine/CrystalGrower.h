// Crystal branches: at every growth point of a rib one base triangle standing
// on the rib and a recursive fan of branching triangles that spreads into
// more, shorter, narrower branches at every level.
#ifndef TESSERLACE_ENGINE_CRYSTALGROWER_H
#define TESSERLACE_ENGINE_CRYSTALGROWER_H

#include <cstdint>

#include "engine/Geometry.h"

struct Point1 {
  float x, y;
};

// A directed triangle edge between two Point1 indices.
struct Rebro {
  int32_t from, to;
  int32_t flag;
};

// Direction of (x0, y0) seen from (x1, y1) in degrees: 0 up, 90 right ... as
// the flower and fern growth uses it.
float GetAngle(float x0, float y0, float x1, float y1);

// Index of the edge whose start has the largest y (the last one on ties);
// the smallest start y goes to minY.
int FindLeftR(int count, const Point1* points, const Rebro* edges, float& minY);
// Rotates the edges so that edge first comes first, keeping the cyclic order.
void Resort(int count, int first, Rebro* edges);
// Makes the triangle's winding consistent by exchanging the second edge's end
// points; 0 for a degenerate triangle (nothing changed), else 1.
int ByWatchTrianglEx(Rebro* edges, Point1* points);

// The base triangle on the rib from (x0, y0) to (x1, y1) with its apex along
// (nx, ny); k scales the apex height. False when the growth must stop.
bool AddTrAtBase(GVTrList& list, float x0, float y0, float x1, float y1, float nx, float ny, float size, float k);

// Grows the fan at (x, y, z) in direction (dx, dy) and recurses from every fan
// triangle's two outer corners until maxLevel (capped at kMaxGrowthLevel) or
// the triangle budget stops it.
void CreateFrimBrunch_v01(int32_t rib, uint8_t patternKind, GVTrList& list, int32_t level, float x, float y, float z,
                          float dx, float dy, float dz, float spread, float length, float lengthDecay,
                          float spreadDecay, float dispersion, float loseDir, int32_t branches, int32_t maxLevel);

// Triangles one CreateFrimBrunch_v01 call at level 0 makes when nothing
// stops it (the fan sizes depend only on branches and the depth), saturated
// at ceiling.
int64_t CrystalFanSize(int32_t branches, int32_t maxLevel, int64_t ceiling);

#endif
