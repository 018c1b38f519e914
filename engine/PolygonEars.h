// Cuts a simple counter-clockwise polygon into triangles by clipping ears:
// a corner is clipped only when it turns left and no other corner of the
// polygon lies in or on its triangle.
#ifndef TESSERLACE_ENGINE_POLYGONEARS_H
#define TESSERLACE_ENGINE_POLYGONEARS_H

#include <array>
#include <vector>

#include "engine/MyPoint.h"

using EarTriangle = std::array<CMyPoint*, 3>;

// False (out unspecified) when some step finds no ear: the polygon was not
// simple, or its corners are all collinear.
bool ClipEars(std::vector<CMyPoint*> polygon, std::vector<EarTriangle>& out);

#endif
