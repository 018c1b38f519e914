#include "render/PatchSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Blocks of at most this many samples are enumerated rather than split.
constexpr long long kLeafSamples = 1024;
constexpr long long kLeafTile = 32;
// Blocks that reach only partly onto the box are split further.
constexpr long long kEdgeLeafSamples = 64;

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

// The halves of a block across its longer side, the first half in a.
inline void Split(const SampleBlock& b, SampleBlock& a, SampleBlock& c) {
  const long long di = b.i1 - b.i0, dj = b.j1 - b.j0;
  if (di >= dj) {
    const long long m = b.i0 + di / 2;
    a = {b.i0, m, b.j0, b.j1}, c = {m, b.i1, b.j0, b.j1};
  } else {
    const long long m = b.j0 + dj / 2;
    a = {b.i0, b.i1, b.j0, m}, c = {b.i0, b.i1, m, b.j1};
  }
}

// Whether the blocks that can reach the image hold at most budget samples,
// counted over whole blocks of up to kLeafSamples (or wholly on the image).
bool FitsBudget(const PatchNet& n, float offX, float offY, const TargetBox& image, long long budget,
                const PatchGrid& g) {
  thread_local std::vector<SampleBlock> stack;
  stack.assign(1, {0, g.ni, 0, g.nj});
  long long samples = 0;
  while (!stack.empty()) {
    const SampleBlock b = stack.back();
    stack.pop_back();
    if (b.i0 >= b.i1 || b.j0 >= b.j1) continue;
    const Reach r = BlockReach(n, g, b, offX, offY, image);
    if (r == Reach::None) continue;
    const double count = double(b.i1 - b.i0) * double(b.j1 - b.j0);
    if (r == Reach::All || count <= kLeafSamples) {
      samples += static_cast<long long>(std::min(count, double(budget) + 1));
      if (samples > budget) return false;
      continue;
    }
    SampleBlock first, second;
    Split(b, first, second);
    stack.push_back(second), stack.push_back(first);
  }
  return true;
}

// Tiles of a leaf's size, so that a depth test can pass over part of it.
void AddLeafTiles(const SampleBlock& b, std::vector<PlannedBlock>& out) {
  const long long ti = std::min(b.i1 - b.i0, kLeafTile), tj = std::min(b.j1 - b.j0, kLeafTile);
  for (long long j = b.j0; j < b.j1; j += tj)
    for (long long i = b.i0; i < b.i1; i += ti)
      out.push_back({{i, std::min(i + ti, b.i1), j, std::min(j + tj, b.j1)}, BlockUse::Visit});
}

// Fills g.blocks with the blocks that can reach box; a judge may leave out,
// or mark, blocks of any size, which it is asked about before they are split.
// A hidden block is split further (its parts stay hidden) while that may
// find parts to leave out or pass over.
void PlanBlocks(const PatchNet& n, float offX, float offY, const TargetBox& box, PatchGrid& g, BlockJudge judge,
                const void* context) {
  struct Node {
    SampleBlock b;
    bool hidden;
  };
  g.blocks.clear();
  thread_local std::vector<Node> stack;
  stack.assign(1, {{0, g.ni, 0, g.nj}, false});
  while (!stack.empty()) {
    const Node node = stack.back();
    const SampleBlock& b = node.b;
    stack.pop_back();
    if (b.i0 >= b.i1 || b.j0 >= b.j1) continue;
    const Reach r = BlockReach(n, g, b, offX, offY, box);
    if (r == Reach::None) continue;
    const double count = double(b.i1 - b.i0) * double(b.j1 - b.j0);
    const BlockVerdict verdict = judge ? judge(n, g, b, r == Reach::All, node.hidden, context) : BlockVerdict::Unknown;
    if (verdict == BlockVerdict::Gap) continue;
    if (verdict == BlockVerdict::PassedOver) {
      g.blocks.push_back({b, BlockUse::PassedOver});
      continue;
    }
    const bool hidden = verdict == BlockVerdict::Hidden;
    // Without a judge nothing is gained by splitting a block that lies wholly
    // on the box; samples near its edge are better told apart in small blocks.
    const double leaf = hidden ? kLeafSamples : r == Reach::All ? (judge ? kLeafSamples : HUGE_VAL) : kEdgeLeafSamples;
    if (count <= leaf) {
      if (hidden)
        g.blocks.push_back({b, BlockUse::Hidden});
      else
        AddLeafTiles(b, g.blocks);
      continue;
    }
    SampleBlock first, second;
    Split(b, first, second);
    stack.push_back({second, hidden}), stack.push_back({first, hidden});
  }
}

}  // namespace

