/*
 * Draws the outline of each triangle's curved patch by sampling it over u and v and letting the
 * normal's z decide what a sample does. A negative z leaves dest alone, a z inside the band blends
 * the material colour with SilhouetteCoverage, and a z above it copies the source pixel. That copy
 * also wipes out an outline an earlier triangle left there, so the result depends on the order of
 * the triangle array.
 */
#include "render/Silhouette.h"

#include "render/BezierPatch.h"
#include "render/PatchSampling.h"
#include "render/DrawModes.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

float SilhouetteCoverage(double Nz) {
  if (!(Nz >= 0 && Nz <= kOutlineNz)) return 0;
  const double peak = kOutlineNz / 2;
  // Rises from 0 to the peak at 0.15 and falls back to 0 at 0.3; squaring softens both flanks. For
  // Nz = 0.075, t is 0.5 and the coverage 0.25.
  const double t = Nz < peak ? Nz / peak : (kOutlineNz - Nz) / peak;
  return float(std::min(1.0, t * t));
}

void DrawSylhuetOneTr(const RenderScene& s, const __Triangle3ds& triangle) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  if (!net.MayReachTarget(s.offX, s.offY, 1)) return;
  const float M = float(MAXVAL);
  float rgb[3] = {M, 0, 0};  // without materials: pure red
  if (s.materials && s.materialCount > 0) {
    const int index = triangle.material < s.materialCount ? triangle.material : s.materialCount - 1;
    for (int c = 0; c < 3; ++c) rgb[c] = s.materials[index].diffuse[c] * M;
  }
  SamplePatch(
      net, s.offX, s.offY, [] {},
      [&](double u, double v) {
        Vec3d P;
        int X, Y;
        if (!PatchPixel(net, u, v, s.offX, s.offY, P, X, Y)) return;
        const double Nz = net.Normal(u, v, 1 - u - v).z;
        if (!(Nz >= 0)) return;  // facing away (or NaN)
        if (Nz > kOutlineNz) {   // facing the viewer: the source shows through
          const size_t i = SampleIndex(X, Y);
          for (size_t c = 0; c < 4; ++c) _SetByte(s.dest, i + c, _GetByte(s.src, i + c));
          return;
        }
        SetGetPixelRastr(s.dest, rgb[0], rgb[1], rgb[2], X, Y, SilhouetteCoverage(Nz));
      });
}

void DrawSceneSylhuet(const RenderScene& s) {
  if (s.triangleCount <= 0 || _DrawBackFaces1 == 1) return;
  for (int i = 0; i < s.triangleCount; ++i) DrawSylhuetOneTr(s, s.triangles[i]);
}
