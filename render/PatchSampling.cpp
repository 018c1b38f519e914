#include "render/PatchSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/Settings.h"
#include "render/TriangleSetup.h"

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

// The samples' pixel (X = floor(offX + x + 0.5)) range of a span, and
// whether every sample of it lands inside the drawing limits.
Reach SpanReach(const BlockSpan& s, float offX, float offY, const TargetBox& box) {
  const double x0 = offX + s.lo.x + 0.5, x1 = offX + s.hi.x + 0.5;
  const double y0 = offY + s.lo.y + 0.5, y1 = offY + s.hi.y + 0.5;
  if (!(std::fabs(x0) < 1e15 && std::fabs(x1) < 1e15 && std::fabs(y0) < 1e15 && std::fabs(y1) < 1e15))
    return Reach::Some;
  const double X0 = std::floor(x0), X1 = std::floor(x1), Y0 = std::floor(y0), Y1 = std::floor(y1);
  if (X1 < box.x0 || X0 >= box.x1 || Y1 < box.y0 || Y0 >= box.y1) return Reach::None;
  const bool drawable = std::max(-s.lo.x, s.hi.x) <= kMaxCoord && std::max(-s.lo.y, s.hi.y) <= kMaxCoord &&
                        std::max(-s.lo.z, s.hi.z) <= 1e30;
  if (drawable && X0 >= box.x0 && X1 < box.x1 && Y0 >= box.y0 && Y1 < box.y1) return Reach::All;
  return Reach::Some;
}

// Whether the blocks that can reach the image hold at most budget samples,
// counted over whole blocks of up to kLeafSamples (or wholly on the image).
// Blocks are split largest first, and the count stops as soon as the blocks
// found (at least) or those found and those still to split (at most) decide.
bool FitsBudget(const PatchNet& n, float offX, float offY, const TargetBox& image, long long budget,
                const PatchGrid& g) {
  struct Open {
    long long size;
    SampleBlock b;
    bool operator<(const Open& o) const { return size < o.size; }
  };
  thread_local std::vector<Open> open;
  open.clear();
  long long found = 0, unsplit = 0;
  // Counts a block that may reach the image: a whole block, or one to split.
  auto take = [&](const SampleBlock& b) {
    if (b.i0 >= b.i1 || b.j0 >= b.j1) return;
    const Reach r = BlockReach(n, g, b, offX, offY, image);
    if (r == Reach::None) return;
    const long long size = (b.i1 - b.i0) * (b.j1 - b.j0);
    if (r == Reach::All || size <= kLeafSamples) {
      found += size;
      return;
    }
    unsplit += size;
    open.push_back({size, b});
    std::push_heap(open.begin(), open.end());
  };
  take({0, g.ni, 0, g.nj});
  while (found <= budget && found + unsplit > budget) {
    std::pop_heap(open.begin(), open.end());
    const Open o = open.back();
    open.pop_back();
    unsplit -= o.size;
    SampleBlock first, second;
    Split(o.b, first, second);
    take(first), take(second);
  }
  return found <= budget;
}

// Tiles of a leaf's size, so that a depth test can pass over part of it.
void AddLeafTiles(const SampleBlock& b, std::vector<PlannedBlock>& out) {
  const long long ti = std::min(b.i1 - b.i0, kLeafTile), tj = std::min(b.j1 - b.j0, kLeafTile);
  for (long long j = b.j0; j < b.j1; j += tj)
    for (long long i = b.i0; i < b.i1; i += ti)
      out.push_back({{i, std::min(i + ti, b.i1), j, std::min(j + tj, b.j1)}, BlockUse::Visit});
}

