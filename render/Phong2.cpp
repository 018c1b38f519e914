#include "render/Phong2.h"

#include <algorithm>
#include <cmath>

#include "render/DepthTiles.h"
#include "render/EdgeAA.h"
#include "render/Numeric.h"
#include "render/Settings.h"

using tsl::CeilI;
using tsl::FloorI;


// The band pixels' lane vectors never cross a call boundary of another unit.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// BandCoverageLanes eight lanes at a time where AVX2 is there (as wide as
// pays on x86), else four; the values are the same either way.
constexpr int kCoverLanes = 8;
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void CoverageLanesWide(const EdgeLine& L, CoverSpan* spans, int count,
                                                       bool farOff, bool symmetric) {
  BandCoverageLanes<8>(L, spans, count, farOff, symmetric);
}
void CoverageLanesNarrow(const EdgeLine& L, CoverSpan* spans, int count, bool farOff, bool symmetric) {
  BandCoverageLanes<4>(L, spans, count, farOff, symmetric);
}
void CoverageLanes(const EdgeLine& L, CoverSpan* spans, int count, bool farOff, bool symmetric) {
  static const bool wide = __builtin_cpu_supports("avx2");
  (wide ? CoverageLanesWide : CoverageLanesNarrow)(L, spans, count, farOff, symmetric);
}
#else
void CoverageLanes(const EdgeLine& L, CoverSpan* spans, int count, bool farOff, bool symmetric) {
  BandCoverageLanes<4>(L, spans, count, farOff, symmetric);
}
#endif

enum class Kind { Interior, LeftBand, RightBand, Corner };

// Whole offsets and sizes at which an image pixel's column goes to the shader
// as x - offX and comes back exactly (its glass footprint is then on the image).
bool WholeOffsets(const RenderScene& s) {
  constexpr float kExact = float(1 << 22);
  auto whole = [&](float v) { return std::fabs(v) <= kExact && v == std::floor(v); };
  return whole(s.offX) && whole(s.offY) && Zwidth <= (1 << 22) && Zheight <= (1 << 22);
}

class Phong2Fill {
 public:
  explicit Phong2Fill(const FillTarget& f) : f_(f), t_(*f.local) {}

  void Run() {
    if (!ip_.Init(t_, f_.scene->offX, f_.scene->offY, _Quality == 1 && _UsePhong2 != 0)) return;
    const RenderScene& s = *f_.scene;
    common_ = {s.offX,     s.offY,        f_.layer, s.src, f_.triangle, s.materials, s.materialCount, ip_.hasUV(),
               s.textures, s.lightCount, s.lights,  s.glass, t_.a,       t_.b,        t_.c,            t_.d};
    const bool q = _Quality == 1;
    bool top = false;
    for (int e = 0;; ++e) {
      if (q) {
        CornerPass(e, top);
        if (std::fabs(To(e).y - From(e).y) < 1) ++e;  // too low to scan
      }
      if (e >= 2) break;
      if (ScanEdge(e, q) <= t_.minY) {
        prev_.Invalidate();
        if (!q) break;
        top = true;
      }
    }
    Flush();
  }

 private:
  const __Point3ds& From(int e) const { return t_.v[t_.e[e].from]; }
  const __Point3ds& To(int e) const { return t_.v[t_.e[e].to]; }

  // What the pixels of one row share.
  struct Row {
    Row(const FillTarget& f, const RowDepth& plane, int y, bool inTarget)
        : y(y), depth(plane.Row(y)), z(y, inTarget), out(f.layer, y, inTarget) {}
    int y;
    RowDepth depth;
    RowZTest z;
    RowWriter out;
  };

