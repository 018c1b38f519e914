/*
 * Prepares triangles for rasterising and answers what rows and pixels ask about them.
 * SetupTriangleEdges moves the corners to image coordinates, starts the edge list at the corner
 * with the greatest y and gives the corners one winding; SetupTriangle adds the plane.
 * TriangleInterp then turns a pixel into barycentric weights and these into a normal and texture
 * coordinates, while TriangleEdges and the FindEnd functions find where a row crosses the outline.
 * Edges name vertices by index, so the winding can be changed by exchanging vertex records without
 * rebuilding the edges.
 */
#include "render/TriangleSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "render/Maths.h"
#include "render/Numeric.h"
#include "render/Pixels.h"
#include "render/Settings.h"

using tsl::FloorI;

float FacingValue(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2) {
  return CalculateNormalTr(p0, p1, p2).z;
}

// The front pass takes F >= 0 and the back pass F < 0. Multiple refraction mode 2 lets the front
// pass take both, and the double-sided setting lets every triangle through in either pass. A NaN
// fails both sign tests.
bool SelectedForPass(float F) {
  return (F >= 0 && _DrawBackFaces1 == 0) || (F < 0 && _DrawBackFaces1 == 1) ||
         (_UseMultyRefract == 2 && _DrawBackFaces1 == 0) || _DubleSide != 0;
}

float C_AngleD(double x0, double y0, double x1, double y1) {
  const double len = std::hypot(x1 - x0, y1 - y0);
  if (!(len > 0)) return std::numeric_limits<float>::quiet_NaN();  // equal points have no direction
  int q;
  if (y1 > y0)
    q = x1 >= x0 ? 0 : 1;
  else
    q = x1 < x0 ? 2 : 3;
  // Switching between the x and y distance makes the partial angle grow in the same turning
  // direction in each quadrant. From (0, 0) to (1, 1), q is 0, t / len is 0.707 and acos gives pi
  // / 4. The min keeps a quotient rounded above 1 from turning acos into NaN.
  const double t = (q == 0 || q == 2) ? std::fabs(x0 - x1) : std::fabs(y0 - y1);
  return static_cast<float>(add_angle[q] + std::acos(std::min(1.0, t / len)));
}

// Returns the edge that starts at the greatest y, the lowest corner on screen, and reports the
// smallest y through minY. With n = 0 it returns 0 and minY stays at 1e11.
int FindLeftREx(int n, const __Point3ds* v, const __Rebro* e, float& minY) {
  float maxY = -1e11f;
  minY = 1e11f;
  int index = 0;
  for (int i = 0; i < n; ++i) {
    const float y = v[e[i].from].y;
    if (y >= maxY) maxY = y, index = i;  // ties go to the later edge
    if (y < minY) minY = y;
  }
  return index;
}

void Resort(int n, int index, __Rebro* e) {
  if (index <= 0 || index >= n) return;
  // A rotation, not a swap, keeps the edges chained end to start: with index 2 of three, edges 0 1
  // 2 become 2 0 1.
  std::rotate(e, e + index, e + n);
}

namespace {
// The winding test of ByWatchTrianglEx for either kind of vertex; swap
// exchanges the two vertex records.
template <typename P, typename Swap>
bool FixWinding(__Rebro* e, P* v, Swap swap) {
  const P& S = v[e[0].from];
  const P& T = v[e[1].from];
  const P& U = v[e[1].to];
  const float aU = C_AngleD(S.x, S.y, U.x, U.y);
  const float aT = C_AngleD(S.x, S.y, T.x, T.y);
  const float delta = aU - aT;
  if (!std::isfinite(delta) || std::fabs(delta) < 0.00001f) return false;  // collinear or coincident
  // Seen from S, the other two corners lie in the wrong turning order. Exchanging their records
  // reverses the winding while the edge indices stay put. Edges 0 and 2 thereby trade sides of the
  // triangle, so their flags have to follow.
  if (delta < 0 || delta > 3.141592f) {
    swap(v[e[1].from], v[e[1].to]);
    std::swap(e[2].flag, e[0].flag);
  }
  return true;
}
}  // namespace

bool ByWatchTrianglEx(__Rebro* e, __Point3ds* v) {
  return FixWinding(e, v, [](__Point3ds& a, __Point3ds& b) { std::swap(a, b); });
}

