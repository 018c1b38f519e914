// Phong2 (draw mode 6) and Phong2-patch (draw mode 8): per-pixel normals
// interpolated from the vertex normals; the patch mode first splits every
// triangle into four with its edge midpoints lifted onto the vertices'
// tangent planes.
#ifndef TESSERLACE_RENDER_PHONG2_H
#define TESSERLACE_RENDER_PHONG2_H

#include "render/RenderScene.h"
#include "render/ScanFill.h"
#include "render/TriangleSetup.h"

void DrawScenesPhong2(const RenderScene& scene);
void DrawScenesPhong2Patch(const RenderScene& scene);

// Set-up of one triangle over a vertex array, then the fill into layer.
void DrawPhong2OneTr(const RenderScene& scene, uint8_t* layer, __Triangle3ds* triangle, const __Point3ds* points,
                     int pointCount);
void DrawPhong2OneTrPatch(const RenderScene& scene, uint8_t* layer, __Triangle3ds* triangle);
// The fill of a set-up triangle.
void FillFuckPhong2Rastr(const FillTarget& target);

// Orthogonal projection of point onto the plane normal . P + k = 0 (the
// point itself for a zero normal).
void CalcX2Y2Z2(const __Point& point, const __Point& normal, float k, __Point& out);

#endif
