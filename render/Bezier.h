// Bezier patch (draw mode 9): every triangle is replaced by its cubic patch,
// point-sampled about twice a pixel, depth-tested, shaded with the patch
// normal and faded where the surface turns edge-on.
#ifndef TESSERLACE_RENDER_BEZIER_H
#define TESSERLACE_RENDER_BEZIER_H

#include <cstdint>

#include "render/RenderScene.h"

// DrawSceneBezier is declared in render/DrawModes.h.
void DrawBezierOneTr(const RenderScene& scene, uint8_t* target, __Triangle3ds* triangle);

// Readies (or with false releases) what lets the patches pass over parts
// that lie behind the depths drawn; call before each pass that draws them,
// once the z-buffer is in place.
void PrepareBezierDepths(bool use);

// Below this |Nz| a sample fades with (Nz / threshold)^2.
constexpr double kBezierFadeNz = 0.2;

#endif