bool ByWatchTriangl(__Rebro* e, __Point* v) {
  return FixWinding(e, v, [](__Point& a, __Point& b) {
    std::swap(a.x, b.x), std::swap(a.y, b.y), std::swap(a.z, b.z);
  });
}

namespace {
// (P0 - P1) x (P2 - P1).
template <typename P>
void FaceCross(const P* v, double& nx, double& ny, double& nz) {
  // The coordinates are widened before subtracting, so that nearby corners far from the origin
  // don't lose the digits that decide the sign of nz.
  const double ux = double(v[0].x) - v[1].x, uy = double(v[0].y) - v[1].y, uz = double(v[0].z) - v[1].z;
  const double wx = double(v[2].x) - v[1].x, wy = double(v[2].y) - v[1].y, wz = double(v[2].z) - v[1].z;
  nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
}

// Scales the cross product to unit length and picks d so that a x + b y + c z + d is 0 at v[0]. A
// zero length is replaced by 1, which gives a degenerate triangle a zero normal instead of a
// division by zero.
template <typename P>
void UnitPlane(const P* v, double nx, double ny, double nz, float& a, float& b, float& c, float& d) {
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0)) len = 1;
  a = float(nx / len), b = float(ny / len), c = float(nz / len);
  d = -(a * v[0].x + b * v[0].y + c * v[0].z);
}

// Refuses a corner order whose cross product has positive z and then leaves a, b, c and d
// untouched. Corners (0, 0), (1, 0), (0, 1) give nz = -1 and pass; an edge-on triangle with nz = 0
// passes as well.
template <typename P>
bool FrontPlane(const P* v, float& a, float& b, float& c, float& d) {
  double nx, ny, nz;
  FaceCross(v, nx, ny, nz);
  if (nz > 0) return false;
  UnitPlane(v, nx, ny, nz, a, b, c, d);
  return true;
}
}  // namespace

bool CalculateNormal3DEx(const __Point3ds* v, float& a, float& b, float& c, float& d) {
  return FrontPlane(v, a, b, c, d);
}

bool CalculateNormal3D01(const __Point* v, float& a, float& b, float& c, float& d) {
  return FrontPlane(v, a, b, c, d);
}

// The same plane without the test on nz, for callers that need it whichever way the triangle
// faces.
void FacePlane(const __Point3ds* v, float& a, float& b, float& c, float& d) {
  double nx, ny, nz;
  FaceCross(v, nx, ny, nz);
  UnitPlane(v, nx, ny, nz, a, b, c, d);
}

void InterpNorm(__Point& out, const __Point& p0, const __Point& p1, float value, float offset, float denominator,
                bool withUV, float& u, float& v, float u0, float v0, float u1, float v1) {
  // Too small a span, or a NaN one, would make the quotient below meaningless, so the first end is
  // taken as it is.
  if (!(std::fabs(denominator) > 0.01f)) {
    out = p0;
    if (withUV) u = u0, v = v0;
    return;
  }
  // For value 15, offset 10 and denominator 20, t is 0.25. It is not clamped, so a value outside
  // the span extrapolates, and the mixed normal is not brought back to unit length.
  const float t = (value - offset) / denominator;
  out = {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), p0.z + t * (p1.z - p0.z)};
  if (withUV) u = u0 + t * (u1 - u0), v = v0 + t * (v1 - v0);
}

namespace {
inline bool CoordOk(float f) { return f >= -kMaxCoord && f <= kMaxCoord; }  // false for NaN too

// Non-finite normals and texture coordinates are made harmless zeros.
inline void Sanitize(__Point3ds& p) {
  // One bad component clears the whole normal, since the remaining ones would point in an
  // arbitrary direction.
  if (!std::isfinite(p.nx) || !std::isfinite(p.ny) || !std::isfinite(p.nz)) p.nx = p.ny = p.nz = 0;
  if (!std::isfinite(p.u) || !std::isfinite(p.v)) p.u = p.v = 0;
}
}  // namespace

