#include "render/Bezier.h"

#include <algorithm>
#include <cmath>

#include "render/BezierPatch.h"
#include "render/PatchSampling.h"
#include "render/DrawModes.h"
#include "render/EdgeAA.h"
#include "render/Pixels.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

namespace {

// Whether every sample of the block that lands on the drawn target lies
// behind (or at) the depth already there, so that it would fail its test.
bool BlockBehindDepths(const PatchNet& net, const PatchGrid& g, const SampleBlock& b, float offX, float offY) {
  if (!ZBuff) return false;
  TargetBox px;
  if (!BlockPixels(net, g, b, offX, offY, px)) return false;
  px.x0 = std::max(px.x0, 0), px.x1 = std::min(px.x1, int(Zwidth));
  px.y0 = std::max(px.y0, int(DrawTop())), px.y1 = std::min(px.y1, int(DrawBottom()));
  if (px.x0 >= px.x1 || px.y0 >= px.y1) return true;  // none lands on the target
  // A depth read costs a fraction of a sample; far more of them would gain nothing.
  if (double(px.x1 - px.x0) * double(px.y1 - px.y0) > 8 * double(b.i1 - b.i0) * double(b.j1 - b.j0)) return false;
  const double nearest = BlockNearestDepth(net, g, b);
  float z = float(nearest);
  if (double(z) < nearest) z = std::nextafter(z, HUGE_VALF);  // a sample's float depth is at most this
  if (!std::isfinite(z)) return false;
  for (int y = px.y0; y < px.y1; ++y) {
    const float* row = ZBuff + size_t(y) * size_t(Zwidth);
    for (int x = px.x0; x < px.x1; ++x)
      if (row[x] < z) return false;
  }
  return true;
}

}  // namespace

void DrawBezierOneTr(const RenderScene& s, uint8_t* target, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  PatchNet net;
  if (!s.TryVertices(*triangle, p[0], p[1], p[2]) || !BuildPatchNet(*p[0], *p[1], *p[2], net)) return;
  if (!net.MayReachTarget(s.offX, s.offY, 1)) return;
  __PrevInfo prev{};
  SamplePatch(
      net, s.offX, s.offY, [&] { prev.valid = 0; },
      [&](double u, double v) {
        Vec3d P;
        int X, Y;
        if (!PatchPixel(net, u, v, s.offX, s.offY, P, X, Y)) {
          prev.valid = 0;
          return;
        }
        const Vec3d Nd = net.Normal(u, v, 1 - u - v);
        const __Point N{float(Nd.x), float(Nd.y), float(Nd.z)};
        if (!std::isfinite(N.x) || !std::isfinite(N.y) || !std::isfinite(N.z)) return;
        if (!SelectedForPass(N.z)) return;  // a facing rejection keeps the record
        const float Z = float(P.z);
        if (ZBuff) {
          float& z = ZBuff[static_cast<size_t>(Y) * static_cast<size_t>(Zwidth) + static_cast<size_t>(X)];
          if (Z <= z) {  // strictly nearer only
            prev.valid = 0;
            return;
          }
          z = Z;
        }
        const double aNz = std::fabs(double(N.z));
        const float fade = aNz >= kBezierFadeNz ? 1.0f : float(std::min(1.0, (N.z / kBezierFadeNz) * (N.z / kBezierFadeNz)));
        float tu = 0, tv = 0;
        if (net.hasUV) net.UV(u, v, 1 - u - v, tu, tv);
        __Point shadeN = N;
        float rgb[3];
        const float alpha = RenderOnePixel(
            s.offX, s.offY, target, s.src, float(P.x), float(P.y), Z, triangle, s.materials, s.materialCount, rgb[0],
            rgb[1], rgb[2], &shadeN, net.hasUV ? 1 : 0, tu, tv, s.textures, s.lightCount, s.lights, &prev, s.glass,
            N.x, N.y, N.z, float(-(P.x * Nd.x + P.y * Nd.y + P.z * Nd.z)));
        prev = {N, 1, float(P.x), float(P.y), tu, tv};
        SetGetPixelRastr(target, rgb[0], rgb[1], rgb[2], X, Y, fade * alpha);
      },
      [&](const PatchGrid& g, const SampleBlock& b) { return BlockBehindDepths(net, g, b, s.offX, s.offY); },
      [&] { return prev.valid == 0; });
}

void DrawSceneBezier(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* tri = &s.triangles[i];
    const __Point3ds* p[3];
    PixelRect r;
    if (!s.TryVertices(*tri, p[0], p[1], p[2]) || !PatchBorderRect(p, s.offX, s.offY, r)) continue;
    ThroughBorder(s.dest, r, [&](uint8_t* layer) { DrawBezierOneTr(s, layer, tri); });
  }
}
