// Bezier patch (draw mode 9): every triangle is replaced by its cubic patch,
// point-sampled about twice a pixel, depth-tested, shaded with the patch
// normal and faded where the surface turns edge-on.
#ifndef TESSERLACE_RENDER_BEZIER_H
#define TESSERLACE_RENDER_BEZIER_H

#include <cstdint>

#include "render/PatchSampling.h"
#include "render/RenderScene.h"

// DrawSceneBezier is declared in render/DrawModes.h. memo, when given, keeps
// the patch's grid for the other bands of the pass.
void DrawBezierOneTr(const RenderScene& scene, uint8_t* target, __Triangle3ds* triangle, GridMemo* memo = nullptr);

// Readies (or with false releases) what lets the patches pass over parts
// that lie behind the depths drawn, and the grids kept for the scene's
// triangles; call before each pass that draws them, once the z-buffer is in
// place.
void PrepareBezierDepths(bool use, int triangles = 0);

// Below this |Nz| a sample fades with (Nz / threshold)^2.
constexpr double kBezierFadeNz = 0.2;

#endif