bool SetupTriangleEdges(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX, float offY,
                        LocalTriangle& t) {
  const __Point3ds* src[3] = {&p0, &p1, &p2};
  for (int i = 0; i < 3; ++i) {
    t.v[i] = *src[i];
    t.v[i].x += offX;
    t.v[i].y += offY;
    // Checked after the shift, so that the limit holds for the image coordinates the later code
    // works with. On failure t is only partly filled and must not be used.
    if (!CoordOk(t.v[i].x) || !CoordOk(t.v[i].y) || !CoordOk(t.v[i].z)) return false;
    Sanitize(t.v[i]);
    t.e[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>((i + 1) % 3), 0};
  }
  float minY;
  // The order matters: FixWinding measures its angles from the start of edge 0, which Resort has
  // just made the lowest corner.
  const int index = FindLeftREx(3, t.v, t.e, minY);
  Resort(3, index, t.e);
  if (!ByWatchTrianglEx(t.e, t.v)) return false;
  t.minY = FloorI(minY);
  // A stand-alone plane facing the viewer, for fills that need only edges; SetupTriangle
  // overwrites it.
  t.a = t.b = t.d = 0, t.c = -1;
  return true;
}

bool SetupTriangle(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX, float offY,
                   LocalTriangle& t) {
  // The winding has to be settled first, because CalculateNormal3DEx rejects corners in the
  // opposite order.
  return SetupTriangleEdges(p0, p1, p2, offX, offY, t) && CalculateNormal3DEx(t.v, t.a, t.b, t.c, t.d);
}

void FillReachBox(const LocalTriangle& t, float& x0, float& y0, float& x1, float& y1) {
  x0 = x1 = t.v[0].x, y0 = y1 = t.v[0].y;
  for (int i = 1; i < 3; ++i) {
    x0 = std::min(x0, t.v[i].x), x1 = std::max(x1, t.v[i].x);
    y0 = std::min(y0, t.v[i].y), y1 = std::max(y1, t.v[i].y);
  }
  // Bands reach left and right by up to twice the width (edge steps and
  // extents), corner passes 1.5 pixels beyond the vertices.
  const float mx = 3 * (x1 - x0) + 8, my = 4;
  x0 -= mx, x1 += mx, y0 -= my, y1 += my;
}

// Errs towards drawing: it is true only when the widened box lies wholly outside the image columns
// or the rows being drawn.
bool FillMissesTarget(const LocalTriangle& t) {
  float x0, y0, x1, y1;
  FillReachBox(t, x0, y0, x1, y1);
  return x1 < 0 || x0 > Zwidth - 1 || y1 < DrawTop() || y0 > DrawBottom() - 1;
}

namespace {
// Coefficients of w_i * D = A_i X + B_i Y + C_i for the points (x_i, y_i).
bool BaryCoefficients(const double x[3], const double y[3], double A[4], double B[4], double C[4], double& invD) {
  Matrix3D m(0);
  for (int i = 0; i < 3; ++i) m.m[0][i] = float(x[i]), m.m[1][i] = float(y[i]), m.m[2][i] = 1;
  const double D = x[0] * (y[1] - y[2]) - x[1] * (y[0] - y[2]) + x[2] * (y[0] - y[1]);
  // The determinant must be non-zero both in the float matrix and in double, so slivers that
  // vanish in float precision are refused too.
  if (m.det() == 0 || D == 0 || !std::isfinite(D)) return false;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // Each weight is the line through the other two corners, scaled to 1 at its own. For (0, 0),
    // (4, 0), (0, 4), D is 16 and w1 = 4 X / 16, so X = 1 gives 0.25.
    A[i] = y[j] - y[k];
    B[i] = x[k] - x[j];
    C[i] = x[j] * y[k] - x[k] * y[j];
  }
  // A fourth entry of 0 lets the wide code load four doubles and get an empty last lane.
  A[3] = B[3] = C[3] = 0;
  invD = 1.0 / D;
  return true;
}