  // Depth test, shader and write of one pixel of coverage `cover`.
  template <Kind kind>
  void Pixel(int x, const Row& r, float cover) {
    const int row = r.y;
    // An uncovered left-band or corner pixel changes nothing but the record's
    // position whether it passes the depth test (its depth is given back) or
    // not; a right-band one would also end the record on a pass, so it is tested.
    if (!(cover > 0) && pureShading_ && kind != Kind::RightBand) {
      prev_.Skipped(x);
      return;
    }
    const float depth = r.depth.At(x);
    if (!(cover > 0) && pureShading_) {
      // An uncovered right-band pixel only ends the record when it would pass
      // the depth test; the z-buffer keeps its value either way.
      if (r.z.WouldPass(x, depth))
        prev_.Invalidate();
      else
        prev_.Skipped(x);
      return;
    }
    size_t index = 0;
    float oldDepth = 0;
    if (!r.z.Pass(x, depth, index, oldDepth)) {
      prev_.Skipped(x);
      return;
    }
    if (kind == Kind::LeftBand && x >= overwrittenFrom_ && x <= overwrittenTo_) {
      // The row's interior pixel here passes too and replaces it whole: the
      // shading would not be seen.
      if (ZBuff) ZBuff[index] = oldDepth;
      prev_.Skipped(x);
      return;
    }
    __Point n;
    float u, v;
    ip_.InterpNorm2(x, row, depth, n, u, v);
    if (batched_) {  // only covered pixels come here
      __PrevInfo* previous = kind == Kind::Corner ? nullptr : prev_.Record(ip_, f_, row);
      queue_.Set(queued_, float(x) - f_.scene->offX, float(row) - f_.scene->offY, depth, n, u, v, previous);
      Queued& q = writes_[queued_];
      q.out = r.out, q.x = x, q.cover = kind == Kind::Interior ? -1.0f : cover;
      if (++queued_ == kShadeLanes) Flush();
    } else if (cover > 0 || !pureShading_) {  // an uncovered band pixel is only shaded for the shader's side effects
      __PrevInfo* previous = kind == Kind::Corner ? nullptr : prev_.Record(ip_, f_, row);
      float rgb[3];
      const float opacity = ShadePixel(f_, x, row, depth, n, ip_.hasUV(), u, v, previous, rgb);
      if (kind == Kind::Interior)
        r.out.Set(x, rgb[0], rgb[1], rgb[2], opacity);
      else if (cover > 0)
        r.out.Set(x, rgb[0], rgb[1], rgb[2], opacity * cover);
    }
    if (kind != Kind::Interior && ZBuff) ZBuff[index] = oldDepth;  // as RenderPixelKonchikNormRastr: an edge pixel does not occlude
    prev_.Took(x, n, u, v);
    if (kind == Kind::RightBand) prev_.Invalidate();
  }

  // The coverage of the pixels xs..xe of a row of an edge's band (those in
  // the target's columns), worked out in lanes for a few rows before their
  // pixels are drawn. A pixel's test of its coverage then waits on no
  // division or square root, nor does the walk when it guessed that test
  // wrong: worked one pixel at a time just before it, the coverage cost the
  // walk about a ninth of a bumpless render.
  class BandAhead {
   public:
    // Sets the span up; true when its coverage is to be worked ahead, by
    // CoverageLanes with `span` among its spans.
    bool Plan(const Phong2Fill& f, const EdgeLine& line, int xs, int xe, int row, CoverSpan& span) {
      f_ = &f, line_ = &line, row_ = row, from_ = std::max(xs, 0);
      const int n = std::min(xe, Zwidth - 1) - from_ + 1;
      ahead_ = n <= kAhead;
      span = {from_, n, row, cover_, 0};
      span_ = &span;
      return ahead_ && n > 0;
    }
    float At(int x) const { return ahead_ ? cover_[x - from_] : f_->Coverage(*line_, x, row_); }
    bool Ahead() const { return ahead_; }
    // Bit i for the span's pixel i (from max(xs, 0)): covered, once the coverage is worked.
    uint64_t Covered() const { return span_->covered; }

   private:
    static constexpr int kAhead = 64;  // longer spans (of edges nearly along the rows) go pixel by pixel
    const Phong2Fill* f_;
    const EdgeLine* line_;
    const CoverSpan* span_;
    int row_, from_;
    bool ahead_;
    float cover_[kAhead + kCoverLanes - 1];
  };
  // The pixels xs..xe of a band of kind `kind` (or a corner box's row), as
  // VisitSpan visits them with Pixel. With pure shading and the coverage
  // worked ahead, only the covered pixels go to Pixel: each uncovered one
  // only moves the record's position (a right-band one ends the record
  // instead where it would pass the depth test), so of a run of them the
  // last that moves the record stands for all.
  template <Kind kind>
  void Band(int xs, int xe, const Row& r, const BandAhead& cover) {
    if (!pureShading_ || !cover.Ahead()) {
      VisitSpan(xs, xe, prev_, [&](int x) { Pixel<kind>(x, r, cover.At(x)); });
      return;
    }
    VisitSpanClipped(xs, xe, prev_, [&](int cs, int ce) {
      int next = cs;  // the first pixel not accounted for
      for (uint64_t covered = cover.Covered(); covered; covered &= covered - 1) {
        const int x = cs + __builtin_ctzll(covered);
        if (x > next) Uncovered<kind>(next, x - 1, r);
        Pixel<kind>(x, r, cover.At(x));
        next = x + 1;
      }
      if (next <= ce) Uncovered<kind>(next, ce, r);
    });
  }
  // What the uncovered pixels a..b of a band leave in the record, with pure shading.
  template <Kind kind>
  void Uncovered(int a, int b, const Row& r) {
    if (kind != Kind::RightBand) {
      prev_.Skipped(b);
      return;
    }
    for (int x = b; x >= a; --x)
      if (!r.z.WouldPass(x, r.depth.At(x))) {  // it moves the record; the ones after it end it
        prev_.Skipped(x);
        if (x < b) prev_.Invalidate();
        return;
      }
    prev_.Invalidate();
  }
  float Coverage(const EdgeLine& line, int x, int row) const {
    return (nearImage_ & FarOffBand(line, float(x), float(row)))
               ? 0.0f
               : BandCoverage(line, float(x), float(row), kBandWidth, symmetric_);
  }

