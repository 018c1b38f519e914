// Flat (draw mode 3): every pixel of a triangle is shaded with the
// triangle's own face normal; texture coordinates are still interpolated.
#ifndef TESSERLACE_RENDER_FLAT_H
#define TESSERLACE_RENDER_FLAT_H

#include "render/RenderScene.h"
#include "render/ScanFill.h"

// DrawScenesFlat is declared in render/DrawModes.h.
void DrawFlatOneTr(const RenderScene& scene, uint8_t* layer, __Triangle3ds* triangle);
void FillFuckFlatRastr(const FillTarget& target);

#endif