inline void ClampedWeights(const double A[3], const double B[3], const double C[3], double invD, double X, double Y,
                           double w[3]) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    w[i] = (A[i] * X + B[i] * Y + C[i]) * invD;
    // Pixels in the edge bands lie outside the triangle and would extrapolate. Cutting negative
    // weights and rescaling the rest puts them on its border: (0.9, 0.3, -0.2) sums to 1.2 after
    // the cut and becomes (0.75, 0.25, 0). NaN weights become 0 as well.
    if (!(w[i] > 0)) w[i] = 0;
    sum += w[i];
  }
  if (sum > 0) {
    // w[0], w[1] in one packed division (each lane rounds as the single one
    // does), built in registers: an array through memory stalls its load.
    const tsl::D2 q = tsl::D2{w[0], w[1]} / sum;
    w[0] = q[0], w[1] = q[1], w[2] /= sum;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Allows AVX2 instructions in the marked functions alone, while the rest still runs on older
// processors. They may be called only where WideUsable is true.
#define TESSERLACE_WIDE_TARGET __attribute__((target("avx2")))
bool WideUsable() {
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable;
}

// ClampedWeights in the lanes 0 to 2 (lane 3 is 0): each lane rounds as the
// single operation does, and the sum starts from w[0] since 0 + w[0] is w[0]
// for a weight clamped to +0 or above.
TESSERLACE_WIDE_TARGET inline __m256d WideWeights(const double A[4], const double B[4], const double C[4],
                                                  double invD, double X, double Y) {
  const __m256d x = _mm256_set1_pd(X), y = _mm256_set1_pd(Y);
  __m256d w = _mm256_mul_pd(_mm256_loadu_pd(A), x);
  w = _mm256_add_pd(w, _mm256_mul_pd(_mm256_loadu_pd(B), y));
  w = _mm256_mul_pd(_mm256_add_pd(w, _mm256_loadu_pd(C)), _mm256_set1_pd(invD));
  // The zero has to be the second operand, because the instruction returns that one when a lane is
  // NaN or both are zero.
  w = _mm256_max_pd(w, _mm256_setzero_pd());  // w > 0 ? w : +0, so NaN and -0 give +0
  const __m128d lo = _mm256_castpd256_pd128(w), hi = _mm256_extractf128_pd(w, 1);
  const __m128d sum = _mm_add_sd(_mm_add_sd(lo, _mm_unpackhi_pd(lo, lo)), hi);
  if (_mm_comigt_sd(sum, _mm_setzero_pd())) w = _mm256_div_pd(w, _mm256_broadcastsd_pd(sum));
  return w;
}

// The weights' lanes times the rows of a per-vertex table, summed in the
// plain order: (w0 r0 + w1 r1) + w2 r2.
TESSERLACE_WIDE_TARGET inline __m256d WideLinear(__m256d w, const double* r0, const double* r1, const double* r2) {
  // The three constants copy weight 0, 1 and 2 into all four lanes. Each row load takes four
  // doubles, so the tables need a fourth column.
  __m256d o = _mm256_mul_pd(_mm256_permute4x64_pd(w, 0x00), _mm256_loadu_pd(r0));
  o = _mm256_add_pd(o, _mm256_mul_pd(_mm256_permute4x64_pd(w, 0x55), _mm256_loadu_pd(r1)));
  return _mm256_add_pd(o, _mm256_mul_pd(_mm256_permute4x64_pd(w, 0xAA), _mm256_loadu_pd(r2)));
}
// The two-lane form, used for u and v, which sit next to each other in a row of at_.
TESSERLACE_WIDE_TARGET inline __m128d WideLinear2(__m256d w, const double* r0, const double* r1, const double* r2) {
  const __m128d lo = _mm256_castpd256_pd128(w), hi = _mm256_extractf128_pd(w, 1);
  __m128d o = _mm_mul_pd(_mm_unpacklo_pd(lo, lo), _mm_loadu_pd(r0));
  o = _mm_add_pd(o, _mm_mul_pd(_mm_unpackhi_pd(lo, lo), _mm_loadu_pd(r1)));
  return _mm_add_pd(o, _mm_mul_pd(_mm_unpacklo_pd(hi, hi), _mm_loadu_pd(r2)));
}
#else
#define TESSERLACE_WIDE_TARGET
bool WideUsable() { return false; }
#endif
}  // namespace

