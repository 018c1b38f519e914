/*
 * Maps a position to a grid cell that remembers a triangle from which a search can start. Find
 * records the cell it used, and SetLast then stores a better start there.
 */
#include "engine/TriangulationCache.h"

#include <cmath>

#include "engine/BorderLine.h"
#include "engine/MyPoint.h"

namespace {
const char kErrCache[] = "CTriangulationStaticCache::CTriangulationStaticCache(): Error (0)";

// Clamping gives points outside the rectangle an edge cell. With size 10 and g 4, 5 gives 1 and 95
// gives 3.
int Cell(float v, float size, int32_t g) {
  const double c = std::ceil(double(v) / size);
  if (!(c > 0)) return 0;  // also NaN
  return c > g - 1 ? g - 1 : int(c);
}
}  // namespace

CTriangulationStaticCache::CTriangulationStaticCache(int32_t n, float w, float h) {
  // Cells per side grow slowly with the point count: 256 points give 0.7 * 8 = 5.6 before
  // rounding.
  double k = 0.7 * std::pow(double(n > 0 ? n : 0), 0.375);
  if (k < 1) k = 1;
  if (w < k) k = w / 2.0;
  if (h < k) k = h / 2.0;
  // A rectangle under two units a side would round to no cells at all; one
  // cell still serves as a start.
  double g = Round(k);
  if (!(g >= 1)) g = 1;
  if (g > 4096) g = 4096;
  g_ = int32_t(g);
  cellWidth_ = float(w / g);
  cellHeight_ = float(h / g);
  if (!(cellWidth_ > 0.01f) || !(cellHeight_ > 0.01f)) throw kErrCache;
  cells_.assign(size_t(g_) * size_t(g_), nullptr);
}

void CTriangulationStaticCache::GetCellIndex(const CMyPoint& p, int* index) const {
  *index = Cell(p.x, cellWidth_, g_) + Cell(p.y, cellHeight_, g_) * g_;
}

CTriangle* CTriangulationStaticCache::Find(const CMyPoint& p) {
  GetCellIndex(p, &last_);
  return cells_[size_t(last_)];
}

// Cells hold plain pointers, so DeleteTriangulationVertex refills them after removing triangles.
void CTriangulationStaticCache::FillCache(CTriangle* t) {
  for (CTriangle*& c : cells_) c = t;
}

void CTriangulationStaticCache::SetLast(CTriangle* t) {
  if (last_ >= 0) cells_[size_t(last_)] = t;
}
