#include "render/Wire.h"

#include <algorithm>
#include <cmath>

#include "render/BezierPatch.h"
#include "render/PatchSampling.h"
#include "render/DrawModes.h"
#include "render/Lines.h"
#include "render/Settings.h"

namespace {

// How far a line's pixels reach beyond the curve: about its band half-size.
double LineReach() {
  const double margin = std::isfinite(_WireSize) ? std::fabs(double(_WireSize)) + 4 : 4;
  return std::min(margin, double(kMaxLineBand) + 4);
}

bool WireSelected(float Nz) {
  return (Nz >= kWireFacingNz && _DrawBackFaces1 == 0) || (Nz < 0 && _DrawBackFaces1 == 1) || _DubleSide != 0;
}

// Curve c as a cubic in t: its control polygon, and the (u, v, w) of t.
void CurveNet(int curve, const PatchNet& n, Vec3d c[4]) {
  const Vec3d* k[3][4] = {{&n.V[2], &n.C21, &n.C12, &n.V[1]},
                          {&n.V[2], &n.C20, &n.C02, &n.V[0]},
                          {&n.V[0], &n.C01, &n.C10, &n.V[1]}};
  for (int i = 0; i < 4; ++i) c[i] = *k[curve][i];
}
void CurveWeights(int curve, double t, double& u, double& v, double& w) {
  if (curve == 0)
    u = 0, v = t, w = 1 - t;
  else if (curve == 1)
    u = t, v = 0, w = 1 - t;
  else
    u = 1 - t, v = t, w = 0;
}

// The samples of one curve: k * step while below 1, then the end vertex.
class CurveSamples {
 public:
  CurveSamples(int curve, const PatchNet& net, float offX, float offY, double margin)
      : curve_(curve), net_(net), offX_(offX), offY_(offY), margin_(margin) {
    const double a = net.L02 > 0 ? 1 / net.L02 : 1, b = net.L12 > 0 ? 1 / net.L12 : 1;
    SetStep(4 * std::min(a, b));
    Vec3d c[4];
    CurveNet(curve, net, c);
    for (int i = 0; i < 3; ++i)
      gx_ = std::max(gx_, 3 * std::fabs(c[i + 1].x - c[i].x)), gy_ = std::max(gy_, 3 * std::fabs(c[i + 1].y - c[i].y));
    // Segments about 4 pixels long in space, but at most 4 pixels on the
    // image for curves longer than the image's size.
    if (!PatchBudgetEngaged()) return;
    const double onImage = std::ceil(std::hypot(gx_, gy_) / 4);
    const double dense = std::min(double(kMaxWireSegments), 2 * DenseEdge());
    const long long cap = static_cast<long long>(std::max(dense, std::min(onImage, 1e15)));
    const long long full = segments_;
    if (segments_ > cap) segments_ = cap, step_ = 1.0 / double(segments_);
    // Only the segments that can reach the image count against the bound; a
    // curve that loops over the image more often than that is drawn coarser.
    while (CountVisible(WholeTarget()) > kMaxWireSegments && segments_ > 1) SetStep(step_ * 2);
    if (segments_ != full) NotePatchesLimited();
  }

  long long segments() const { return segments_; }
  double T(long long k) const { return k < segments_ ? double(k) * step_ : 1.0; }
  Vec3d Point(long long k, Vec3d* normal = nullptr) const {
    double u, v, w;
    CurveWeights(curve_, T(k), u, v, w);
    if (normal) *normal = net_.Normal(u, v, w);
    return net_.Point(u, v, w);
  }
  // Calls runs(k0, k1) in order for the runs of samples k0..k1 whose segments
  // (k0 + 1 .. k1) may reach box.
  template <typename Runs>
  void VisibleRuns(const TargetBox& box, Runs&& runs) const {
    Visit(0, segments_, box, runs);
  }

 private:
  void SetStep(double step) {
    step_ = step;
    segments_ = std::max(1LL, static_cast<long long>(std::min(std::ceil(1 / step), 1e15)));
  }
  bool MayReach(long long k0, long long k1, const TargetBox& box) const {
    const Vec3d P = Point(k0);
    const double T0 = T(k0), T1 = T(k1);
    const double rx = gx_ * (T1 - T0) + margin_, ry = gy_ * (T1 - T0) + margin_;
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(rx) || !std::isfinite(ry)) return true;
    const double x = P.x + offX_, y = P.y + offY_;
    return x + rx >= box.x0 && x - rx <= box.x1 && y + ry >= box.y0 && y - ry <= box.y1;
  }
  template <typename Runs>
  void Visit(long long k0, long long k1, const TargetBox& box, Runs& runs) const {
    if (!MayReach(k0, k1, box)) return;
    if (k1 - k0 <= 16) {
      runs(k0, k1);
      return;
    }
    const long long m = k0 + (k1 - k0) / 2;
    Visit(k0, m, box, runs);
    Visit(m, k1, box, runs);
  }
  long long CountVisible(const TargetBox& box) const {
    long long n = 0;
    auto count = [&](long long k0, long long k1) { n += k1 - k0; };
    Visit(0, segments_, box, count);
    return n;
  }

  int curve_;
  const PatchNet& net_;
  float offX_, offY_;
  double margin_;
  double step_ = 1, gx_ = 0, gy_ = 0;
  long long segments_ = 1;
};

void DrawCurve(int curve, const PatchNet& net, const RenderScene& s, __Triangle3ds* triangle) {
  const CurveSamples samples(curve, net, s.offX, s.offY, LineReach());
  Vec3d prev{0, 0, 0};
  long long last = -1;  // the sample prev holds
  samples.VisibleRuns(DrawnTarget(), [&](long long k0, long long k1) {
    if (k0 != last) prev = samples.Point(k0);
    for (long long k = k0 + 1; k <= k1; ++k) {
      Vec3d N;
      const Vec3d P = samples.Point(k, &N);
      const float nx = float(N.x), ny = float(N.y), nz = float(N.z);
      if (std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz) && WireSelected(nz))
        LineWireRastr(float(prev.x + s.offX), float(P.x + s.offX), float(prev.y + s.offY), float(P.y + s.offY),
                      _WireSize, s, triangle, -nx, -ny, -nz, float(N.x * P.x + N.y * P.y + N.z * P.z));
      prev = P;  // also after a rejected segment: the next one resumes from here
    }
    last = k1;
  });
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
  if (!net.MayReachTarget(s.offX, s.offY, LineReach())) return;
  for (int curve = 0; curve < 3; ++curve) DrawCurve(curve, net, s, triangle);
}

void DrawScenesWire(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) DrawWireOneTr(s, &s.triangles[i]);
}
