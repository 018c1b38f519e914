// Which samples of a patch's grid can land on the target. The grid itself
// (u = i du, v = j dv, about half a pixel apart along the edges V2V0 and
// V2V1) is not coarsened for size: a patch larger than the image is sampled
// at least a quarter pixel apart on the image, but only where it can reach
// the image.
#ifndef TESSERLACE_RENDER_PATCHSAMPLING_H
#define TESSERLACE_RENDER_PATCHSAMPLING_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/BezierPatch.h"
#include "render/Pixels.h"
#include "render/RenderScene.h"

// Pixel columns x0 <= x < x1 and rows y0 <= y < y1.
struct TargetBox {
  int x0, y0, x1, y1;
};

// Sample indices i0 <= i < i1, j0 <= j < j1.
struct SampleBlock {
  long long i0, i1, j0, j1;
};

// What the plan knows of a block's samples before any is visited.
enum class BlockUse : uint8_t {
  Visit,        // each sample is visited
  Hidden,       // each sample that lands on the target fails its depth test
  PassedOver,   // each lands on the target and changes nothing, the record included
};

struct PlannedBlock {
  SampleBlock b;
  BlockUse use;
};

// Bounds on |dP/du| and |dP/dv| (x, y and z) over the patch, from its net.
struct PatchSlopes {
  double ux, uy, vx, vy, uz, vz;
};
PatchSlopes SlopesOf(const PatchNet& n);

// What bounds a net's values over a block: its slopes, the controls of its
// second derivatives along u and v (linear in u, v and w), and room for the
// rounding of the sums.
struct NetBounds {
  PatchSlopes slopes{};
  Vec3d uu[3]{}, vv[3]{};
  double slack = 0;
};
NetBounds PositionBounds(const PatchNet& n);
NetBounds NormalBounds(const PatchNet& n);

// Least and greatest values of a net over the samples of a block.
struct BlockSpan {
  Vec3d lo, hi;
};

struct PatchGrid {
  double du = 1, dv = 1;
  long long ni = 0, nj = 0;  // i * du < 1 exactly for i < ni; j * dv <= 1 for j < nj
  PatchSlopes slopes{};
  NetBounds position;  // of the patch's points, for the plan of its blocks
  // Disjoint blocks holding every sample whose pixel can lie in the box
  // the grid was planned for (and that the plan could not leave out).
  std::vector<PlannedBlock> blocks;
  bool coarsened = false;  // sampled more coarsely than half a pixel along the edges
};

// The patches of a render get their whole grids (half a pixel apart along
// the edges V2V0 and V2V1, a wire segment about 4 pixels long) unless all
// of them together would take more samples than this, which only settings
// far beyond the ordinary ones reach (the default pattern takes some 1.3e9
// on 4000 x 3000, 0.7e9 on 640 x 480, where its facets stand steeper). Then
// the budgets below bound each patch, and the user is told
// (RenderPatchesLimited).
constexpr double kPatchSampleBound = 2.5e9;
// A wire segment counts as this many samples: its line's band and caps shade some hundred pixels.
constexpr double kWireSegmentSamples = 64;
// The samples of a scene's patches in a draw mode (2, 9, 10) at the full grids.
double PatchSceneSamples(const RenderScene& s, uint8_t mode);
// Decides, before a render's passes, whether its patches are sampled within
// the budgets; false for the other draw modes.
void PlanPatchBudget(const RenderScene& s, uint8_t mode);
bool PatchBudgetEngaged();
// Called where a budget coarsened a patch's grid or curve.
void NotePatchesLimited();
// For the tools that compare the budgeted sampling with the full grids:
// false never engages the budget.
void SetPatchBudgetEnabled(bool enabled);

// Edge length (pixels) up to which a patch is always sampled half a pixel
// apart in space, within the budget.
inline double DenseEdge() { return double(Zwidth) + double(Zheight) + 32.0; }

