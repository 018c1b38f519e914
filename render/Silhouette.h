// Silhouette (draw mode 10): the outline of the smooth surface. Samples of
// every triangle's patch where the surface turns edge-on get the material's
// colour with a soft profile; where it faces the viewer squarely the source
// shows through; where it faces away nothing happens. No depth test.
#ifndef TESSERLACE_RENDER_SILHOUETTE_H
#define TESSERLACE_RENDER_SILHOUETTE_H

#include "render/RenderScene.h"

// DrawSceneSylhuet is declared in render/DrawModes.h.
void DrawSylhuetOneTr(const RenderScene& scene, const __Triangle3ds& triangle);

// The outline band 0 <= Nz <= kOutlineNz peaks at half of it.
constexpr double kOutlineNz = 0.3;
// Coverage of the outline at normal z Nz (0 outside the band).
float SilhouetteCoverage(double Nz);

#endif
