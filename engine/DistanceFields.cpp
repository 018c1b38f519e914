// The mesh builder's distance-field analyses: chamfer distance, area peaks,
// level lines and skeleton points.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "engine/MeshBuilder.h"

namespace {

// Far enough to be "not reached yet" and still safe to add a weight to.
constexpr int kFar = INT_MAX / 2;

struct Cell {
  int c, r;
};

// (column, row) offsets of the 8-neighbourhood, in visiting order.
constexpr Cell k8[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
constexpr Cell k4[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// Reads 0 outside, as the analyses take the raster's surroundings to be empty.
int At(const TCRaster<int>& d, int c, int r) {
  return (c < 0 || r < 0 || c >= d.Width() || r >= d.Height()) ? 0 : d.Get(c, r);
}

// Visits each connected area of non-zero values once; visit(cells) gets
// the area's cells, in breadth-first order from its first cell.
template <size_t N, class Visit>
void ForEachArea(const TCRaster<int>& d, const Cell (&nbhd)[N], Visit visit) {
  const int w = d.Width(), h = d.Height();
  std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
  std::vector<Cell> area;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (seen[size_t(r) * size_t(w) + size_t(c)] || d.Get(c, r) == 0) continue;
      area.clear();
      area.push_back({c, r});
      seen[size_t(r) * size_t(w) + size_t(c)] = 1;
      for (size_t i = 0; i < area.size(); ++i)
        for (const Cell& o : nbhd) {
          const int nc = area[i].c + o.c, nr = area[i].r + o.r;
          if (nc < 0 || nr < 0 || nc >= w || nr >= h) continue;
          uint8_t& s = seen[size_t(nr) * size_t(w) + size_t(nc)];
          if (s || d.Get(nc, nr) == 0) continue;
          s = 1;
          area.push_back({nc, nr});
        }
      visit(area);
    }
}

}  // namespace

int CMeshBuilder::Min5(int a, int b, int c, int d, int e) { return std::min({a, b, c, d, e}); }

bool CMeshBuilder::FindChamferDistance(const TCRaster<uint8_t>& mask, TCRaster<int>& out) {
  const int w = mask.Width(), h = mask.Height();
  // False when there is no field to give (an empty mask, or no memory),
  // rather than a success with a stale output.
  if (mask.Empty() || !out.SetSize(h, w)) return false;
  // Every pixel that is not 255 is a source at 0; a 255 pixel starts far
  // away. The forward pass reads only neighbours it has already updated
  // (W, NW, N, NE), the backward pass the mirror set (E, SE, S, SW).
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) out.Put(c, r, mask.Get(c, r) == 255 ? kFar : 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (mask.Get(c, r) != 255) continue;
      out.Put(c, r, Min5(out.Get(c, r), At(out, c - 1, r) + 3, At(out, c - 1, r - 1) + 4, At(out, c, r - 1) + 3,
                         At(out, c + 1, r - 1) + 4));
    }
  for (int r = h - 1; r >= 0; --r)
    for (int c = w - 1; c >= 0; --c) {
      if (mask.Get(c, r) != 255) continue;
      out.Put(c, r, Min5(out.Get(c, r), At(out, c + 1, r) + 3, At(out, c + 1, r + 1) + 4, At(out, c, r + 1) + 3,
                         At(out, c - 1, r + 1) + 4));
    }
  return true;
}

void CMeshBuilder::FindAreasMaxs(const TCRaster<int>& d, TCRaster<int>& peaks) {
  if (d.Empty() || !peaks.SetSize(d.Height(), d.Width())) return;  // SetSize fills with 0
  ForEachArea(d, k8, [&](const std::vector<Cell>& area) {
    int best = -100;
    for (const Cell& x : area) best = std::max(best, d.Get(x.c, x.r));
    for (const Cell& x : area) peaks.Put(x.c, x.r, best);
  });
}

bool CMeshBuilder::FindLevelLines(const TCRaster<int>& d, unsigned step, BorderLines& lines, bool* clamped) {
  if (clamped) *clamped = false;
  if (step == 0 || d.Empty()) return step != 0;
  const int w = d.Width(), h = d.Height();
  TCRaster<uint8_t> level(w, h, kOutsideColour);
  if (level.Empty()) return false;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int v = d.Get(c, r);
      if (v <= 0) continue;
      const long long l = (long long)v / step;
      if (l > kMaxLevel && clamped) *clamped = true;
      level.Put(c, r, uint8_t(std::min<long long>(l, kMaxLevel)));
    }
  const size_t before = lines.Count();
  FindBorderLines(level, lines);
  // Short lines go, with their points except the first; the entries are
  // removed rather than left null.
  std::vector<CBorderLine*> shortLines;
  for (size_t i = before; i < lines.Count(); ++i)
    if (lines[i]->ApproxLength() < 5) shortLines.push_back(lines[i]);
  lines.RemoveIf([&](CBorderLine* l) { return std::find(shortLines.begin(), shortLines.end(), l) != shortLines.end(); });
  for (CBorderLine* line : shortLines) {
    for (auto& p : line->points) p->Set(kPtShortLevel | kPtDeleted);
    if (!line->points.empty()) line->points.front()->Clear(kPtDeleted);
    delete line;
  }
  pointSet_.DeleteByFlag(kPtDeleted);
  return true;
}

void CMeshBuilder::FindSkeletonPoints(const TCRaster<int>& d, CPointsStorage& set, int minSpacing) {
  if (d.Empty()) return;
  ForEachArea(d, k4, [&](const std::vector<Cell>& area) {
    std::vector<Cell> found;
    for (const Cell& x : area) {
      const int v = d.Get(x.c, x.r);
      if (v < 5) continue;
      bool peak = true;
      for (const Cell& o : k4) peak = peak && v >= At(d, x.c + o.c, x.r + o.r);
      if (peak) found.push_back(x);
    }
    std::vector<uint8_t> dropped(found.size(), 0);
    for (size_t i = 0; i < found.size(); ++i) {
      if (dropped[i]) continue;
      for (size_t j = i + 1; j < found.size(); ++j)
        if (!dropped[j] && std::abs(found[i].c - found[j].c) + std::abs(found[i].r - found[j].r) < minSpacing)
          dropped[j] = 1;
    }
    for (size_t i = 0; i < found.size(); ++i)
      if (!dropped[i]) set.Add(float(found[i].c), float(found[i].r))->Set(kPtNode | kPtSkeleton8 | kPtSkeleton40);
  });
}
