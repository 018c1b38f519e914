// The solid family: triangles in one constant colour, without shading,
// depth test or border layer. Nothing in the filter calls it.
#ifndef TESSERLACE_RENDER_SOLID_H
#define TESSERLACE_RENDER_SOLID_H

#include <cstdint>

#include "render/Scene.h"

// Draws every triangle into dest (width x height RGBA, rowbytes = 4 * width
// samples) in the colour red, green, blue (sample units, 0..MAXVAL) at the
// given opacity (0..1). Returns false, with dest unchanged, for unusable arguments.
bool __RasterSolid(uint8_t* dest, int width, int height, int rowbytes, int pointCount, int triangleCount,
                   __Triangle3ds* triangles, __Point3ds* points, int offX, int offY, float red, float green,
                   float blue, float opacity);

// Its scene loop and one triangle.
struct SolidColour {
  float red, green, blue, opacity;
};
void DrawScenesSolod(uint8_t* dest, int pointCount, int triangleCount, const __Triangle3ds* triangles,
                     const __Point3ds* points, float offX, float offY, const SolidColour& colour);
void DrawSolidOneTr(uint8_t* dest, const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX,
                    float offY, const SolidColour& colour);

#endif
