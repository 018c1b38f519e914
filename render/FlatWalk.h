// The scan-line walk of the flat family (flat shading and solid colour):
// an edge pass over each whole edge in the final render, then the rows of
// each edge with a left band, the interior and a right band. What a pixel
// does is the policy's: Interior(x, row), Band(x, row, line) for the row
// bands and Edge(x, row, line) for the edge pass.
#ifndef TESSERLACE_RENDER_FLATWALK_H
#define TESSERLACE_RENDER_FLATWALK_H

#include <algorithm>
#include <cmath>

#include "render/Numeric.h"
#include "render/Settings.h"
#include "render/TriangleSetup.h"

// Columns xs..xe of a row, clipped to the target.
template <typename Visit>
inline void ForColumns(int xs, int xe, Visit&& visit) {
  const int cs = std::max(xs, 0), ce = std::min(xe, Zwidth - 1);
  for (int x = cs; x <= ce; ++x) visit(x);
}

template <typename Pixels>
class FlatWalk {
 public:
  FlatWalk(const LocalTriangle& t, Pixels& px) : t_(t), px_(px) {}

  void Run(bool quality) {
    for (int e = 0;; ++e) {
      if (quality) {
        EdgePass(e);
        if (std::fabs(To(e).y - From(e).y) < 1) ++e;  // too low to scan
      }
      if (e >= 2) break;
      if (ScanEdge(e, quality) <= t_.minY && !quality) break;
    }
  }

 private:
  const __Point3ds& From(int e) const { return t_.v[t_.e[e].from]; }
  const __Point3ds& To(int e) const { return t_.v[t_.e[e].to]; }

  // Every pixel of edge e's box widened by 1.5 (more to the right for a flat edge).
  void EdgePass(int e) {
    const double xf = From(e).x, yf = From(e).y, xt = To(e).x, yt = To(e).y;
    const double r = std::fabs(yt - yf) >= 1 ? 1.5 : std::fabs(yf - yt) + 1.5;
    const int y0 = std::max(tsl::FloorI(std::min(yf, yt) - 1.5), DrawTop());
    const int y1 = std::min(tsl::FloorI(std::max(yf, yt) + 1.5), DrawBottom() - 1);
    const int x0 = tsl::FloorI(std::min(xf, xt) - 1.5), x1 = tsl::FloorI(std::max(xf, xt) + r);
    const EdgeLine line = CalcNorm(From(e).x, From(e).y, To(e).x, To(e).y);
    for (int row = y0; row <= y1; ++row) ForColumns(x0, x1, [&](int x) { px_.Edge(x, row, line); });
  }

  // Rows of edge e from its start up to its end (compared as reals); returns the row counter after the scan.
  int ScanEdge(int e, bool q) {
    const float xf = From(e).x, yf = From(e).y, xt = To(e).x, yt = To(e).y;
    const float slope = std::fabs(yt - yf) >= 1 ? (xt - xf) / (yt - yf) : 0.0f;
    const EdgeLine left = CalcNorm(xf, yf, xt, yt);
    const float minX = std::min(xf, xt);
    const int yStart = tsl::FloorI(yf), yLast = tsl::CeilI(yt);  // rows y with y >= yt
    const int first = std::min(yStart, DrawBottom() - 1), last = std::max(yLast, DrawTop());
    for (int row = first; row >= last; --row) {
      const float xL = slope == 0 ? minX : (row - yf) * slope + xf;
      EdgeLine right;
      float extent;
      const float xR = FindEndSmoothEx2(3, e + 1, t_.v, t_.e, row, right, extent);
      const float step = std::fabs(xL - ((row - 1 - yf) * slope + xf));
      if (q) ForColumns(tsl::FloorI(xL - std::max(3.0f, step)), tsl::FloorI(xL), [&](int x) { px_.Band(x, row, left); });
      ForColumns(q ? tsl::FloorI(xL + 1) : tsl::FloorI(xL), tsl::FloorI(xR), [&](int x) { px_.Interior(x, row); });
      if (q)
        ForColumns(tsl::FloorI(double(xR) + 1), tsl::FloorI(double(xR) + extent),
                   [&](int x) { px_.Band(x, row, right); });
    }
    return std::min(yStart, yLast - 1);
  }

  const LocalTriangle& t_;
  Pixels& px_;
};

#endif
