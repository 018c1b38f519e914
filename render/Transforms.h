// Whole-array vertex transforms, perspective set-up, painter's sort and the
// light-gain helper.
#ifndef TESSERLACE_RENDER_TRANSFORMS_H
#define TESSERLACE_RENDER_TRANSFORMS_H

#include "render/Scene.h"

void Transform_Scale(float s, int n, __Point3ds* points);
void Transform_Offset(float dx, float dy, float dz, int n, __Point3ds* points);
void Transform_RotateX(float cy, float cz, float angle, int n, __Point3ds* points);
void Transform_RotateY(float cx, float cz, float angle, int n, __Point3ds* points);
void Transform_RotateZ(float cx, float cy, float angle, int n, __Point3ds* points);

// Stores the perspective settings and, when far and val are non-zero,
// projects every vertex's x and y (z unchanged).
void __AddPersp(int n, __Point3ds* points, float val, float px, float py, float far);

// Sorts triangles by the sum of their vertex z, farthest first. Triangles with
// a vertex index outside 0..pointCount-1 sort as depth 0.
void __Sort(int n, __Triangle3ds* triangles, __Point3ds* points, int pointCount);
float DeepTr3dsQuick(int i, const __Triangle3ds* triangles, const __Point3ds* points, int pointCount);
int CompareTrs(const __Triangle3ds& a, const __Triangle3ds& b);

void CalcLightNorm(float& value, const __Point* normal, const __Point& direction);

// The renderer is part of the plug-in: these do nothing.
void LoadEngineDll(const char* path);
void UnLoadEngineDll();

extern __Point3ds* _tmpP;  // the vertex array while __Sort runs

#endif