// Must return true before any evaluation. It returns false when the corners span no area, either
// in the image or, with perspective, after the projection is undone.
bool TriangleInterp::Init(const LocalTriangle& t, float offX, float offY, bool quadratic) {
  offX_ = offX, offY_ = offY;
  quadratic_ = quadratic;
  wide_ = WideUsable();
  hasUV_ = t.v[0].hasUV && t.v[1].hasUV && t.v[2].hasUV;
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) x[i] = t.v[i].x, y[i] = t.v[i].y;
  if (!BaryCoefficients(x, y, A_, B_, C_, invD_)) return false;
  persp_ = _Persp_Val != 0 && hasUV_;
  if (persp_) {
    // Texture coordinates are linear over the triangle before projection, not over the image, so
    // they get a second set of weights from the unprojected corners. The offsets come off first
    // because the perspective settings are in scene coordinates.
    for (int i = 0; i < 3; ++i) {
      float bx, by;
      PerspBack(t.v[i].x - offX, t.v[i].y - offY, t.v[i].z, bx, by);
      x[i] = bx, y[i] = by;
    }
    if (!BaryCoefficients(x, y, PA_, PB_, PC_, pInvD_)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    float n[3] = {t.v[i].nx, t.v[i].ny, t.v[i].nz};
    if (quadratic_) {  // midpoint normals over the raw vertex normals
      // Entry i lies between corners i and i + 1, wrapping at the last. It has to be taken before
      // NormABC changes n, so that longer vertex normals keep their greater pull.
      const __Point3ds& q = t.v[(i + 1) % 3];
      m_[i][0] = (n[0] + q.nx) / 2, m_[i][1] = (n[1] + q.ny) / 2, m_[i][2] = (n[2] + q.nz) / 2;
    }
    NormABC(n[0], n[1], n[2]);
    for (int k = 0; k < 3; ++k) n_[i][k] = n[k];
  }
  // Widened from the stored floats in a loop of its own: GCC 12's SLP
  // vectoriser, handed the quotients above directly, stores them unrounded.
  for (int i = 0; i < 3; ++i) {
    // mw_ repeats the midpoint normals with a fourth column of 0, so that the wide code can load
    // whole rows.
    for (int k = 0; k < 3; ++k) at_[i][k] = n_[i][k], mw_[i][k] = quadratic_ ? m_[i][k] : 0;
    at_[i][3] = t.v[i].u, at_[i][4] = t.v[i].v, at_[i][5] = 0, mw_[i][3] = 0;
  }
  return true;
}

void TriangleInterp::Weights(double X, double Y, double w[3]) const { ClampedWeights(A_, B_, C_, invD_, X, Y, w); }

// The normal is returned as mixed, not at unit length: halfway between two unit normals at right
// angles it is only 0.71 long.
void TriangleInterp::EvalPlain(double X, double Y, float z, __Point& n, float& u, float& v) const {
  double w[3];
  ClampedWeights(A_, B_, C_, invD_, X, Y, w);
  double o[6];  // the normal, then u and v
  if (quadratic_) {
    const double q[6] = {w[0] * w[0], w[1] * w[1], w[2] * w[2], w[0] * w[1], 2 * w[1] * w[2], w[2] * w[0]};
    for (int k = 0; k < 3; ++k)
      o[k] = q[0] * at_[0][k] + q[1] * at_[1][k] + q[2] * at_[2][k] + q[3] * m_[0][k] + q[4] * m_[1][k] +
             q[5] * m_[2][k];
    // Texture coordinates stay linear in the weights even when the normal is quadratic.
    for (int k = 3; k < 6; ++k) o[k] = w[0] * at_[0][k] + w[1] * at_[1][k] + w[2] * at_[2][k];
  } else {
    for (int k = 0; k < 6; ++k) o[k] = w[0] * at_[0][k] + w[1] * at_[1][k] + w[2] * at_[2][k];
  }
  n = {float(o[0]), float(o[1]), float(o[2])};
  if (!hasUV_) {
    u = v = 0;
  } else if (persp_) {
    CalcPerspUV(X, Y, z, u, v);
  } else {
    u = float(o[3]);
    v = float(o[4]);
  }
}

// Needs the depth of this very pixel, as the perspective factor changes with z. It reads the
// second set of weights, which Init fills only when persp_ is set, so call it only then.
void TriangleInterp::CalcPerspUV(double X, double Y, float z, float& u, float& v) const {
  const float f = PerspFactor(z);
  double w[3];
  ClampedWeights(PA_, PB_, PC_, pInvD_, (X - offX_) * f + _Persp_x, (Y - offY_) * f + _Persp_y, w);
  u = float(w[0] * at_[0][3] + w[1] * at_[1][3] + w[2] * at_[2][3]);
  v = float(w[0] * at_[0][4] + w[1] * at_[1][4] + w[2] * at_[2][4]);
}