  // Anti-aliased pixels around the lower (or, once the top is reached, the upper) end of edge e.
  void CornerPass(int e, bool top) {
    const double xf = From(e).x, yf = From(e).y, xt = To(e).x, yt = To(e).y;
    const double ext = std::fabs(yt - yf) < 1 ? std::fabs(xf - xt) + 1.5 : std::fabs((xf - xt) / (yt - yf)) * 1.5;
    const double yv = top ? std::min(yf, yt) : std::max(yf, yt);
    const int y0 = std::max(FloorI(yv - 1.5), DrawTop()), y1 = std::min(FloorI(yv + 1.5), DrawBottom() - 1);
    int x0, x1;
    if (xf <= xt)
      x0 = FloorI(xf - 1.5), x1 = FloorI(xf + ext);
    else
      x0 = FloorI(xf - ext), x1 = FloorI(xf + 1.5);
    x0 = std::max(x0, 0), x1 = std::min(x1, Zwidth - 1);
    const EdgeLine& line = edges_.Line(e);
    constexpr int kRows = 4;  // floor(yv + 1.5) - floor(yv - 1.5) + 1 at most
    BandAhead cover[kRows];
    CoverSpan spans[kRows];
    int count = 0;
    const int rows = std::min(y1 - y0 + 1, kRows);
    for (int i = 0; i < rows; ++i) count += cover[i].Plan(*this, line, x0, x1, y0 + i, spans[count]);
    if (count > 0) CoverageLanes(line, spans, count, nearImage_, symmetric_);
    for (int row = y0; row <= y1; ++row) {
      const Row r(f_, plane_, row, RowInTarget(row));
      const int i = row - y0;
      if (i < kRows)
        Band<Kind::Corner>(x0, x1, r, cover[i]);
      else
        for (int x = x0; x <= x1; ++x) Pixel<Kind::Corner>(x, r, Coverage(line, x, row));
    }
  }

