/*
 * Changes vertex arrays in place and orders triangles by depth, with a small light-gain helper
 * beside them. The three rotations share one routine that is told through member pointers which
 * two coordinates to turn. __AddPersp leaves its settings in globals, which texture interpolation
 * reads later to undo the projection. The sort passes its vertices to the comparison through
 * file-level state, so two sorts must not run at the same time.
 */
#include "render/Transforms.h"

#include <algorithm>
#include <cmath>

#include "render/Settings.h"

__Point3ds* _tmpP = nullptr;

void Transform_Scale(float s, int n, __Point3ds* points) {
  for (int i = 0; i < n; ++i) points[i].x *= s, points[i].y *= s, points[i].z *= s;
}

void Transform_Offset(float dx, float dy, float dz, int n, __Point3ds* points) {
  for (int i = 0; i < n; ++i) points[i].x += dx, points[i].y += dy, points[i].z += dz;
}

// Turns (p, q) about (cp, cq) and the normal pair (np, nq) about 0.
static void Rotate(float cp, float cq, float angle, int n, __Point3ds* points, float __Point3ds::*p,
                   float __Point3ds::*q, float __Point3ds::*np, float __Point3ds::*nq) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; ++i) {
    __Point3ds& v = points[i];
    // Both old coordinates are read before either is written, since each result needs the two of
    // them. A quarter turn takes (1, 0) to (0, 1).
    const float a = v.*p - cp, b = v.*q - cq;
    v.*p = a * c - b * s + cp;
    v.*q = a * s + b * c + cq;
    if (v.hasNormal) {
      const float na = v.*np, nb = v.*nq;
      v.*np = na * c - nb * s;
      v.*nq = na * s + nb * c;
    }
  }
}

void Transform_RotateX(float cy, float cz, float angle, int n, __Point3ds* points) {
  Rotate(cy, cz, angle, n, points, &__Point3ds::y, &__Point3ds::z, &__Point3ds::ny, &__Point3ds::nz);
}
void Transform_RotateY(float cx, float cz, float angle, int n, __Point3ds* points) {
  Rotate(cx, cz, angle, n, points, &__Point3ds::x, &__Point3ds::z, &__Point3ds::nx, &__Point3ds::nz);
}
void Transform_RotateZ(float cx, float cy, float angle, int n, __Point3ds* points) {
  Rotate(cx, cy, angle, n, points, &__Point3ds::x, &__Point3ds::y, &__Point3ds::nx, &__Point3ds::ny);
}

// Distances from (px, py) are divided by 1 - z / far: with far = 1000 and z = 500, a vertex 100
// from the centre lands 200 from it.
void __AddPersp(int n, __Point3ds* points, float val, float px, float py, float far) {
  _Persp_Val = val, _Persp_x = px, _Persp_y = py, _Persp_Far = far;
  if (far == 0.0f || val == 0.0f) return;
  for (int i = 0; i < n; ++i) {
    float f = 1.0f - points[i].z / far;
    // A vertex at z = far would divide by zero; the tiny divisor keeps the sign of f.
    if (std::fabs(f) < 0.00000001f) f = f < 0.0f ? -0.00000001f : 0.00000001f;
    points[i].x = (points[i].x - px) / f + px;
    points[i].y = (points[i].y - py) / f + py;
  }
}

static int gSortPointCount = 0;

float DeepTr3dsQuick(int i, const __Triangle3ds* triangles, const __Point3ds* points, int pointCount) {
  const __Triangle3ds& t = triangles[i];
  auto z = [&](int32_t k) { return k >= 0 && k < pointCount ? points[k].z : 0.0f; };
  return z(t.a) + z(t.b) + z(t.c);
}

// Needs the vertex array __Sort puts in _tmpP, so it is usable only during a sort.
int CompareTrs(const __Triangle3ds& a, const __Triangle3ds& b) {
  const float za = DeepTr3dsQuick(0, &a, _tmpP, gSortPointCount);
  const float zb = DeepTr3dsQuick(0, &b, _tmpP, gSortPointCount);
  return za < zb ? -1 : (za > zb ? 1 : 0);
}

void __Sort(int n, __Triangle3ds* triangles, __Point3ds* points, int pointCount) {
  if (n <= 0 || !triangles || !points) return;
  _tmpP = points;
  gSortPointCount = pointCount;
  // Triangles of equal depth may end up in either order, as std::sort is not stable.
  std::sort(triangles, triangles + n,
            [](const __Triangle3ds& a, const __Triangle3ds& b) { return CompareTrs(a, b) < 0; });
  _tmpP = nullptr;
}

void CalcLightNorm(float& value, const __Point* normal, const __Point& direction) {
  const float dot = normal->x * direction.x + normal->y * direction.y + normal->z * direction.z;
  // A negative dot product is cut to 0 first, because std::pow of a negative base with a
  // fractional exponent gives NaN.
  value = value * (std::pow(std::max(0.0f, dot), LightDig) * LightVal + LightAmbient);
}

void LoadEngineDll(const char*) {}
void UnLoadEngineDll() {}