// Gives the same u and v as EvalPlain, skipping the weights altogether when there are no texture
// coordinates or perspective supplies its own.
void TriangleInterp::FlatPlain(double X, double Y, float z, float& u, float& v) const {
  if (!hasUV_) {
    u = v = 0;
  } else if (persp_) {
    CalcPerspUV(X, Y, z, u, v);
  } else {
    double w[3];
    ClampedWeights(A_, B_, C_, invD_, X, Y, w);
    u = float(w[0] * at_[0][3] + w[1] * at_[1][3] + w[2] * at_[2][3]);
    v = float(w[0] * at_[0][4] + w[1] * at_[1][4] + w[2] * at_[2][4]);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// EvalPlain with the normal's three outputs (and u, v) in the lanes of one
// register: the same operations in the same order per lane.
TESSERLACE_WIDE_TARGET void TriangleInterp::EvalWide(double X, double Y, float z, __Point& n, float& u,
                                                     float& v) const {
  __m256d w = WideWeights(A_, B_, C_, invD_, X, Y);
  __m256d o;
  if (quadratic_) {
    // q = w0 w0, w1 w1, w2 w2, then w0 w1, (2 w1) w2, w2 w0.
    const __m256d sq = _mm256_mul_pd(w, w);
    // Only lane 1 is doubled, and before the multiplication, so the product is formed in the same
    // order as in EvalPlain.
    const __m256d twice = _mm256_blend_pd(w, _mm256_add_pd(w, w), 0x2);
    const __m256d cross = _mm256_mul_pd(twice, _mm256_permute4x64_pd(w, _MM_SHUFFLE(3, 0, 2, 1)));
    // The terms are added one at a time in EvalPlain's order; regrouping them could change the
    // last bit and make the two paths disagree.
    o = WideLinear(sq, at_[0], at_[1], at_[2]);
    o = _mm256_add_pd(o, _mm256_mul_pd(_mm256_permute4x64_pd(cross, 0x00), _mm256_loadu_pd(mw_[0])));
    o = _mm256_add_pd(o, _mm256_mul_pd(_mm256_permute4x64_pd(cross, 0x55), _mm256_loadu_pd(mw_[1])));
    o = _mm256_add_pd(o, _mm256_mul_pd(_mm256_permute4x64_pd(cross, 0xAA), _mm256_loadu_pd(mw_[2])));
  } else {
    o = WideLinear(w, at_[0], at_[1], at_[2]);
  }
  const __m128 nf = _mm256_cvtpd_ps(o);
  n = {_mm_cvtss_f32(nf), _mm_cvtss_f32(_mm_shuffle_ps(nf, nf, 1)), _mm_cvtss_f32(_mm_shuffle_ps(nf, nf, 2))};
  if (!hasUV_) {
    u = v = 0;
  } else if (persp_) {
    CalcPerspUV(X, Y, z, u, v);
  } else {
    // Computed afresh from w, because lane 3 of o carries u under the squared weights when the
    // normal is quadratic, and v isn't in it at all.
    const __m128 uv = _mm_cvtpd_ps(WideLinear2(w, &at_[0][3], &at_[1][3], &at_[2][3]));
    u = _mm_cvtss_f32(uv);
    v = _mm_cvtss_f32(_mm_shuffle_ps(uv, uv, 1));
  }
}

TESSERLACE_WIDE_TARGET void TriangleInterp::FlatWide(double X, double Y, float z, float& u, float& v) const {
  if (!hasUV_) {
    u = v = 0;
  } else if (persp_) {
    CalcPerspUV(X, Y, z, u, v);
  } else {
    const __m256d w = WideWeights(A_, B_, C_, invD_, X, Y);
    const __m128 uv = _mm_cvtpd_ps(WideLinear2(w, &at_[0][3], &at_[1][3], &at_[2][3]));
    u = _mm_cvtss_f32(uv);
    v = _mm_cvtss_f32(_mm_shuffle_ps(uv, uv, 1));
  }
}
#else
// Off x86 the wide methods forward to the plain ones, so callers need no platform test.
void TriangleInterp::EvalWide(double X, double Y, float z, __Point& n, float& u, float& v) const {
  EvalPlain(X, Y, z, n, u, v);
}
void TriangleInterp::FlatWide(double X, double Y, float z, float& u, float& v) const { FlatPlain(X, Y, z, u, v); }
#endif

EdgeLine CalcNorm(float x0, float y0, float x1, float y1) {
  EdgeLine l;
  l.alpha = y1 - y0;
  l.beta = x0 - x1;
  // Chosen so that alpha x + beta y + gamma is 0 along the line, with opposite signs on its two
  // sides. Divided by rootZ it is the distance in pixels: for (0, 0) to (4, 0), the point (1, 2)
  // gives -8 / 4 = -2. Equal ends leave rootZ at 0, so check before dividing.
  l.gamma = -l.alpha * x0 - l.beta * y0;
  l.Z = l.alpha * l.alpha + l.beta * l.beta;
  l.rootZ = std::sqrt(l.Z);
  l.x0 = x0, l.y0 = y0, l.x1 = x1, l.y1 = y1;
  l.xMin = std::min(x0, x1), l.xMax = std::max(x0, x1);
  l.yMin = std::min(y0, y1), l.yMax = std::max(y0, y1);
  l.thinX = std::fabs(x1 - x0) < 0.0001f, l.thinY = std::fabs(y1 - y0) < 0.0001f;
  l.near = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)}) <= kNearLine;
  return l;
}