  // Rows of edge e, from its start upwards; returns the row counter after the scan.
  int ScanEdge(int e, bool q) {
    const float xf = From(e).x, yf = From(e).y, xt = To(e).x, yt = To(e).y;
    const float slope = std::fabs(yt - yf) >= 1 ? (xt - xf) / (yt - yf) : 0.0f;
    const EdgeLine& left = edges_.Line(e);
    const float minX = std::min(xf, xt);
    const int yStart = FloorI(yf), yEnd = FloorI(yt);
    if (yStart <= yEnd) return yStart;
    // Rows outside the target draw nothing and carry nothing to the next row.
    const int first = std::min(yStart, DrawBottom() - 1), last = std::max(yEnd + 1, DrawTop());
    float along = (first - yf) * slope + xf;  // the edge's x at the row, before the clamp
    // A few rows at a time: first their bounds and their bands' coverage, then their pixels.
    constexpr int kRows = 8;
    struct Plan {
      float xL, xR;
      int ls, le, rs, re;  // the bands' columns
    } plan[kRows];
    BandAhead cover[kRows][2];
    CoverSpan leftSpans[kRows], rightSpans[kRows];
    const EdgeLine* rightLines[kRows];
    for (int top = first; top >= last; top -= kRows) {
      const int rows = std::min(top - last + 1, kRows);
      int lefts = 0, rights = 0;
      for (int i = 0; i < rows; ++i) {
        const int row = top - i;
        Plan& p = plan[i];
        p.xL = slope == 0 ? minX : std::max(along, minX);
        const EdgeLine* right;
        float extent;
        p.xR = edges_.RightEnd(e + 1, row, right, extent);
        along = (row - 1 - yf) * slope + xf;  // the next row's
        const float step = std::fabs(p.xL - along);
        p.ls = FloorI(p.xL - std::max(3.0f, step)), p.le = FloorI(p.xL + 0.5f);
        p.rs = FloorI(p.xR), p.re = FloorI(double(p.xR) + extent);
        if (q) {
          lefts += cover[i][0].Plan(*this, left, p.ls, p.le, row, leftSpans[lefts]);
          rightLines[rights] = right;
          rights += cover[i][1].Plan(*this, *right, p.rs, p.re, row, rightSpans[rights]);
        }
      }
      if (lefts > 0) CoverageLanes(left, leftSpans, lefts, nearImage_, symmetric_);
      for (int j = 0; j < rights;) {  // the rows of one right edge together
        int k = j + 1;
        while (k < rights && rightLines[k] == rightLines[j]) ++k;
        CoverageLanes(*rightLines[j], rightSpans + j, k - j, nearImage_, symmetric_);
        j = k;
      }
      for (int i = 0; i < rows; ++i) {
        const int row = top - i;
        const Plan& p = plan[i];
        prev_.Invalidate();
        const Row r(f_, plane_, row, RowInTarget(row));
        if (opaqueInterior_)
          overwrittenFrom_ = std::max(FloorI(p.xL + 1), 0), overwrittenTo_ = std::min(CeilI(p.xR) - 1, Zwidth - 1);
        if (q) {
          Band<Kind::LeftBand>(p.ls, p.le, r, cover[i][0]);
          VisitSpan(FloorI(p.xL + 1), CeilI(p.xR) - 1, prev_, [&](int x) { Pixel<Kind::Interior>(x, r, 1.0f); });
          Band<Kind::RightBand>(p.rs, p.re, r, cover[i][1]);
        } else {
          VisitSpan(FloorI(p.xL), CeilI(p.xR) - 1, prev_, [&](int x) { Pixel<Kind::Interior>(x, r, 1.0f); });
        }
      }
    }
    return yEnd;
  }

  // Shades the queued pixels together and writes them in the order they came.
  void Flush() {
    if (queued_ == 0) return;
    float rgb[kShadeLanes][3], opacity[kShadeLanes];
    RenderPixelsRel(common_, queued_, queue_, rgb, opacity);
    for (int i = 0; i < queued_; ++i) {
      const Queued& q = writes_[i];
      q.out.Set(q.x, rgb[i][0], rgb[i][1], rgb[i][2], q.cover < 0 ? opacity[i] : opacity[i] * q.cover);
    }
    queued_ = 0;
  }

  const FillTarget& f_;
  const LocalTriangle& t_;
  TriangleInterp ip_;
  PrevTracker prev_;
  const RowDepth plane_{t_};
  TriangleEdges edges_{t_};
  const bool pureShading_ = ShadingIsPure();
  const bool symmetric_ = _DrawMode <= kModeWire;  // the coverage rule of EdgeCoverage
  const bool nearImage_ = Zwidth <= kNearLine && Zheight <= kNearLine;  // every pixel near the origin
  // Whether the interior pixels are written whole (opacity 1 over the border
  // layer), so that they replace what the left band drew before them.
  const bool opaqueInterior_ =
      _Quality == 1 && f_.layer == byteBORDER && pureShading_ && WholeOffsets(*f_.scene) &&
      ShadesWhollyOpaque(f_.triangle, f_.scene->materials, f_.scene->materialCount, f_.scene->textures,
                         t_.v[0].hasUV && t_.v[1].hasUV && t_.v[2].hasUV);
  int overwrittenFrom_ = 1, overwrittenTo_ = 0;  // the current row's such pixels
  // Pure shading is deferred and done kShadeLanes pixels at a time: nothing
  // it reads is written before the queue is flushed (the layer drawn into
  // is never the source glass reads), and the writes keep their order.
  const bool batched_ = pureShading_ && f_.layer != f_.scene->src;
  struct Queued {
    RowWriter out{nullptr, 0, false};
    int x;
    float cover;  // below 0 for an interior pixel, written at the shader's opacity
  };
  ShadeQueue queue_{};
  Queued writes_[kShadeLanes];
  int queued_ = 0;
  ShadeCommon common_{};
};

