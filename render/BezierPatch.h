// The cubic Bezier triangle of a scene triangle: it passes through the three
// vertices and is tangent there to the planes of the vertex normals. Shared
// by the Bezier-patch, wire and silhouette modes.
#ifndef TESSERLACE_RENDER_BEZIERPATCH_H
#define TESSERLACE_RENDER_BEZIERPATCH_H

#include <algorithm>
#include <cmath>

#include "render/Numeric.h"
#include "render/Scene.h"
#include "render/Settings.h"

struct Vec3d {
  double x, y, z;
};

// Control net, normal net and texture coordinates of one patch, in the
// triangle's own coordinates (before the scene offset).
struct PatchNet {
  Vec3d V[3];                                // corners
  Vec3d C01, C02, C10, C12, C20, C21, mid;   // edge controls and centre
  Vec3d N[3];                                // corner normals, as stored
  Vec3d K01, K02, K10, K12, K20, K21, Nbar;  // edge normal controls and centre
  float uv[3][2];
  bool hasUV;
  double L02, L12;  // |V0 - V2| and |V1 - V2|

  // Weights u for V0, v for V1, w for V2.
  Vec3d Point(double u, double v, double w) const;
  // Point(u[k], v, 1 - u[k] - v) for k < count, each to the last bit.
  void Points(const double* u, double v, int count, Vec3d* out) const;
  Vec3d Normal(double u, double v, double w) const;
  // Plain barycentric texture coordinates (what the patch's own net gives).
  void UV(double u, double v, double w, float& tu, float& tv) const;
  // Whether the patch (inside the hull of its net) can reach the target's
  // pixels, the net moved by the offsets and widened by margin.
  bool MayReachTarget(float offX, float offY, double margin) const;
};

// Builds the nets; false for coordinates that cannot be drawn (NaN or beyond
// kMaxCoord). Non-finite normals count as zero; a zero normal has no tangent
// plane and leaves its edge controls unprojected.
bool BuildPatchNet(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, PatchNet& net);

// Sample point and pixel of (u, v); false when the pixel is outside the
// target or the point is not finite.
bool PatchPixel(const PatchNet& n, double u, double v, float offX, float offY, Vec3d& P, int& X, int& Y);


#endif
