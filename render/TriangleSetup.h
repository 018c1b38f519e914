// Per-triangle set-up shared by the filled draw modes: face selection,
// winding, plane, depth test, barycentric interpolation, scanline crossings
// and the pixel write.
#ifndef TESSERLACE_RENDER_TRIANGLESETUP_H
#define TESSERLACE_RENDER_TRIANGLESETUP_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/Numeric.h"
#include "render/Scene.h"
#include "render/Pixels.h"
#include "render/Settings.h"

// Vertices further out than this (image coordinates) are rejected: the
// triangle cannot be drawn sensibly and its products would overflow floats.
constexpr float kMaxCoord = 1.0e7f;

// (P2 - P1) x (P0 - P1) of a scene triangle; its z is the facing value.
inline __Point CalculateNormalTr(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2) {
  return {(p2.y - p1.y) * (p0.z - p1.z) - (p2.z - p1.z) * (p0.y - p1.y),
          (p2.z - p1.z) * (p0.x - p1.x) - (p2.x - p1.x) * (p0.z - p1.z),
          (p2.x - p1.x) * (p0.y - p1.y) - (p2.y - p1.y) * (p0.x - p1.x)};
}
// Facing value of a scene triangle; >= 0 is a front face.
float FacingValue(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2);
// Whether the current pass draws a triangle of that facing.
bool SelectedForPass(float facing);

// Direction from (x0, y0) to (x1, y1) as an angle 0..2pi; NaN for equal points.
float C_AngleD(double x0, double y0, double x1, double y1);

int FindLeftREx(int n, const __Point3ds* v, const __Rebro* e, float& minY);
void Resort(int n, int index, __Rebro* e);
// Fixes the winding; false for a degenerate triangle.
bool ByWatchTrianglEx(__Rebro* e, __Point3ds* v);
// Unit face normal (a, b, c) and d; false when the triangle faces away.
bool CalculateNormal3DEx(const __Point3ds* v, float& a, float& b, float& c, float& d);
// The same plane whatever the facing.
void FacePlane(const __Point3ds* v, float& a, float& b, float& c, float& d);

// The twins of ByWatchTrianglEx and CalculateNormal3DEx over bare points.
bool ByWatchTriangl(__Rebro* e, __Point* v);
bool CalculateNormal3D01(const __Point* v, float& a, float& b, float& c, float& d);

