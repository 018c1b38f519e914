// Generated emitter shapes and the automatic geometry source.
//
// Every shape is a set of straight sides. A side is sampled into points whose
// spacing is smallest at its centre and grows towards its ends, so the
// pattern is densest in the middle of each side. Normals point into the
// shape: (1, 0) left, (-1, 0) right, (0, 1) top, (0, -1) bottom (y grows
// downward). Sides share no points and no rib joins two sides.
//
// The generators fill the caller's counts and malloc'ed arrays (owned by the
// caller); on lack of memory both arrays are null and both counts 0.
#ifndef TESSERLACE_ENGINE_EMITTERS_H
#define TESSERLACE_ENGINE_EMITTERS_H

#include <cstdint>

#include "engine/Geometry.h"

// Most points one side may get; a sane side gets a few hundred.
constexpr int32_t kMaxSidePoints = 1 << 20;

// Sample one side from start while <= end, appending to the lists and
// advancing both counts; a null head is set to the first node appended.
// False when memory ran out (what was appended stays in the lists).
bool InnerLineHorzList(int32_t& pointCount, int32_t& ribCount, GVPNode*& pointTail, GVRNode*& ribTail,
                       GVPNode*& pointHead, GVRNode*& ribHead, float y, float start, float length, float end,
                       float scale, float centre, float nx, float ny, float nz);
bool InnerLineVertList(int32_t& pointCount, int32_t& ribCount, GVPNode*& pointTail, GVRNode*& ribTail,
                       GVPNode*& pointHead, GVRNode*& ribHead, float x, float start, float length, float end,
                       float scale, float centre, float nx, float ny, float nz);

// One horizontal side at y from x0 to length / 2, normal (0, ny).
void GenerateLineRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                          float length, float y, float ny);
// The same side at yTop (normal (0, 1)) and at yBottom (normal (0, -1)).
void GenerateLineTopBottomRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs,
                                   float x0, float length, float yTop, float yBottom);
// Left, right, bottom and top side of the rectangle at (x0, y0), W x H.
void GeneratePerimeterRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                               float y0, float W, float H);
// A U open upward: left and right from y0 + H/3 down to y0 + H, then the bottom.
void Generate_U_RIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0, float y0,
                         float W, float H);
// 2 x 2 panes, each a closed square; the inner sides are sampled once per pane.
void GenerateWindowRIBSList(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float x0,
                            float y0, float W, float H);

// One line at int(side + y) from x0 over s = 0 .. length, the step from s
// being (|s - int(length / 2)| / length + 0.01) * length / 9: densest in the
// middle. Normal (0, -1) for a non-zero side, else (0, 1); rib j joins points
// j and j + 1 with the step between them as its length.
void GenerateLineRIBS(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, int32_t length,
                      int32_t side, float x0, float y);

// Resolves EmitterType 3 (automatic) and a work-path source without a path:
// 3 becomes 0 with a work path and 1 without; then 0 without a path becomes 1.
void SetAutoEmitter();

#endif