// Samples of one patch at most, by the image's area: a patch that would need
// more (a sliver folded onto itself) is sampled more coarsely.
long long PatchSampleBudget(const TargetBox& image);
// Samples of one patch at most, by what the fill of its triangle would
// visit: a patch seen edge-on or folded onto a sliver of the image would
// otherwise put thousands of samples on each of its pixels.
constexpr double kPatchSamplesPerPixel = 16;
long long PatchFillBudget(const PatchNet& n, const TargetBox& image);

// What a judge of the plan may know of a block, all of whose samples land on
// the drawn target when onTarget is set: nothing; that every sample would
// fail and end the record (a gap: the block is left out, as samples off the
// target are); that it is hidden; or that it may be passed over.
enum class BlockVerdict : uint8_t { Unknown, Gap, Hidden, PassedOver };
using BlockJudge = BlockVerdict (*)(const PatchNet& n, const PatchGrid& g, const SampleBlock& b,
                                    const BlockSpan* points, bool onTarget, const void* context);

// How many times a patch's grid was coarsened, kept for the other bands of
// a banded render (-1: not known yet).
using GridMemo = std::atomic<int8_t>;

// Plans the grid of a patch against the whole image, the same in every
// band; memo, when given, keeps its coarsening between the bands.
void PlanPatchGrid(const PatchNet& n, float offX, float offY, const TargetBox& image, PatchGrid& grid,
                   GridMemo* memo = nullptr);
// Plans the grid of a patch against the whole image (so that every band of a
// banded render plans the same grid), and its blocks against the part drawn.
// memo, when given, keeps the grid's coarsening between the bands.
void PlanPatchSamples(const PatchNet& n, float offX, float offY, const TargetBox& image, const TargetBox& drawn,
                      PatchGrid& grid, GridMemo* memo = nullptr, BlockJudge judge = nullptr,
                      const void* context = nullptr);

// The whole target, and the part of it this thread draws.
inline TargetBox WholeTarget() { return {0, 0, Zwidth, Zheight}; }
inline TargetBox DrawnTarget() { return {0, DrawTop(), Zwidth, DrawBottom()}; }

// The first i in [from, to) with i du + v > 1 (as the sample loop tests
// it), or to when there is none.
inline long long FirstPastDiagonal(double du, double v, long long from, long long to) {
  auto past = [&](long long i) { return double(i) * du + v > 1; };
  if (past(from)) return from;
  if (!past(to - 1)) return to;
  const double guess = std::floor((1 - v) / du);
  long long i = !(guess >= double(from)) ? from : guess >= double(to) ? to : static_cast<long long>(guess);
  while (i > from && past(i - 1)) --i;  // the division's rounding, both ways
  while (i < to && !past(i)) ++i;
  return i;
}

// The patch's sampling as the plain loop does it: rows v = 0, dv, ... while
// v <= 1, in each u = 0, du, ... while u < 1 and u + v <= 1, every sample
// visited. For checks of the planned sampling.
template <typename Row, typename Sample>
void SamplePatchPlainly(const PatchGrid& g, Row&& row, Sample&& sample) {
  for (long long j = 0; j < g.nj; ++j) {
    const double v = double(j) * g.dv;
    row();
    for (long long i = 0; i < g.ni; ++i) {
      const double u = double(i) * g.du;
      if (u + v > 1) {
        row();
        break;
      }
      sample(u, v);
    }
  }
}