// A hidden or passed-over block changes nothing when the record is already
// ended on entering it, which holds in every row unless a block just left of
// it (in that row) is visited or carries a record through: other such blocks
// are left out, as gaps.
void LeaveOutIdleBlocks(std::vector<PlannedBlock>& blocks) {
  if (std::all_of(blocks.begin(), blocks.end(), [](const PlannedBlock& p) { return p.use == BlockUse::Visit; }))
    return;
  thread_local std::vector<uint32_t> byStart, byEnd;
  thread_local std::vector<uint8_t> live;
  const size_t n = blocks.size();
  byStart.resize(n), byEnd.resize(n);
  for (size_t k = 0; k < n; ++k) byStart[k] = byEnd[k] = uint32_t(k);
  auto start = [&](uint32_t a, uint32_t b) {
    const SampleBlock &x = blocks[a].b, &y = blocks[b].b;
    return x.i0 != y.i0 ? x.i0 < y.i0 : x.j0 < y.j0;
  };
  // Blocks ending at one column do not share a row, so by row they end in order too.
  auto end = [&](uint32_t a, uint32_t b) {
    const SampleBlock &x = blocks[a].b, &y = blocks[b].b;
    return x.i1 != y.i1 ? x.i1 < y.i1 : x.j0 < y.j0;
  };
  std::sort(byStart.begin(), byStart.end(), start);
  std::sort(byEnd.begin(), byEnd.end(), end);
  live.assign(n, 0);
  // Left of a block lie only blocks that start before it, so they are decided first.
  for (uint32_t k : byStart) {
    const SampleBlock& b = blocks[k].b;
    if (blocks[k].use == BlockUse::Visit) {
      live[k] = 1;
      continue;
    }
    auto q = std::lower_bound(byEnd.begin(), byEnd.end(), b, [&](uint32_t a, const SampleBlock& key) {
      const SampleBlock& x = blocks[a].b;
      return x.i1 != key.i0 ? x.i1 < key.i0 : x.j1 <= key.j0;
    });
    for (; q != byEnd.end() && blocks[*q].b.i1 == b.i0 && blocks[*q].b.j0 < b.j1; ++q)
      if (live[*q]) {
        live[k] = 1;
        break;
      }
  }
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k)
    if (live[k]) blocks[kept++] = blocks[k];
  blocks.resize(kept);
}

// Fills g.blocks with the blocks that can reach box; a judge may leave out,
// or mark, blocks of any size, which it is asked about before they are split.
void PlanBlocks(const PatchNet& n, float offX, float offY, const TargetBox& box, PatchGrid& g, BlockJudge judge,
                const void* context) {
  g.blocks.clear();
  g.position = PositionBounds(n);
  thread_local std::vector<SampleBlock> stack;
  stack.assign(1, {0, g.ni, 0, g.nj});
  while (!stack.empty()) {
    const SampleBlock b = stack.back();
    stack.pop_back();
    if (b.i0 >= b.i1 || b.j0 >= b.j1) continue;
    if (double(b.i0) * g.du + double(b.j0) * g.dv > 1) continue;  // every sample lies outside the triangle
    BlockSpan span;
    const bool bounded = SpanOfBlock(n, g.position, false, g, b, span);
    const Reach r = bounded ? SpanReach(span, offX, offY, box) : Reach::Some;
    if (r == Reach::None) continue;
    const double count = double(b.i1 - b.i0) * double(b.j1 - b.j0);
    switch (judge ? judge(n, g, b, bounded ? &span : nullptr, r == Reach::All, context) : BlockVerdict::Unknown) {
      case BlockVerdict::Gap: continue;
      case BlockVerdict::Hidden: g.blocks.push_back({b, BlockUse::Hidden}); continue;
      case BlockVerdict::PassedOver: g.blocks.push_back({b, BlockUse::PassedOver}); continue;
      case BlockVerdict::Unknown: break;
    }
    // Without a judge nothing is gained by splitting a block that lies wholly
    // on the box; samples near its edge are better told apart in small blocks.
    const double leaf = r == Reach::All ? (judge ? kLeafSamples : HUGE_VAL) : kEdgeLeafSamples;
    if (count <= leaf) {
      AddLeafTiles(b, g.blocks);
      continue;
    }
    SampleBlock first, second;
    Split(b, first, second);
    stack.push_back(second), stack.push_back(first);
  }
  LeaveOutIdleBlocks(g.blocks);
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


// The bounds of a net given as b[i][j].
NetBounds BoundsOfNet(const Vec3d* const b[4][4]) {
  NetBounds nb;
  nb.slopes = SlopesOfNet(b);
  // Second derivatives along u and along v: linear, with controls 6 times the
  // second differences, weighted by u, v and w.
  const int base[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  for (int k = 0; k < 3; ++k) {
    const int i = base[k][0], j = base[k][1];
    const Vec3d a = Sub(*b[i + 2][j], *b[i + 1][j]), c = Sub(*b[i + 1][j], *b[i][j]);
    const Vec3d d = Sub(*b[i][j + 2], *b[i][j + 1]), e = Sub(*b[i][j + 1], *b[i][j]);
    nb.uu[k] = {6 * (a.x - c.x), 6 * (a.y - c.y), 6 * (a.z - c.z)};
    nb.vv[k] = {6 * (d.x - e.x), 6 * (d.y - e.y), 6 * (d.z - e.z)};
  }
  // Room for the rounding of the sums, which grows with the net's size.
  double size = 1;
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; i + j <= 3; ++j) size = std::max({size, std::fabs(b[i][j]->x), std::fabs(b[i][j]->y), std::fabs(b[i][j]->z)});
  nb.slack = 1e-9 * size;
  return nb;
}

void PositionNet(const PatchNet& n, const Vec3d* b[4][4]) {
  b[3][0] = &n.V[0], b[0][3] = &n.V[1], b[0][0] = &n.V[2];
  b[2][1] = &n.C01, b[2][0] = &n.C02, b[1][2] = &n.C10, b[0][2] = &n.C12, b[1][0] = &n.C20, b[0][1] = &n.C21;
  b[1][1] = &n.mid;
}

void NormalNet(const PatchNet& n, const Vec3d* b[4][4]) {
  b[3][0] = &n.N[0], b[0][3] = &n.N[1], b[0][0] = &n.N[2];
  b[2][1] = &n.K01, b[2][0] = &n.K02, b[1][2] = &n.K10, b[0][2] = &n.K12, b[1][0] = &n.K20, b[0][1] = &n.K21;
  b[1][1] = &n.Nbar;
}

}  // namespace

