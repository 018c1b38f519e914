#include "render/PatchSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Blocks of at most this many samples are enumerated rather than split.
constexpr long long kLeafSamples = 1024;
constexpr long long kLeafTile = 32;

inline Vec3d Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// i with i * du < 1 (count), and j with j * dv <= 1, as the sample loops test them.
long long CountBelow(double step, bool inclusive) {
  auto in = [&](long long k) {
    const double t = double(k) * step;
    return inclusive ? t <= 1 : t < 1;
  };
  long long n = static_cast<long long>(std::floor(1 / step)) + 1;
  while (n > 0 && !in(n - 1)) --n;
  while (in(n)) ++n;
  return n;
}

enum class Reach { None, Some, All };

Reach BlockReach(const PatchNet& n, const PatchGrid& g, const SampleBlock& b, float offX, float offY,
                 const TargetBox& box) {
  const double u0 = double(b.i0) * g.du, v0 = double(b.j0) * g.dv;
  if (u0 + v0 > 1) return Reach::None;  // every sample of the block lies outside the triangle
  // The corner is inside the triangle, so the segment to any sample of the
  // block is too, and the slopes bound how far the patch moves along it.
  const double U = double(b.i1 - 1 - b.i0) * g.du, V = double(b.j1 - 1 - b.j0) * g.dv;
  const Vec3d P = n.Point(u0, v0, 1 - u0 - v0);
  const double rx = g.slopes.ux * U + g.slopes.vx * V, ry = g.slopes.uy * U + g.slopes.vy * V;
  if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(rx) || !std::isfinite(ry)) return Reach::Some;
  // Pixel X = floor(offX + x + 0.5); a pixel of margin covers rounding of the sums.
  const double x0 = offX + P.x + 0.5 - rx, x1 = offX + P.x + 0.5 + rx;
  const double y0 = offY + P.y + 0.5 - ry, y1 = offY + P.y + 0.5 + ry;
  if (x1 < box.x0 - 1 || x0 >= box.x1 + 1 || y1 < box.y0 - 1 || y0 >= box.y1 + 1) return Reach::None;
  if (x0 >= box.x0 + 1 && x1 < box.x1 - 1 && y0 >= box.y0 + 1 && y1 < box.y1 - 1) return Reach::All;
  return Reach::Some;
}

// Fills g.blocks; false when they would hold more than budget samples.
bool Subdivide(const PatchNet& n, float offX, float offY, const TargetBox& image, long long budget, PatchGrid& g) {
  g.blocks.clear();
  std::vector<SampleBlock> stack{{0, g.ni, 0, g.nj}};
  long long samples = 0;
  while (!stack.empty()) {
    const SampleBlock b = stack.back();
    stack.pop_back();
    if (b.i0 >= b.i1 || b.j0 >= b.j1) continue;
    const Reach r = BlockReach(n, g, b, offX, offY, image);
    if (r == Reach::None) continue;
    const long long di = b.i1 - b.i0, dj = b.j1 - b.j0;
    const double count = double(di) * double(dj);
    if (r == Reach::All || count <= kLeafSamples) {
      samples += static_cast<long long>(std::min(count, double(budget) + 1));
      if (samples > budget) return false;
      // Tiles of a leaf's size, so that a depth test can pass over part of it.
      const long long ti = std::min(di, kLeafTile), tj = std::min(dj, kLeafTile);
      for (long long j = b.j0; j < b.j1; j += tj)
        for (long long i = b.i0; i < b.i1; i += ti) g.blocks.push_back({i, std::min(i + ti, b.i1), j, std::min(j + tj, b.j1)});
      continue;
    }
    if (di >= dj) {
      const long long m = b.i0 + di / 2;
      stack.push_back({m, b.i1, b.j0, b.j1});
      stack.push_back({b.i0, m, b.j0, b.j1});
    } else {
      const long long m = b.j0 + dj / 2;
      stack.push_back({b.i0, b.i1, m, b.j1});
      stack.push_back({b.i0, b.i1, b.j0, m});
    }
  }
  return true;
}

}  // namespace

PatchSlopes SlopesOf(const PatchNet& n) {
  // Control points b[i][j] (k = 3 - i - j) of the cubic: i for V0, j for V1.
  const Vec3d* b[4][4] = {};
  b[3][0] = &n.V[0], b[0][3] = &n.V[1], b[0][0] = &n.V[2];
  b[2][1] = &n.C01, b[2][0] = &n.C02, b[1][2] = &n.C10, b[0][2] = &n.C12, b[1][0] = &n.C20, b[0][1] = &n.C21;
  b[1][1] = &n.mid;
  PatchSlopes s{0, 0, 0, 0, 0, 0};
  // The derivatives are quadratics with control points 3 (b[i+1][j] - b[i][j]) and
  // 3 (b[i][j+1] - b[i][j]) over i + j <= 2; inside the triangle they are bounded by those.
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; i + j <= 2; ++j) {
      const Vec3d du = Sub(*b[i + 1][j], *b[i][j]), dv = Sub(*b[i][j + 1], *b[i][j]);
      s.ux = std::max(s.ux, 3 * std::fabs(du.x)), s.uy = std::max(s.uy, 3 * std::fabs(du.y));
      s.vx = std::max(s.vx, 3 * std::fabs(dv.x)), s.vy = std::max(s.vy, 3 * std::fabs(dv.y));
      s.uz = std::max(s.uz, 3 * std::fabs(du.z)), s.vz = std::max(s.vz, 3 * std::fabs(dv.z));
    }
  return s;
}