// Visits the samples (u, v) of a patch that can land on the drawn target, in
// the order of the whole grid: rows v = 0, dv, ... while v <= 1, in each
// u = 0, du, ... while u < 1 and u + v <= 1. row() starts each row and ends
// a run of samples wherever samples that cannot reach the target (or lie
// past u + v = 1) were left out, as visiting them would.
// hidden(grid, block) may say, when a block's first row is reached, that
// every sample of the block would fail its depth test; those samples (and
// those of blocks planned as hidden) are then visited only while idle() is
// false (a failed sample changes nothing more once idle() holds), which
// leaves the same result. Blocks planned as passed over are not visited.
// run(grid, i0, i1, v) visits the samples i0 <= i < i1 of row v of a block
// (all inside the triangle) in turn, as sample() would one by one.
template <typename Row, typename Sample, typename Run, typename Hidden, typename Idle>
void SamplePatch(const PatchNet& n, float offX, float offY, Row&& row, Sample&& sample, Run&& run, Hidden&& hidden,
                 Idle&& idle, GridMemo* memo = nullptr, BlockJudge judge = nullptr, const void* context = nullptr) {
  struct Active {
    SampleBlock b;
    BlockUse use;
  };
  thread_local PatchGrid g;
  thread_local std::vector<Active> active;
  PlanPatchSamples(n, offX, offY, WholeTarget(), DrawnTarget(), g, memo, judge, context);
  std::vector<PlannedBlock>& blocks = g.blocks;
  if (blocks.empty()) return;
  std::sort(blocks.begin(), blocks.end(), [](const PlannedBlock& a, const PlannedBlock& b) {
    return a.b.j0 != b.b.j0 ? a.b.j0 < b.b.j0 : a.b.i0 < b.b.i0;
  });
  active.clear();
  size_t next = 0;
  long long j = blocks[0].b.j0;
  while (j < g.nj) {
    for (; next < blocks.size() && blocks[next].b.j0 == j; ++next) {
      const PlannedBlock& p = blocks[next];
      const Active a{p.b, p.use == BlockUse::Visit && hidden(g, p.b) ? BlockUse::Hidden : p.use};
      active.insert(std::upper_bound(active.begin(), active.end(), a,
                                     [](const Active& x, const Active& y) { return x.b.i0 < y.b.i0; }),
                    a);
    }
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Active& a) { return a.b.j1 <= j; }),
                 active.end());
    if (active.empty()) {
      if (next == blocks.size()) break;
      j = blocks[next].b.j0;
      continue;
    }
    const double v = double(j) * g.dv;
    row();
    long long end = active.front().b.i0;  // blocks of one row are disjoint and sorted
    for (const Active& a : active) {
      const SampleBlock& b = a.b;
      if (b.i0 != end) row();  // a gap of samples that cannot reach the target
      bool past = false;
      if (a.use == BlockUse::PassedOver) {
        past = FirstPastDiagonal(g.du, v, b.i0, b.i1) < b.i1;
      } else if (a.use == BlockUse::Visit) {
        const long long last = FirstPastDiagonal(g.du, v, b.i0, b.i1);
        if (last > b.i0) run(g, b.i0, last, v);
        past = last < b.i1;  // the rest of the row lies outside the triangle
      } else {
        for (long long i = b.i0; i < b.i1; ++i) {
          if (a.use == BlockUse::Hidden && idle()) {  // nothing of the block's row can change: on to its end
            past = FirstPastDiagonal(g.du, v, i, b.i1) < b.i1;
            break;
          }
          const double u = double(i) * g.du;
          if (u + v > 1) {  // the rest of the row lies outside the triangle
            past = true;
            break;
          }
          sample(u, v);
        }
      }
      if (past) {
        row();
        break;
      }
      end = b.i1;
    }
    ++j;
  }
}

template <typename Row, typename Sample>
void SamplePatch(const PatchNet& n, float offX, float offY, Row&& row, Sample&& sample) {
  SamplePatch(
      n, offX, offY, row, sample,
      [&](const PatchGrid& g, long long i0, long long i1, double v) {
        for (long long i = i0; i < i1; ++i) sample(double(i) * g.du, v);
      },
      [](const PatchGrid&, const SampleBlock&) { return false; }, [] { return false; });
}

// The span of the points (or with normals set, of the normals) over the
// samples of a block whose first sample lies inside the triangle; false when
// it cannot be bounded.
bool SpanOfBlock(const PatchNet& n, const NetBounds& bounds, bool normals, const PatchGrid& g, const SampleBlock& b,
                 BlockSpan& span);

#endif
