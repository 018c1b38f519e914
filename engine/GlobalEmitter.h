// An emitter kept in globals, and the walk along it by arc length.
#ifndef TESSERLACE_ENGINE_GLOBALEMITTER_H
#define TESSERLACE_ENGINE_GLOBALEMITTER_H

#include <cstdint>

#include "engine/Geometry.h"

extern GVPoint* gvPoint;
extern GVRib* gvRib;
extern int32_t NgvPoint, NgvRib;
extern float PathLength;    // the sum of the rib lengths
extern uint8_t _PerpendRot;  // gives the direction turned a quarter more

// The position at s * PathLength along the ribs, interpolated between the
// rib's two points with their normals; angle is the direction of the
// interpolated normal plus a quarter turn, (nx, ny) its cosine and sine
// (-sine and cosine with _PerpendRot). All zero without a global emitter.
void GetPathGV(float s, float& x, float& y, float& nx, float& ny, float& angle);

#endif