namespace {

// Bounds on the derivatives of a cubic over its control points b[i][j]
// (k = 3 - i - j): i for V0, j for V1.
PatchSlopes SlopesOfNet(const Vec3d* const b[4][4]) {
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

}  // namespace

PatchSlopes SlopesOf(const PatchNet& n) {
  const Vec3d* b[4][4] = {};
  b[3][0] = &n.V[0], b[0][3] = &n.V[1], b[0][0] = &n.V[2];
  b[2][1] = &n.C01, b[2][0] = &n.C02, b[1][2] = &n.C10, b[0][2] = &n.C12, b[1][0] = &n.C20, b[0][1] = &n.C21;
  b[1][1] = &n.mid;
  return SlopesOfNet(b);
}

PatchSlopes NormalSlopesOf(const PatchNet& n) {
  const Vec3d* b[4][4] = {};
  b[3][0] = &n.N[0], b[0][3] = &n.N[1], b[0][0] = &n.N[2];
  b[2][1] = &n.K01, b[2][0] = &n.K02, b[1][2] = &n.K10, b[0][2] = &n.K12, b[1][0] = &n.K20, b[0][1] = &n.K21;
  b[1][1] = &n.Nbar;
  return SlopesOfNet(b);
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

void PlanPatchGrid(const PatchNet& n, float offX, float offY, const TargetBox& image, PatchGrid& g, GridMemo* memo) {
  g.slopes = SlopesOf(n);
  // Half a pixel along the edges in space, but no denser than a quarter
  // pixel on the image for edges longer than the image's size (a long edge
  // that is mostly depth would otherwise put thousands of samples on a pixel).
  const double dense = DenseEdge();
  const double su = std::hypot(g.slopes.ux, g.slopes.uy), sv = std::hypot(g.slopes.vx, g.slopes.vy);
  g.du = n.L02 > 0 ? 1 / (2 * std::min(n.L02, std::max(dense, 2 * su))) : 1;
  g.dv = n.L12 > 0 ? 1 / (2 * std::min(n.L12, std::max(dense, 2 * sv))) : 1;
  g.ni = CountBelow(g.du, false), g.nj = CountBelow(g.dv, true);
  const long long budget = std::min(PatchSampleBudget(image), PatchFillBudget(n, image));
  // A grid that holds no more samples than the budget in all needs no count.
  if (double(g.ni) * double(g.nj) > double(budget)) {
    int known = memo ? memo->load(std::memory_order_relaxed) : -1;
    int doublings = 0;
    for (;;) {
      if (known >= 0 ? doublings == known : FitsBudget(n, offX, offY, image, budget, g)) break;
      // More samples on the image than its area allows: only a sliver folded
      // onto itself gets here, and it covers its pixels at a coarser grid too.
      g.du *= 2, g.dv *= 2, ++doublings;
      g.ni = CountBelow(g.du, false), g.nj = CountBelow(g.dv, true);
      if (known < 0 && double(g.ni) * double(g.nj) <= double(budget)) break;
    }
    if (memo && known < 0) memo->store(int8_t(std::min(doublings, 127)), std::memory_order_relaxed);
    g.coarsened = doublings > 0;
  } else {
    g.coarsened = false;
  }
}

void PlanPatchSamples(const PatchNet& n, float offX, float offY, const TargetBox& image, const TargetBox& drawn,
                      PatchGrid& g, GridMemo* memo, BlockJudge judge, const void* context) {
  PlanPatchGrid(n, offX, offY, image, g, memo);
  // The blocks that can reach the part drawn; samples left out could only
  // have missed it, which changes nothing a visit would not.
  PlanBlocks(n, offX, offY, drawn, g, judge, context);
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

bool BlockNormalBounds(const PatchNet& n, const PatchSlopes& ns, const PatchGrid& g, const SampleBlock& b, double& lo,
                       double& hi, double& size) {
  const double u0 = double(b.i0) * g.du, v0 = double(b.j0) * g.dv;
  const double U = double(b.i1 - 1 - b.i0) * g.du, V = double(b.j1 - 1 - b.j0) * g.dv;
  const Vec3d N = n.Normal(u0, v0, 1 - u0 - v0);
  const double rx = ns.ux * U + ns.vx * V, ry = ns.uy * U + ns.vy * V, rz = ns.uz * U + ns.vz * V;
  // Room for the rounding of the sums, which grows with the net's size.
  double net = 1;
  for (const Vec3d* p : {&n.N[0], &n.N[1], &n.N[2], &n.K01, &n.K02, &n.K10, &n.K12, &n.K20, &n.K21, &n.Nbar})
    net = std::max({net, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
  const double slack = 1e-9 * net;
  lo = N.z - rz - slack, hi = N.z + rz + slack;
  size = std::max({std::fabs(N.x) + rx, std::fabs(N.y) + ry, std::fabs(N.z) + rz}) + slack;
  return std::isfinite(lo) && std::isfinite(hi) && std::isfinite(size);
}