// Distance between two points.
inline double LenghtPoints(double x0, double y0, double z0, double x1, double y1, double z1) {
  const double dx = x0 - x1, dy = y0 - y1, dz = z0 - z1;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Makes (a, b, c) of unit length; left as it is when its length is 0 (or not finite).
inline void NormABC(float& a, float& b, float& c) {
  const double l = std::sqrt(double(a) * a + double(b) * b + double(c) * c);
  if (!(l > 0 && std::isfinite(l))) return;
  a = float(a / l), b = float(b / l), c = float(c / l);
}

// The mapping back of a perspective projection: (x f + _Persp_x, y f +
// _Persp_y) with f = 1 - z / _Persp_Far (1 without a far plane).
inline float PerspFactor(float z) { return _Persp_Far != 0 ? 1 - z / _Persp_Far : 1.0f; }
inline void PerspBack(float x, float y, float z, float& bx, float& by) {
  const float f = PerspFactor(z);
  bx = x * f + _Persp_x;
  by = y * f + _Persp_y;
}

// out = p0 + t (p1 - p0), and u, v likewise from (u0, v0) to (u1, v1) when
// withUV, t = (value - offset) / denominator; p0 and (u0, v0) when
// |denominator| <= 0.01.
void InterpNorm(__Point& out, const __Point& p0, const __Point& p1, float value, float offset, float denominator,
                bool withUV, float& u, float& v, float u0, float v0, float u1, float v1);

// A triangle ready for a fill: image-coordinate vertices, ordered edges,
// truncated smallest y and plane a X + b Y + c z + d = 0.
struct LocalTriangle {
  __Point3ds v[3];
  __Rebro e[3];
  int minY;
  float a, b, c, d;
};

// Steps 1-4 of the set-up (no plane; a, b, c, d are left 0, 0, -1, 0);
// false for bad or huge coordinates and degenerate triangles.
bool SetupTriangleEdges(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX, float offY,
                        LocalTriangle& t);
// Steps 1-5 of the set-up; false when the triangle is not drawn (bad or
// huge coordinates, degenerate, facing away).
bool SetupTriangle(const __Point3ds& p0, const __Point3ds& p1, const __Point3ds& p2, float offX, float offY,
                   LocalTriangle& t);

// The box of image positions whose pixels a fill of t can visit.
void FillReachBox(const LocalTriangle& t, float& x0, float& y0, float& x1, float& y1);
// True when no pixel a fill of t can reach lies inside the current target.
bool FillMissesTarget(const LocalTriangle& t);

// The plane depth along image row y: the row's term once, then per pixel
// the same expression.
class RowDepth {
 public:
  // The triangle's part, for Row.
  explicit RowDepth(const LocalTriangle& t)
      : a_(t.a), b_(t.b), c_(t.c), d_(t.d), z_(t.v[0].z),
        plane_(static_cast<double>(t.c) <= -0.01 || static_cast<double>(t.c) >= 0.01) {}
  RowDepth Row(int y) const {
    RowDepth r = *this;
    r.by_ = b_ * y;
    return r;
  }
  float At(int x) const { return plane_ ? -(a_ * x + by_ + d_) / c_ : z_; }

 private:
  float a_, b_, c_, d_, z_, by_ = 0;
  bool plane_;
};

// Depth of the plane at image pixel (x, y).
inline float PlaneDepth(const LocalTriangle& t, int x, int y) { return RowDepth(t).Row(y).At(x); }

// Whether row y is one this thread draws.
inline bool RowInTarget(int y) { return y >= DrawTop() && y < DrawBottom(); }

// The depth test against ZBuff along image row y, with the row's place in
// the target and in the z-buffer found once. On a pass ZBuff holds the new
// depth and oldDepth the one it replaced. Without a z-buffer every pixel
// passes. (Inline: it runs for every pixel a fill visits.)
class RowZTest {
 public:
  explicit RowZTest(int y) : RowZTest(y, RowInTarget(y)) {}
  RowZTest(int y, bool inTarget)
      : z_(ZBuff), width_(Zwidth), inside_(inTarget), row_(static_cast<size_t>(y) * static_cast<size_t>(Zwidth)) {}
  bool Pass(int x, float depth, size_t& index, float& oldDepth) const {
    if (!z_) return true;
    if (!Inside(x)) return false;
    index = row_ + static_cast<size_t>(x);
    if (z_[index] < depth) {  // equal depth fails: a surface is drawn once
      oldDepth = z_[index];
      z_[index] = depth;
      return true;
    }
    return false;
  }
  // Whether Pass would pass, without writing.
  bool WouldPass(int x, float depth) const {
    if (!z_) return true;
    if (!Inside(x)) return false;
    return z_[row_ + static_cast<size_t>(x)] < depth;
  }

 private:
  bool Inside(int x) const { return inside_ && x >= 0 && x < width_; }
  float* z_;
  int width_;
  bool inside_;
  size_t row_;
};

// RowZTest for the single pixel (x, y).
inline bool checkZBuff(int x, int y, float depth, size_t& index, float& oldDepth) {
  return RowZTest(y).Pass(x, depth, index, oldDepth);
}

// Barycentric interpolation of normals and texture coordinates over a
// local triangle (normals normalised once here).
class TriangleInterp {
 public:
  // False when the triangle has no area (or no area in the perspective plane).
  bool Init(const LocalTriangle& t, float offX, float offY, bool quadratic);
  void Weights(double X, double Y, double w[3]) const;
  // The normal (not normalised) and u, v at image position (X, Y) of depth z.
  void InterpNorm2(double X, double Y, float z, __Point& n, float& u, float& v) const {
    if (wide_)
      EvalWide(X, Y, z, n, u, v);
    else
      EvalPlain(X, Y, z, n, u, v);
  }
  // u, v alone (the flat mode's normal is the face's).
  void InterpNormFlat(double X, double Y, float z, float& u, float& v) const {
    if (wide_)
      FlatWide(X, Y, z, u, v);
    else
      FlatPlain(X, Y, z, u, v);
  }
  // u, v of a perspective render: the pixel mapped back (PerspBack, with X
  // and Y in double), weighed against the mapped-back vertices.
  void CalcPerspUV(double X, double Y, float z, float& u, float& v) const;
  // InterpNorm2 a value at a time; the wide route (the outputs in packed
  // lanes, where the processor has them) gives the same values.
  void EvalPlain(double X, double Y, float z, __Point& n, float& u, float& v) const;
  bool hasUV() const { return hasUV_; }

 private:
  void EvalWide(double X, double Y, float z, __Point& n, float& u, float& v) const;
  void FlatPlain(double X, double Y, float z, float& u, float& v) const;
  void FlatWide(double X, double Y, float z, float& u, float& v) const;

  double A_[4], B_[4], C_[4], invD_;  // the fourth lane 0, for the wide route
  double PA_[4], PB_[4], PC_[4], pInvD_;
  float n_[3][3], m_[3][3];
  double at_[3][6];  // per vertex n_, u and v (and a pad), widened once
  double mw_[3][4];  // m_ widened (and a pad)
  float offX_, offY_;
  bool hasUV_, quadratic_, persp_, wide_;
};

// An edge's line alpha X + beta Y + gamma = 0 with Z = alpha^2 + beta^2,
// from (x0, y0) to (x1, y1); the segment's box and whether it is thinner
// than 0.0001 on an axis are kept for the coverage of its pixels.
struct EdgeLine {
  float alpha, beta, gamma, Z, rootZ;
  float x0, y0, x1, y1;
  float xMin, xMax, yMin, yMax;
  bool thinX, thinY;
  bool near;  // every end within kNearLine of the origin (see FarOffBand)
};
// Coordinates up to this size keep the rounding of an edge's line within a
// small fraction of a pixel.
constexpr float kNearLine = 65536.0f;
EdgeLine CalcNorm(float x0, float y0, float x1, float y1);

// Crossing x of scanline y with the right side, searching from startEdge;
// also the edge's line and the band extent.
float FindEndSmoothEx2(int edgeCount, int startEdge, const __Point3ds* v, const __Rebro* e, int y, EdgeLine& line,
                       float& extent);
// The same over bare points, with the vertex y values as they are.
float FindEndSmooth(int edgeCount, int startEdge, const __Point* v, const __Rebro* e, int y, EdgeLine& line,
                    float& extent);
// FindEndSmooth over scene vertices, which also gives the edge's normal at
// row y and, with withUV, its texture coordinates (at an edge less than a
// pixel high, those of the end with the larger x).
float FindEndSmoothEx(int edgeCount, int startEdge, const __Point3ds* v, const __Rebro* e, int y, EdgeLine& line,
                      float& extent, __Point& normal, bool withUV, float& u, float& uvV);
// Crossing x (plus 0.5) of row y with the first edge from start, of
// count, that runs down across it (y_from <= y <= y_to); the last edge
// when none does.
float FindEnd(int count, int start, const __Point* v, const __Rebro* e, float y);

// A triangle's three edges for a scan: each edge's line (CalcNorm from its
// start to its end) and FindEndSmoothEx2(3, startEdge, t.v, t.e, y, ...) of
// its rows, with the same values. Each line and each edge's end rows are
// worked out once, and the two latest crossings are kept: the crossing a
// row's extent compares with is the one the row next to it asks for.
class TriangleEdges {
 public:
  explicit TriangleEdges(const LocalTriangle& t);
  const EdgeLine& Line(int e) const { return line_[e]; }
  // FindEndSmoothEx2(3, startEdge, ...) of row y, with the line's place.
  float RightEnd(int startEdge, int y, const EdgeLine*& line, float& extent);

 private:
  float Crossing(int k, int y);
  const LocalTriangle& t_;
  EdgeLine line_[3];
  int fromY_[3], toY_[3];  // FloorI of each edge's start and end y
  int step_[3];            // the row (y + 1 or y - 1) each edge's extent compares with
  struct Kept {
    int k, y;
    float x;
  } kept_[2] = {{-1, 0, 0}, {-1, 0, 0}};
  int next_ = 0;
};

// Writes a colour with coverage h into image pixel (x, y) of dest.
void SetGetPixelRastr(uint8_t* dest, float red, float green, float blue, int x, int y, float h);

// SetGetPixelRastr along image row y of dest, with the row's place in the
// target and in the image found once. (Inline: it runs for every pixel a fill
// writes.)
class RowWriter {
 public:
  RowWriter(uint8_t* dest, int y) : RowWriter(dest, y, RowInTarget(y)) {}
  RowWriter(uint8_t* dest, int y, bool inTarget)
      : dest_(dest), base_(SampleIndex(0, y)), y_(y), width_(Zwidth), maxVal_(MAXVAL), inside_(inTarget),
        border_(dest == byteBORDER), deep_(_Deep == 1) {}
  void Set(int x, float red, float green, float blue, float h) const {
    if (!inside_ || x < 0 || x >= width_) return;
    if (border_) borderDirty.Add(x, y_);
    const size_t p = base_ + 4 * static_cast<size_t>(x);
    if (deep_)
      Blend<uint16_t>(p, red, green, blue, h);
    else
      Blend<uint8_t>(p, red, green, blue, h);
  }

 private:
  // The pixel's four samples are worked in the lanes of one register, each
  // as RoundSample and the blend do it one at a time, and stored at once.
  template <typename S>
  void Blend(size_t p, float red, float green, float blue, float h) const {
    using Samples = typename PixelSamples<S>::Lanes;
    using tsl::F4;
    const float M = static_cast<float>(maxVal_);
    S* const px = reinterpret_cast<S*>(dest_) + p;
    auto store = [px, M](F4 v) {
      v = v > 0.0f ? v : 0.0f;  // NaN gives 0
      v = v < M ? v : M;
      const Samples out = SamplesOf<S>(__builtin_convertvector(v + 0.5f, tsl::I4));
      std::memcpy(px, &out, sizeof out);
    };
    if (h == 1) {
      store(F4{red, green, blue, M});  // M rounds to maxVal_
      return;
    }
    if (!(h > 0)) return;
    const int32_t oldA = px[3];
    if (oldA == 0) {
      store(F4{red, green, blue, std::min(M, M * h)});
      return;
    }
    Samples old;
    std::memcpy(&old, px, sizeof old);
    // The blend is clamped (by store), not the colour before it.
    F4 v = h * F4{red, green, blue, 0} + (1 - h) * __builtin_convertvector(__builtin_convertvector(old, tsl::I4), F4);
    v[3] = std::max(float(oldA), M * h);
    store(v);
  }

  uint8_t* dest_;
  size_t base_;
  int y_, width_;
  int32_t maxVal_;
  bool inside_, border_, deep_;
};

#endif