PatchSlopes SlopesOf(const PatchNet& n) {
  const Vec3d* b[4][4] = {};
  PositionNet(n, b);
  return SlopesOfNet(b);
}

NetBounds PositionBounds(const PatchNet& n) {
  const Vec3d* b[4][4] = {};
  PositionNet(n, b);
  return BoundsOfNet(b);
}

NetBounds NormalBounds(const PatchNet& n) {
  const Vec3d* b[4][4] = {};
  NormalNet(n, b);
  return BoundsOfNet(b);
}

bool SpanOfBlock(const PatchNet& n, const NetBounds& nb, bool normals, const PatchGrid& g, const SampleBlock& b,
                 BlockSpan& s) {
  auto at = [&](double u, double v) { return normals ? n.Normal(u, v, 1 - u - v) : n.Point(u, v, 1 - u - v); };
  const double u0 = double(b.i0) * g.du, v0 = double(b.j0) * g.dv;
  const double u1 = double(b.i1 - 1) * g.du, v1 = double(b.j1 - 1) * g.dv;
  const double U = u1 - u0, V = v1 - v0;
  const Vec3d P[4] = {at(u0, v0), at(u1, v0), at(u0, v1), at(u1, v1)};
  const double uc[4] = {u0, u1, u0, u1}, vc[4] = {v0, v0, v1, v1};
  // Over the block the second derivatives (linear) are largest at a corner.
  double muu[3] = {0, 0, 0}, mvv[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const double u = uc[k], v = vc[k], w = 1 - u - v;
    const double fuu[3] = {u * nb.uu[0].x + v * nb.uu[1].x + w * nb.uu[2].x, u * nb.uu[0].y + v * nb.uu[1].y + w * nb.uu[2].y,
                           u * nb.uu[0].z + v * nb.uu[1].z + w * nb.uu[2].z};
    const double fvv[3] = {u * nb.vv[0].x + v * nb.vv[1].x + w * nb.vv[2].x, u * nb.vv[0].y + v * nb.vv[1].y + w * nb.vv[2].y,
                           u * nb.vv[0].z + v * nb.vv[1].z + w * nb.vv[2].z};
    for (int c = 0; c < 3; ++c) muu[c] = std::max(muu[c], std::fabs(fuu[c])), mvv[c] = std::max(mvv[c], std::fabs(fvv[c]));
  }
  // The samples lie within the bilinear blend of the corners, give or take
  // what the second derivatives allow; and within the slopes' reach of the
  // first corner (inside the triangle, as the path to every sample is).
  const double reach[3] = {nb.slopes.ux * U + nb.slopes.vx * V, nb.slopes.uy * U + nb.slopes.vy * V,
                           nb.slopes.uz * U + nb.slopes.vz * V};
  double lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    auto get = [c](const Vec3d& p) { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
    double a = get(P[0]), z = a;
    for (int k = 1; k < 4; ++k) a = std::min(a, get(P[k])), z = std::max(z, get(P[k]));
    const double bend = (U * U * muu[c] + V * V * mvv[c]) / 8;
    lo[c] = std::max(a - bend, get(P[0]) - reach[c]) - nb.slack;
    hi[c] = std::min(z + bend, get(P[0]) + reach[c]) + nb.slack;
    if (!(std::isfinite(lo[c]) && std::isfinite(hi[c]))) return false;
  }
  s.lo = {lo[0], lo[1], lo[2]}, s.hi = {hi[0], hi[1], hi[2]};
  return true;
}