// The lifted midpoint of edge A-B.
__Point3ds Lift(const __Point3ds& A, const __Point3ds& B, bool withUV) {
  const __Point M{(A.x + B.x) / 2, (A.y + B.y) / 2, (A.z + B.z) / 2};
  const __Point nA{A.nx, A.ny, A.nz}, nB{B.nx, B.ny, B.nz};
  __Point PA, PB;
  CalcX2Y2Z2(M, nA, -(A.x * A.nx + A.y * A.ny + A.z * A.nz), PA);
  CalcX2Y2Z2(M, nB, -(B.x * B.nx + B.y * B.ny + B.z * B.nz), PB);
  __Point3ds r{};
  r.x = (M.x + (PA.x + PB.x) / 2) / 2;
  r.y = (M.y + (PA.y + PB.y) / 2) / 2;
  r.z = (M.z + (PA.z + PB.z) / 2) / 2;
  r.hasNormal = 1;
  r.nx = (A.nx + B.nx) / 2, r.ny = (A.ny + B.ny) / 2, r.nz = (A.nz + B.nz) / 2;
  r.hasUV = withUV ? 1 : 0;
  if (withUV) r.u = (A.u + B.u) / 2, r.v = (A.v + B.v) / 2;
  return r;
}

}  // namespace

void FillFuckPhong2Rastr(const FillTarget& target) { Phong2Fill(target).Run(); }

void DrawPhong2OneTr(const RenderScene& s, uint8_t* layer, __Triangle3ds* triangle, const __Point3ds* points,
                     int pointCount) {
  auto ok = [&](int32_t i) { return i >= 0 && i < pointCount; };
  if (!ok(triangle->a) || !ok(triangle->b) || !ok(triangle->c)) return;
  LocalTriangle t;
  if (!SetupTriangle(points[triangle->a], points[triangle->b], points[triangle->c], s.offX, s.offY, t)) return;
  if (FillMissesTarget(t)) return;
  // Wholly behind what is drawn, no pixel passes the depth test: the fill
  // would change nothing (the shader runs only on a pass).
  PixelRect reach;
  const bool inside = FillReachRect(t, ShadingIsPure(), reach);
  if (inside && depthTiles.Armed() && depthTiles.Worth() && depthTiles.Hides(reach, MaxFillDepth(t, reach))) return;
  FillFuckPhong2Rastr({&s, layer, triangle, &t});
  if (inside) depthTiles.Touched(reach);
}

void DrawScenesPhong2(const RenderScene& s) {
  DrawFilledScene(s, [&](uint8_t* layer, __Triangle3ds* tri) { DrawPhong2OneTr(s, layer, tri, s.points, s.pointCount); });
}

void CalcX2Y2Z2(const __Point& M, const __Point& n, float k, __Point& out) {
  const double nn = double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z;
  if (!(nn > 0) || !std::isfinite(nn)) {  // no tangent plane: the point stays where it is
    out = M;
    return;
  }
  const double t = (double(n.x) * M.x + double(n.y) * M.y + double(n.z) * M.z + k) / nn;
  out = {float(M.x - t * n.x), float(M.y - t * n.y), float(M.z - t * n.z)};
}

void DrawPhong2OneTrPatch(const RenderScene& s, uint8_t* layer, __Triangle3ds* triangle) {
  const __Point3ds* p[3];
  if (!s.TryVertices(*triangle, p[0], p[1], p[2])) return;
  const bool withUV = p[0]->hasUV && p[1]->hasUV && p[2]->hasUV;
  __Point3ds six[6] = {*p[0], *p[1], *p[2], Lift(*p[0], *p[1], withUV), Lift(*p[1], *p[2], withUV),
                       Lift(*p[2], *p[0], withUV)};
  static const int kSub[4][3] = {{0, 3, 5}, {3, 1, 4}, {4, 2, 5}, {3, 4, 5}};
  for (const auto& k : kSub) {
    if (!SelectedForPass(FacingValue(six[k[0]], six[k[1]], six[k[2]]))) continue;
    __Triangle3ds sub{k[0], k[1], k[2], triangle->tag, triangle->material};
    DrawPhong2OneTr(s, layer, &sub, six, 6);
  }
}

void DrawScenesPhong2Patch(const RenderScene& s) {
  for (int i = 0; i < s.triangleCount; ++i) {
    __Triangle3ds* tri = &s.triangles[i];
    const __Point3ds* p[3];
    if (!s.TryVertices(*tri, p[0], p[1], p[2])) continue;
    PixelRect r;
    if (!PatchBorderRect(p, s.offX, s.offY, r)) continue;
    ThroughBorder(s.dest, r, [&](uint8_t* layer) { DrawPhong2OneTrPatch(s, layer, tri); });
  }
}
