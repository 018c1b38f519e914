#include "render/Wire.h"

#include <cmath>

#include "render/BezierPatch.h"
#include "render/DrawModes.h"
#include "render/Lines.h"
#include "render/Settings.h"

namespace {

bool WireSelected(float Nz) {
  return (Nz >= kWireFacingNz && _DrawBackFaces1 == 0) || (Nz < 0 && _DrawBackFaces1 == 1) || _DubleSide != 0;
}

void DrawCurve(int curve, const PatchNet& net, const RenderScene& s, __Triangle3ds* triangle) {
  const double a = net.L02 > 0 ? 1 / net.L02 : 1, b = net.L12 > 0 ? 1 / net.L12 : 1;
  double step = 4 * std::min(a, b);
  // Samples k * step while below 1, then the end vertex itself.
  long long segments = std::max(1LL, static_cast<long long>(std::ceil(1 / step)));
  const long long cap = std::min(kMaxWireSegments, static_cast<long long>(2 * MaxDenseEdge()));
  if (segments > cap) segments = cap, step = 1.0 / double(segments);
  Vec3d prev{0, 0, 0};
  for (long long k = 0; k <= segments; ++k) {
    const double t = k < segments ? double(k) * step : 1.0;
    double u, v, w;
    if (curve == 0)
      u = 0, v = t, w = 1 - t;
    else if (curve == 1)
      u = t, v = 0, w = 1 - t;
    else
      u = 1 - t, v = t, w = 0;
    const Vec3d P = net.Point(u, v, w);
    if (k > 0) {
      const Vec3d N = net.Normal(u, v, w);
      const float nx = float(N.x), ny = float(N.y), nz = float(N.z);
      if (std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz) && WireSelected(nz))
        LineWireRastr(float(prev.x + s.offX), float(P.x + s.offX), float(prev.y + s.offY), float(P.y + s.offY),
                      _WireSize, s, triangle, -nx, -ny, -nz, float(N.x * P.x + N.y * P.y + N.z * P.z));
    }
    prev = P;  // also after a rejected segment: the next one resumes from here
  }
}

}  // namespace

void DrawWireOneLine(int curve, const RenderScene& s, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(*triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  DrawCurve(curve, net, s, triangle);
}

void DrawWireOneTr(const RenderScene& s, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(*triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  // A line reaches about its band half-size beyond the curve.
  const double margin = std::isfinite(_WireSize) ? std::fabs(double(_WireSize)) + 4 : 4;
  if (!net.MayReachTarget(s.offX, s.offY, std::min(margin, double(kMaxLineBand) + 4))) return;
  for (int curve = 0; curve < 3; ++curve) DrawCurve(curve, net, s, triangle);
}

void DrawScenesWire(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) DrawWireOneTr(s, &s.triangles[i]);
}