namespace {
bool gBudgetEnabled = true;
bool gBudgetEngaged = false;
std::atomic<bool> gPatchesLimited{false};
}  // namespace

double PatchSceneSamples(const RenderScene& s, uint8_t mode) {
  double samples = 0;
  for (int i = 0; i < s.triangleCount; ++i) {
    const __Point3ds* p[3];
    if (!s.TryVertices(s.triangles[i], p[0], p[1], p[2])) continue;
    const double L02 = LenghtPoints(p[0]->x, p[0]->y, p[0]->z, p[2]->x, p[2]->y, p[2]->z);
    const double L12 = LenghtPoints(p[1]->x, p[1]->y, p[1]->z, p[2]->x, p[2]->y, p[2]->z);
    if (!(L02 < 1e15 && L12 < 1e15)) return HUGE_VAL;  // NaN too: such a patch is never drawn whole
    if (mode == kModeWire)  // three curves of about max / 4 segments
      samples += kWireSegmentSamples * 3 * (std::max(L02, L12) / 4 + 2);
    else  // (2 L02 + 1) x (2 L12 + 1) grid points, half of them in the triangle
      samples += (2 * L02 + 1) * (2 * L12 + 1) / 2;
  }
  return samples;
}

void PlanPatchBudget(const RenderScene& s, uint8_t mode) {
  gPatchesLimited.store(false, std::memory_order_relaxed);
  gBudgetEngaged = false;
  if (!gBudgetEnabled || (mode != kModeWire && mode != kModeBezier && mode != kModeSilhouette)) return;
  gBudgetEngaged = PatchSceneSamples(s, mode) > kPatchSampleBound;
}

bool PatchBudgetEngaged() { return gBudgetEngaged; }
void NotePatchesLimited() { gPatchesLimited.store(true, std::memory_order_relaxed); }
bool RenderPatchesLimited() { return gPatchesLimited.load(std::memory_order_relaxed); }
void SetPatchBudgetEnabled(bool enabled) { gBudgetEnabled = enabled; }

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
  if (!gBudgetEngaged) {
    g.du = n.L02 > 0 ? 1 / (2 * n.L02) : 1;
    g.dv = n.L12 > 0 ? 1 / (2 * n.L12) : 1;
    g.ni = CountBelow(g.du, false), g.nj = CountBelow(g.dv, true);
    g.coarsened = false;
    return;
  }
  // Half a pixel along the edges in space, but no denser than a quarter
  // pixel on the image for edges longer than the image's size (a long edge
  // that is mostly depth would otherwise put thousands of samples on a pixel).
  const double dense = DenseEdge();
  const double su = std::hypot(g.slopes.ux, g.slopes.uy), sv = std::hypot(g.slopes.vx, g.slopes.vy);
  g.du = n.L02 > 0 ? 1 / (2 * std::min(n.L02, std::max(dense, 2 * su))) : 1;
  g.dv = n.L12 > 0 ? 1 / (2 * std::min(n.L12, std::max(dense, 2 * sv))) : 1;
  g.ni = CountBelow(g.du, false), g.nj = CountBelow(g.dv, true);
  if ((n.L02 > 0 && g.du != 1 / (2 * n.L02)) || (n.L12 > 0 && g.dv != 1 / (2 * n.L12))) NotePatchesLimited();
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
    if (g.coarsened) NotePatchesLimited();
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