namespace {
// Interpolates along edges at least one pixel tall: from (10, 0) to (20, 10), row 5 crosses at 15.
// Flatter edges give their right end, which avoids a tiny divisor. Rows beyond the ends
// extrapolate.
template <typename P>
inline float CrossingX(const P& f, const P& t, int y) {
  if (std::fabs(t.y - f.y) >= 1) return f.x + (y - f.y) * (t.x - f.x) / (t.y - f.y);
  return std::max(f.x, t.x);
}

// A vertex's y as the crossing search compares it: truncated, or as it is.
inline float RowOf(float y, std::true_type) { return float(FloorI(y)); }
inline float RowOf(float y, std::false_type) { return y; }

// FindEndSmoothEx2 and its twins; k is the edge found.
template <typename P, typename Truncate>
float CrossingOf(int edgeCount, int startEdge, const P* v, const __Rebro* e, int y, EdgeLine& line, float& extent,
                 int& k) {
  // The last edge is the fallback and isn't tested itself. On a row shared by two edges, the first
  // match from startEdge wins.
  k = edgeCount - 1;
  for (int i = startEdge; i < edgeCount - 1; ++i) {
    const float yf = RowOf(v[e[i].from].y, Truncate()), yt = RowOf(v[e[i].to].y, Truncate());
    if ((yf <= y && y <= yt) || (yt <= y && y < yf)) {
      k = i;
      break;
    }
  }
  const P& f = v[e[k].from];
  const P& t = v[e[k].to];
  const float x = CrossingX(f, t, y);
  line = CalcNorm(f.x, f.y, t.x, t.y);

  const P& upper = f.y <= t.y ? f : t;
  const P& lower = f.y <= t.y ? t : f;
  // Picks the neighbouring row towards which the edge runs to the right. The distance between the
  // two crossings tells how far the edge slides per row: 10 pixels for a slope of 10 per row,
  // while steep edges get the minimum of 3.
  const int row = upper.x <= lower.x ? y + 1 : y - 1;
  int k2 = edgeCount - 1;
  for (int i = startEdge; i < edgeCount - 1; ++i)
    if (RowOf(v[e[i].from].y, Truncate()) <= row && row <= RowOf(v[e[i].to].y, Truncate())) {
      k2 = i;
      break;
    }
  const float x2 = CrossingX(v[e[k2].from], v[e[k2].to], row);
  extent = std::max(3.0f, std::fabs(x2 - x));
  return x;
}
}  // namespace

// Compares truncated vertex rows: an edge from y = 5.7 to 9 is found for row 5 here, but not by
// FindEndSmooth, which compares the raw values.
float FindEndSmoothEx2(int edgeCount, int startEdge, const __Point3ds* v, const __Rebro* e, int y, EdgeLine& line,
                       float& extent) {
  int k;
  return CrossingOf<__Point3ds, std::true_type>(edgeCount, startEdge, v, e, y, line, extent, k);
}

float FindEndSmooth(int edgeCount, int startEdge, const __Point* v, const __Rebro* e, int y, EdgeLine& line,
                    float& extent) {
  int k;
  return CrossingOf<__Point, std::false_type>(edgeCount, startEdge, v, e, y, line, extent, k);
}

