// Curls, ferns and flowers. A curl is a spiral strip of small triangles; a
// fern is a curved stem with a pair of curls at every step; a flower is a
// chain of petal curls, each starting where the previous one reached its half
// turn, optionally with a fan-shaped base. Every grower works in a local frame
// rotated by direction - turn about its start point, appends at level 0 and
// stops as soon as the triangle budget is spent.
#ifndef TESSERLACE_ENGINE_CURLGROWERS_H
#define TESSERLACE_ENGINE_CURLGROWERS_H

#include <cstdint>

#include "engine/Geometry.h"

// One curl of count + 1 triangles (count raised to 7 when smaller; nothing for
// count < 1, and then the end point is not written). The end point is the
// curl's half-turn point. Below depth 2 a counter-curl may grow.
void DrawZavitok02(float& endX, float& endY, GVTrList& list, float x, float y, float z, float angle, float turn,
                   float radius, int32_t count, float width, int32_t depth);

// One fern of count stem steps; nothing when count is 0 or less.
void CreateFilices(uint8_t kind, GVTrList& list, float x, float y, float z, float direction, float turn,
                   float length, float width, int32_t count, float curl, float taper, float leafAngle,
                   float leafStep);

// One flower of petals petal curls (nothing when petals is 0 or less).
// segments 0 means 10; a negative value derives the curl size from turn and size.
void CreateCvetok(int32_t petals, GVTrList& list, float x, float y, float z, float direction, float turn, float size,
                  float width, uint8_t withBase, int32_t segments);

// The flower's base: eight triangles fanning over 2.199 radians behind its direction.
void CreateBaseOfCvetok(GVTrList& list, const float& x, const float& y, float z, const float& direction, float turn,
                        float size, float width);

// An Archimedean spiral r = k * theta of triangles (z 0), theta from 0 to
// angle in steps of |step| (negative for a negative angle), k such that the
// spiral reaches x0 - x1 in x at theta = angle (y0 - y1 in y where
// cos(angle) is 0); centred on (x1, y1) moved by the other difference. Each
// triangle: the spiral point, that point moved along the tangent by one step,
// and moved outward by 0.7 of that. Nothing for a zero angle or step.
void CreateZavitok(GVTrList& list, float x0, float y0, float x1, float y1, float angle, float step);

#endif
