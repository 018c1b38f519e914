/*
 * Builds the cubic patch of a triangle with vertex normals and evaluates it. BuildPatchNet fills
 * the position and normal nets once, and the evaluators then only read them, so a net it refused
 * must not be sampled: it is left partly filled. The weights u, v, w belong to vertices 0, 1, 2
 * and must sum to one, or samples drift off the patch. MayReachTarget is a cheap rejection ahead
 * of sampling, and PatchPixel turns one sample into a pixel.
 */
#include "render/BezierPatch.h"

#include "render/Phong2.h"
#include "render/Pixels.h"
#include "render/TriangleSetup.h"

namespace {

// The single-precision 2/3 and 1/3, applied in double.
constexpr double kTwoThirds = double(2.0f / 3.0f), kOneThird = double(1.0f / 3.0f);

inline Vec3d Add(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d Mul(double s, const Vec3d& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bool Finite(const Vec3d& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// (2/3) Vi + (1/3) Vj projected onto the tangent plane of Vi.
Vec3d EdgeControl(const Vec3d& Vi, const Vec3d& Vj, const Vec3d& Ni, Vec3d* unprojected = nullptr) {
  // The two rounded constants sum to slightly more than 1, so where Vi equals Vj the control is
  // not exactly the vertex: 300 gives about 300.00001.
  const Vec3d q = Add(Mul(kTwoThirds, Vi), Mul(kOneThird, Vj));
  if (unprojected) *unprojected = q;
  // The plane is Ni . X + di = 0, and putting Vi on it gives di. For Ni = (0, 0, 1) and Vi.z = 5,
  // di is -5.
  const float di = float(-Dot(Ni, Vi));
  __Point out;
  CalcX2Y2Z2({float(q.x), float(q.y), float(q.z)}, {float(Ni.x), float(Ni.y), float(Ni.z)}, di, out);
  return {out.x, out.y, out.z};
}

// Works out to 3/4 Ni + 1/4 Nj, so the order of the arguments matters: K01 leans to N[0] and K10
// to N[1]. The result is not normalised.
inline Vec3d NormalControl(const Vec3d& Ni, const Vec3d& Nj) { return Mul(0.5, Add(Mul(0.5, Add(Ni, Nj)), Ni)); }

// The cubic form over corners a, b, c, edge controls and centre.
inline Vec3d Cubic(double u, double v, double w, const Vec3d* corner, const Vec3d& c01, const Vec3d& c02,
                   const Vec3d& c10, const Vec3d& c12, const Vec3d& c20, const Vec3d& c21, const Vec3d& mid) {
  // The terms of (u + v + w)^3, which sum to 1 when the weights do. At u = v = w = 1/3 each corner
  // gets 1/27, each edge control 3/27 and the centre 6/27. The order must match that of p below.
  const double b[10] = {u * u * u,     v * v * v,     w * w * w,     3 * u * u * v, 3 * u * u * w,
                        3 * u * v * v, 3 * v * v * w, 3 * u * w * w, 3 * v * w * w, 6 * u * v * w};
  const Vec3d* p[10] = {&corner[0], &corner[1], &corner[2], &c01, &c02, &c10, &c12, &c20, &c21, &mid};
  Vec3d r{0, 0, 0};
  for (int k = 0; k < 10; ++k) r.x += b[k] * p[k]->x, r.y += b[k] * p[k]->y, r.z += b[k] * p[k]->z;
  return r;
}

}  // namespace

bool BuildPatchNet(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, PatchNet& n) {
  const __Point3ds* p[3] = {&p0, &p1, &p2};
  for (int i = 0; i < 3; ++i) {
    // The test is negated so that a NaN, which fails both comparisons, is refused as well.
    for (float c : {p[i]->x, p[i]->y, p[i]->z})
      if (!(c >= -kMaxCoord && c <= kMaxCoord)) return false;
    n.V[i] = {p[i]->x, p[i]->y, p[i]->z};
    n.N[i] = {p[i]->nx, p[i]->ny, p[i]->nz};
    if (!Finite(n.N[i])) n.N[i] = {0, 0, 0};
    n.uv[i][0] = std::isfinite(p[i]->u) ? p[i]->u : 0;
    n.uv[i][1] = std::isfinite(p[i]->v) ? p[i]->v : 0;
  }
  n.hasUV = p0.hasUV && p1.hasUV && p2.hasUV;
  const Vec3d* V = n.V;
  const Vec3d* N = n.N;
  Vec3d plain10;
  n.C02 = EdgeControl(V[0], V[2], N[0]);
  n.C01 = EdgeControl(V[0], V[1], N[0]);
  n.C20 = EdgeControl(V[2], V[0], N[2]);
  n.C21 = EdgeControl(V[2], V[1], N[2]);
  n.C12 = EdgeControl(V[1], V[2], N[1]);
  n.C10 = EdgeControl(V[1], V[0], N[1], &plain10);
  // The mean of the six edge controls, from which the centre is then lifted.
  const Vec3d E = Mul(1.0 / 6, Add(Add(Add(n.C12, n.C21), Add(n.C20, n.C02)), Add(n.C01, n.C10)));
  n.Nbar = Mul(1.0 / 3, Add(Add(N[0], N[2]), N[1]));
  // How far the projection moved one control: the centre is lifted by that along the mean normal.
  const Vec3d moved = Add(n.C10, Mul(-1, plain10));
  // Only the control C10 is measured. As a length h is never negative, so the centre moves along
  // +Nbar whichever way the projection went, and since Nbar is not normalised the lift is h times
  // its length.
  const double h = std::sqrt(Dot(moved, moved));
  n.mid = Add(E, Mul(h, n.Nbar));
  n.K01 = NormalControl(N[0], N[1]), n.K02 = NormalControl(N[0], N[2]);
  n.K10 = NormalControl(N[1], N[0]), n.K12 = NormalControl(N[1], N[2]);
  n.K20 = NormalControl(N[2], N[0]), n.K21 = NormalControl(N[2], N[1]);
  // Straight distances between the corners, not lengths along the curved edges; both edges end at
  // V2.
  n.L02 = LenghtPoints(V[0].x, V[0].y, V[0].z, V[2].x, V[2].y, V[2].z);
  n.L12 = LenghtPoints(V[1].x, V[1].y, V[1].z, V[2].x, V[2].y, V[2].z);
  return true;
}

Vec3d PatchNet::Point(double u, double v, double w) const {
  return Cubic(u, v, w, V, C01, C02, C10, C12, C20, C21, mid);
}

// Must give the same bits as Point, so a change to the terms, their order or the summation in
// Cubic has to be made here too.
void PatchNet::Points(const double* us, double v, int count, Vec3d* out) const {
  // Cubic's sums in its order, for samples that do not wait on each other.
  const Vec3d* p[10] = {&V[0], &V[1], &V[2], &C01, &C02, &C10, &C12, &C20, &C21, &mid};
  for (int s = 0; s < count; ++s) {
    // Evaluated as (1 - u) - v, just as PatchPixel does; another grouping could round differently.
    const double u = us[s], w = 1 - u - v;
    const double b[10] = {u * u * u,     v * v * v,     w * w * w,     3 * u * u * v, 3 * u * u * w,
                          3 * u * v * v, 3 * v * v * w, 3 * u * w * w, 3 * v * w * w, 6 * u * v * w};
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < 10; ++k) x += b[k] * p[k]->x, y += b[k] * p[k]->y, z += b[k] * p[k]->z;
    out[s] = {x, y, z};
  }
}

// The blend is not unit length and can shrink towards zero where the corner normals oppose each
// other.
Vec3d PatchNet::Normal(double u, double v, double w) const {
  return Cubic(u, v, w, N, K01, K02, K10, K12, K20, K21, Nbar);
}

void PatchNet::UV(double u, double v, double w, float& tu, float& tv) const {
  tu = float(u * uv[0][0] + v * uv[1][0] + w * uv[2][0]);
  tv = float(u * uv[0][1] + v * uv[1][1] + w * uv[2][1]);
}

// With weights from 0 to 1 a patch point is an average of the ten controls, so their bounding box
// holds the patch. The test can answer true for a patch that misses, but the box rules out one
// that lies wholly beyond an edge.
bool PatchNet::MayReachTarget(float offX, float offY, double margin) const {
  const Vec3d* pts[10] = {&V[0], &V[1], &V[2], &C01, &C02, &C10, &C12, &C20, &C21, &mid};
  double x0 = pts[0]->x, x1 = x0, y0 = pts[0]->y, y1 = y0;
  for (const Vec3d* p : pts) {
    if (!Finite(*p)) return true;  // let the samples decide
    x0 = std::min(x0, p->x), x1 = std::max(x1, p->x), y0 = std::min(y0, p->y), y1 = std::max(y1, p->y);
  }
  return x1 + offX + margin >= 0 && x0 + offX - margin <= Zwidth && y1 + offY + margin >= DrawTop() &&
         y0 + offY - margin <= DrawBottom();
}

bool PatchPixel(const PatchNet& n, double u, double v, float offX, float offY, Vec3d& P, int& X, int& Y) {
  P = n.Point(u, v, 1 - u - v);
  // Negated to refuse NaN, and done before the conversion to int, which has no defined result for
  // huge values. Depth is not converted here, so its limit is much wider.
  if (!(std::fabs(P.x) <= kMaxCoord && std::fabs(P.y) <= kMaxCoord && std::fabs(P.z) <= 1e30)) return false;
  // At offX + P.x = -0.6 the floor of -0.1 gives column -1, outside, where truncation would give
  // column 0.
  X = tsl::FloorI(offX + P.x + 0.5), Y = tsl::FloorI(offY + P.y + 0.5);  // rounded: a sample just left of the image stays off it
  return InsideTarget(X, Y);
}