float FindEndSmoothEx(int edgeCount, int startEdge, const __Point3ds* v, const __Rebro* e, int y, EdgeLine& line,
                      float& extent, __Point& normal, bool withUV, float& u, float& uvV) {
  int k;
  const float x = CrossingOf<__Point3ds, std::false_type>(edgeCount, startEdge, v, e, y, line, extent, k);
  const __Point3ds& f = v[e[k].from];
  const __Point3ds& t = v[e[k].to];
  InterpNorm(normal, {f.nx, f.ny, f.nz}, {t.nx, t.ny, t.nz}, float(y), f.y, t.y - f.y, withUV, u, uvV, f.u, f.v, t.u,
             t.v);
  // InterpNorm divides by spans down to 0.01 and may run past such a short edge: from y = 4.2 to
  // 4.7, row 5 gives t = 1.6.
  if (withUV && !(std::fabs(t.y - f.y) >= 1)) {  // a flat edge: the crossing is its right end
    const __Point3ds& right = t.x > f.x ? t : f;
    u = right.u, uvV = right.v;
  }
  return x;
}

// Unlike the searches above, it tests the last edge too, matches only edges whose y doesn't
// decrease, and returns the crossing half a pixel to the right: 4.5 for row 4 of the line (0, 0)
// to (10, 10).
float FindEnd(int count, int start, const __Point* v, const __Rebro* e, float y) {
  if (count <= 0) return 0;
  int k = count - 1;
  for (int i = std::max(start, 0); i < count; ++i)
    if (v[e[i].from].y <= y && y <= v[e[i].to].y) {
      k = i;
      break;
    }
  const __Point& f = v[e[k].from];
  const __Point& t = v[e[k].to];
  const float dy = t.y - f.y;
  const float x = dy != 0 ? f.x + (y - f.y) * (t.x - f.x) / dy : std::max(f.x, t.x);
  return x + 0.5f;
}

// Works out once per triangle what CrossingOf derives for each row: the edge lines, the truncated
// end rows and the direction of the neighbouring row.
TriangleEdges::TriangleEdges(const LocalTriangle& t) : t_(t) {
  for (int i = 0; i < 3; ++i) {
    const __Point3ds& f = t.v[t.e[i].from];
    const __Point3ds& to = t.v[t.e[i].to];
    line_[i] = CalcNorm(f.x, f.y, to.x, to.y);
    fromY_[i] = FloorI(f.y), toY_[i] = FloorI(to.y);
    const __Point3ds& upper = f.y <= to.y ? f : to;
    const __Point3ds& lower = f.y <= to.y ? to : f;
    step_[i] = upper.x <= lower.x ? 1 : -1;
  }
}

// Remembers the last two crossings, replaced in turn. RightEnd asks for a row and its neighbour,
// so a walk moving towards that neighbour finds its next crossing ready.
float TriangleEdges::Crossing(int k, int y) {
  for (const Kept& c : kept_)
    if (c.k == k && c.y == y) return c.x;
  const float x = CrossingX(t_.v[t_.e[k].from], t_.v[t_.e[k].to], y);
  kept_[next_] = {k, y, x};
  next_ ^= 1;
  return x;
}

// Gives what FindEndSmoothEx2 gives for three edges. The line is handed out as a pointer into this
// object and is valid only as long as it lives.
float TriangleEdges::RightEnd(int startEdge, int y, const EdgeLine*& line, float& extent) {
  int k = 2;
  for (int i = startEdge; i < 2; ++i)
    if ((fromY_[i] <= y && y <= toY_[i]) || (toY_[i] <= y && y < fromY_[i])) {
      k = i;
      break;
    }
  const float x = Crossing(k, y);
  line = &line_[k];
  const int row = y + step_[k];
  int k2 = 2;
  for (int i = startEdge; i < 2; ++i)
    if (fromY_[i] <= row && row <= toY_[i]) {
      k2 = i;
      break;
    }
  extent = std::max(3.0f, std::fabs(Crossing(k2, row) - x));
  return x;
}

// Builds a RowWriter for a single pixel; a loop along one row can keep a writer and call Set
// itself.
void SetGetPixelRastr(uint8_t* dest, float red, float green, float blue, int x, int y, float h) {
  RowWriter(dest, y).Set(x, red, green, blue, h);
}