long long PatchSampleBudget(const TargetBox& image) {
  const double area = double(image.x1 - image.x0) * double(image.y1 - image.y0);
  return static_cast<long long>(std::max(4096.0, 16 * area));
}

long long PatchFillBudget(const PatchNet& n, const TargetBox& image) {
  // What the fill of the same triangle visits: its area on the image and
  // bands along its edges, each no more than the image holds.
  const Vec3d &a = n.V[0], &b = n.V[1], &c = n.V[2];
  const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  const double edges = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) + std::hypot(a.x - c.x, a.y - c.y);
  const double w = double(image.x1 - image.x0), h = double(image.y1 - image.y0);
  const double visited = std::min(area, w * h) + 2 * std::min(edges, 4 * (w + h)) + 16;
  if (!(visited < 1e15)) return PatchSampleBudget(image);
  return static_cast<long long>(kPatchSamplesPerPixel * visited);
}

void PlanPatchSamples(const PatchNet& n, float offX, float offY, const TargetBox& image, const TargetBox& drawn,
                      PatchGrid& g) {
  g.slopes = SlopesOf(n);
  // Half a pixel along the edges in space, but no denser than a quarter
  // pixel on the image for edges longer than the image's size (a long edge
  // that is mostly depth would otherwise put thousands of samples on a pixel).
  const double dense = DenseEdge();
  const double su = std::hypot(g.slopes.ux, g.slopes.uy), sv = std::hypot(g.slopes.vx, g.slopes.vy);
  g.du = n.L02 > 0 ? 1 / (2 * std::min(n.L02, std::max(dense, 2 * su))) : 1;
  g.dv = n.L12 > 0 ? 1 / (2 * std::min(n.L12, std::max(dense, 2 * sv))) : 1;
  const long long budget = std::min(PatchSampleBudget(image), PatchFillBudget(n, image));
  g.coarsened = false;
  for (;;) {
    g.ni = CountBelow(g.du, false), g.nj = CountBelow(g.dv, true);
    // A grid that holds no more samples than the budget in all needs no count.
    if (double(g.ni) * double(g.nj) <= double(budget)) break;
    if (Subdivide(n, offX, offY, image, budget, g)) break;
    // More samples on the image than its area allows: only a sliver folded
    // onto itself gets here, and it covers its pixels at a coarser grid too.
    g.du *= 2, g.dv *= 2;
    g.coarsened = true;
  }
  // The blocks that can reach the part drawn; samples left out could only
  // have missed it, which changes nothing a visit would not.
  Subdivide(n, offX, offY, drawn, std::numeric_limits<long long>::max() / 2, g);
}

bool BlockMayReach(const PatchNet& n, const PatchGrid& g, const SampleBlock& b, float offX, float offY,
                   const TargetBox& box) {
  return BlockReach(n, g, b, offX, offY, box) != Reach::None;
}

double BlockNearestDepth(const PatchNet& n, const PatchGrid& g, const SampleBlock& b) {
  const double u0 = double(b.i0) * g.du, v0 = double(b.j0) * g.dv;
  const double U = double(b.i1 - 1 - b.i0) * g.du, V = double(b.j1 - 1 - b.j0) * g.dv;
  const double z = n.Point(u0, v0, 1 - u0 - v0).z, rz = g.slopes.uz * U + g.slopes.vz * V;
  // Room for the rounding of the sums, which grows with the net's size.
  double size = 1;
  for (const Vec3d* p : {&n.V[0], &n.V[1], &n.V[2], &n.C01, &n.C02, &n.C10, &n.C12, &n.C20, &n.C21, &n.mid})
    size = std::max(size, std::fabs(p->z));
  const double nearest = z + rz + 1e-9 * size;
  return std::isfinite(nearest) ? nearest : HUGE_VAL;
}

bool BlockPixels(const PatchNet& n, const PatchGrid& g, const SampleBlock& b, float offX, float offY, TargetBox& box) {
  const double u0 = double(b.i0) * g.du, v0 = double(b.j0) * g.dv;
  const double U = double(b.i1 - 1 - b.i0) * g.du, V = double(b.j1 - 1 - b.j0) * g.dv;
  const Vec3d P = n.Point(u0, v0, 1 - u0 - v0);
  const double rx = g.slopes.ux * U + g.slopes.vx * V, ry = g.slopes.uy * U + g.slopes.vy * V;
  const double x0 = offX + P.x + 0.5 - rx - 1, x1 = offX + P.x + 0.5 + rx + 1;
  const double y0 = offY + P.y + 0.5 - ry - 1, y1 = offY + P.y + 0.5 + ry + 1;
  if (!(std::fabs(x0) < 1e9 && std::fabs(x1) < 1e9 && std::fabs(y0) < 1e9 && std::fabs(y1) < 1e9)) return false;
  box = {int(std::floor(x0)), int(std::floor(y0)), int(std::floor(x1)) + 1, int(std::floor(y1)) + 1};
  return true;
}
