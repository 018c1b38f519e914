// The mesh builder's distance-field analyses.
#include <gtest/gtest.h>

#include <climits>
#include <queue>
#include <random>

#include "engine/MeshBuilder.h"

namespace {

// Dijkstra over the 8-neighbourhood with weights 3 and 4: sources are the
// pixels other than 255 and the ring just outside the raster.
std::vector<int> Dijkstra(const TCRaster<uint8_t>& mask) {
  const int w = mask.Width(), h = mask.Height();
  std::vector<int> d(size_t(w) * size_t(h), INT_MAX);
  using Item = std::pair<int, int>;  // distance, index
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int start = INT_MAX;
      if (mask.Get(c, r) != 255)
        start = 0;
      else if (r == 0 || c == 0 || r == h - 1 || c == w - 1)
        start = 3;  // one straight step from outside
      if (start != INT_MAX) {
        d[size_t(r) * size_t(w) + size_t(c)] = start;
        q.push({start, r * w + c});
      }
    }
  while (!q.empty()) {
    const auto [dist, at] = q.top();
    q.pop();
    if (dist != d[size_t(at)]) continue;
    const int r = at / w, c = at % w;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int nr = r + dr, nc = c + dc;
        if ((dr == 0 && dc == 0) || nr < 0 || nc < 0 || nr >= h || nc >= w) continue;
        const int nd = dist + (dr && dc ? 4 : 3);
        int& cur = d[size_t(nr) * size_t(w) + size_t(nc)];
        if (nd < cur) {
          cur = nd;
          q.push({nd, nr * w + nc});
        }
      }
  }
  return d;
}

TEST(DistanceFieldsTest, Min5) {
  EXPECT_EQ(CMeshBuilder::Min5(5, 3, 9, 4, 7), 3);
  EXPECT_EQ(CMeshBuilder::Min5(1, 1, 1, 1, -2), -2);
}

TEST(DistanceFieldsTest, ChamferMatchesDijkstraOnRandomMasks) {
  std::mt19937 rng(17);
  CMeshBuilder builder;
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    const double fill = 0.5 + 0.5 * (round % 5) / 4.0;  // up to all 255
    TCRaster<uint8_t> mask(w, h, 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        mask.Put(c, r, std::uniform_real_distribution<double>(0, 1)(rng) < fill ? 255 : uint8_t(rng() % 255));
    TCRaster<int> out(0);
    ASSERT_TRUE(builder.FindChamferDistance(mask, out));
    const std::vector<int> expect = Dijkstra(mask);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        ASSERT_EQ(out.Get(c, r), expect[size_t(r) * size_t(w) + size_t(c)]) << w << "x" << h << " at " << c << "," << r;
  }
}

TEST(DistanceFieldsTest, AreasMaxsPerArea) {
  // Two areas (8-connected each) and zeros between them.
  const int v[4][6] = {{1, 2, 0, 0, 0, 7}, {0, 0, 5, 0, 0, 3}, {0, 0, 0, 0, 0, 0}, {4, 4, 0, 9, 9, 0}};
  TCRaster<int> d(6, 4, 0), peaks(0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) d.Put(c, r, v[r][c]);
  // Stale content of the output must not survive.
  peaks.SetSize(4, 6);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) peaks.Put(c, r, 77);
  CMeshBuilder builder;
  builder.FindAreasMaxs(d, peaks);
  const int expect[4][6] = {{5, 5, 0, 0, 0, 7}, {0, 0, 5, 0, 0, 7}, {0, 0, 0, 0, 0, 0}, {4, 4, 0, 9, 9, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(peaks.Get(c, r), expect[r][c]) << c << "," << r;
}

TEST(DistanceFieldsTest, LevelLines) {
  // A 12 x 12 square of distance values: level 0 outside, 1 in a ring, 2 inside.
  TCRaster<int> d(16, 16, 0);
  for (int r = 2; r < 14; ++r)
    for (int c = 2; c < 14; ++c) d.Put(c, r, (r >= 5 && r < 11 && c >= 5 && c < 11) ? 25 : 12);
  d.Put(0, 0, 3);  // one pixel of level 0 at step 10: no border at all
  d.Put(15, 0, 10);  // one pixel of level 1: a line of length 4, dropped
  CMeshBuilder builder;
  BorderLines lines;
  ASSERT_TRUE(builder.FindLevelLines(d, 10, lines));
  int closed = 0;
  for (CBorderLine* l : lines) {
    ASSERT_NE(l, nullptr);
    EXPECT_GE(l->ApproxLength(), 5);
    closed += l->closed && l->rightColour != kOutsideColour && l->leftColour != kOutsideColour;
  }
  EXPECT_EQ(closed, 2);  // the outer and the inner square
  for (const PMyPoint& p : builder.PointSet()) EXPECT_FALSE(p->Has(kPtDeleted));
  for (CBorderLine* l : lines) delete l;
  lines.Clear();

  EXPECT_FALSE(builder.FindLevelLines(d, 0, lines));
  // Levels past the tracer's outside value are cut, and told.
  bool clamped = false;
  for (int k = 0; k < 4; ++k) d.Put(7 + k % 2, 7 + k / 2, 200000);
  ASSERT_TRUE(builder.FindLevelLines(d, 1, lines, &clamped));
  EXPECT_TRUE(clamped);
  bool top = false;
  for (CBorderLine* l : lines) {
    top = top || l->rightColour == CMeshBuilder::kMaxLevel || l->leftColour == CMeshBuilder::kMaxLevel;
    delete l;
  }
  EXPECT_TRUE(top);
}

TEST(DistanceFieldsTest, SkeletonPoints) {
  // A ridge of equal peaks along a row, one low bump, and a second area.
  TCRaster<int> d(20, 7, 0);
  for (int c = 1; c < 12; ++c) {
    d.Put(c, 2, 6);
    d.Put(c, 3, 9);
    d.Put(c, 4, 6);
  }
  d.Put(15, 3, 4);  // a peak below 5
  d.Put(18, 5, 7);  // an area of its own
  CMeshBuilder builder;
  CPointsStorage set;
  builder.FindSkeletonPoints(d, set, 4);
  std::vector<std::pair<float, float>> got;
  for (const PMyPoint& p : set) {
    got.emplace_back(p->x, p->y);
    EXPECT_EQ(p->flags & 0x49u, 0x49u);
  }
  // Of the ridge (columns 1 .. 11 of row 3) every fourth survives the thinning.
  const std::vector<std::pair<float, float>> expect = {{1, 3}, {5, 3}, {9, 3}, {18, 5}};
  EXPECT_EQ(got, expect);
}

}  // namespace
