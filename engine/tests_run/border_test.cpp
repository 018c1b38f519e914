// Border tracing and line approximation of the mesh builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "engine/BorderLine.h"
#include "engine/GlobalEmitter.h"
#include "engine/Geometry.h"
#include "engine/MeshBuilder.h"
#include "host/ImageGlobals.h"

namespace {

// '.' is 0, '#' is 200, a digit d is 20 * d.
struct Mask {
  // Each row overwrites w, so every row of a mask must have the same length. With no rows at all
  // both stay 0.
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  explicit Mask(std::initializer_list<const char*> rows) {
    for (const char* row : rows) {
      w = static_cast<int>(std::string(row).size());
      // '2' becomes 40 and '9' becomes 180, so no digit can collide with the 200 of '#'. A '0'
      // gives the same value as '.'.
      for (const char* p = row; *p; ++p) bytes.push_back(*p == '.' ? 0 : *p == '#' ? 200 : uint8_t((*p - '0') * 20));
      ++h;
    }
  }
};

// The comparison is exact, which works because the expected coordinates are whole numbers or
// binary fractions such as 9.5 and 2.5.
struct P {
  float x, y;
  bool operator==(const P& o) const { return x == o.x && y == o.y; }
};
// googletest finds this operator through the argument's type and prints coordinates when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const P& p) { return os << "(" << p.x << ", " << p.y << ")"; }

// Copies the coordinates, so the result stays valid when the line is changed later. A closed line
// yields its first point twice, at the start and at the end.
std::vector<P> PointsOf(const CBaseLine& line) {
  std::vector<P> out;
  for (const auto& p : line.points) out.push_back({p->x, p->y});
  return out;
}

// Traces a mask without approximating; owns the lines it returns.
struct Traced {
  // The destructor's body deletes the lines before any member is destroyed, so the builder
  // outlives the lines it made.
  CMeshBuilder builder;
  BorderLines lines;
  explicit Traced(const Mask& m) {
    TCRaster<uint8_t> raster(kOutsideColour);
    // Height comes before width here, the reverse of GoBorder's order. The check is EXPECT because
    // googletest's ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_TRUE(raster.LoadFromMemory(m.h, m.w, m.w, m.bytes.data()));
    builder.FindBorderLines(raster, lines);
  }
  // The line pointers are owned here, so a Traced must not be copied: both copies would delete the
  // same lines.
  ~Traced() {
    for (CBorderLine* l : lines) delete l;
  }
  // Leaves out each line that has the outside on either side, such as the tile's own edge. The
  // pointers returned stay owned by this object and end with it.
  std::vector<const CBorderLine*> Inner() const {
    std::vector<const CBorderLine*> out;
    for (size_t i = 0; i < lines.Count(); ++i)
      if (lines[i]->rightColour != kOutsideColour && lines[i]->leftColour != kOutsideColour) out.push_back(lines[i]);
    return out;
  }
};

// The builder's whole output.
struct Border {
  // The counts start at -1, so a 0 seen by a test must have been written by GoBorder.
  bool ok = false;
  int32_t np = -1, nr = -1;
  TPointSimple* pts = nullptr;
  TRibSimple* ribs = nullptr;
  float maxHalf = 0;
  // A temporary mask is enough, since only the builder's output is kept after construction.
  Border(const Mask& m, float tolerance = 1, int step = 2) : Border(m.w, m.h, m.bytes.data(), tolerance, step) {}
  Border(int w, int h, const uint8_t* bytes, float tolerance, int step) {
    // The builder ends with this constructor. The points and ribs must therefore outlive it, and
    // maxHalfCount has to be copied out before it goes.
    CMeshBuilder b;
    ok = b.GoBorder(w, h, w, bytes, tolerance, step, np, nr, pts, ribs);
    maxHalf = b.maxHalfCount;
  }
  // The builder hands over blocks that are released with free. An empty result leaves null
  // pointers, for which free does nothing.
  ~Border() {
    std::free(pts);
    std::free(ribs);
  }
};

// The pixel in column 2, row 2 covers the corners (2, 2) to (3, 3). With y growing downward the
// line runs right, down, left and up, which keeps the pixel on its right hand. The fifth point
// repeats the first.
TEST(Trace, SinglePixelIslandIsOneClosedSquare) {
  Traced t(Mask{".....", ".....", "..#..", ".....", "....."});
  auto inner = t.Inner();
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_TRUE(inner[0]->closed);
  EXPECT_EQ(inner[0]->rightColour, 200);
  EXPECT_EQ(inner[0]->leftColour, 0);
  EXPECT_EQ(PointsOf(*inner[0]), (std::vector<P>{{2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}}));
  // The tile's own edge is traced too, facing the outside.
  EXPECT_EQ(t.lines.Count(), 2u);
}

TEST(Trace, ThreeAreasMeetAtJunctionsAndGiveOpenLines) {
  // Left half 0, right half split in 40 over 200: two junctions on the middle line.
  Traced t(Mask{"...222", "...222", "...###", "...###"});
  // Three borders meet at (3, 2); each separates its own pair of areas, once.
  auto inner = t.Inner();
  ASSERT_EQ(inner.size(), 3u);
  std::vector<int> pairs;
  for (const CBorderLine* l : inner) {
    EXPECT_FALSE(l->closed);
    EXPECT_TRUE(l->points.front()->Has(kPtNode));
    EXPECT_TRUE(l->points.back()->Has(kPtNode));
    const P a{l->points.front()->x, l->points.front()->y}, b{l->points.back()->x, l->points.back()->y};
    // The direction of a traced line is not fixed by the test, so the junction may be at either
    // end.
    EXPECT_TRUE(a == (P{3, 2}) || b == (P{3, 2})) << a << " " << b;
    // Taking the smaller colour first makes the key independent of the line's direction: 40 and
    // 200 give 40 * 256 + 200 = 10440 either way. Sorting the keys then removes the order in which
    // the lines were found.
    pairs.push_back(std::min(l->rightColour, l->leftColour) * 256 + std::max(l->rightColour, l->leftColour));
  }
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<int>{0 * 256 + 40, 0 * 256 + 200, 40 * 256 + 200}));
}

// The pixels in column 2, row 2 and column 3, row 3 touch only at the corner (3, 3). All four
// edges there separate 0 from 200, yet just two values meet, so lines pass through instead of
// ending.
TEST(Trace, CheckerboardCornerIsACrossingNotAJunction) {
  const Mask m{"......", "......", "..#...", "...#..", "......", "......"};
  TCRaster<uint8_t> raster(kOutsideColour);
  ASSERT_TRUE(raster.LoadFromMemory(m.h, m.w, m.w, m.bytes.data()));
  EXPECT_EQ(CornerCode(raster, 3, 3), 15);
  Traced t(m);
  // Both pixels are outlined by closed lines through the shared corner; no
  // line stops there.
  auto inner = t.Inner();
  ASSERT_FALSE(inner.empty());
  size_t passes = 0;
  for (const CBorderLine* l : inner) {
    EXPECT_TRUE(l->closed);
    // Adds 1 for each visit to the corner. One line passing twice and two lines passing once both
    // reach 2, and a closed line that starts there counts its end as well, hence the lower bound
    // below.
    for (const auto& p : l->points) passes += p->x == 3 && p->y == 3;
  }
  EXPECT_GE(passes, 2u);
  Border b(m);
  EXPECT_TRUE(b.ok);
  EXPECT_GT(b.np, 0);
}

TEST(Trace, CornerCodesAndJunctions) {
  const Mask m{".#", "2#"};  // three areas around the centre corner
  TCRaster<uint8_t> raster(kOutsideColour);
  ASSERT_TRUE(raster.LoadFromMemory(m.h, m.w, m.w, m.bytes.data()));
  // The values are 0 and 200 above, 40 and 200 below. Up, left and down separate different values.
  // To the right lies 200 on both sides, so that edge bit is missing.
  EXPECT_EQ(CornerCode(raster, 1, 1), kEdgeUp | kEdgeLeft | kEdgeDown | kJunction);
  EXPECT_EQ(CornerCode(raster, 0, 0), kEdgeRight | kEdgeDown);  // the tile's corner faces the outside
  // Loading again replaces the raster's earlier contents, so the same object serves both masks.
  const Mask four{"#2", "4."};  // four different values: a real junction
  ASSERT_TRUE(raster.LoadFromMemory(four.h, four.w, four.w, four.bytes.data()));
  EXPECT_EQ(CornerCode(raster, 1, 1), kEdgeBits | kJunction);
}

TEST(GoBorder, RectangleGivesOneClosedLineAroundIt) {
  std::vector<const char*> rows(30, "..............................");
  std::vector<std::string> keep(rows.begin(), rows.end());
  // The block covers columns 6 to 25 and rows 8 to 21, so its outline lies at x = 6 and 26 and y =
  // 8 and 22, the numbers used in the checks below.
  for (int r = 8; r < 22; ++r) keep[r] = "......####################....";
  // Mask has no default constructor: empty braces call the row constructor with an empty list, and
  // the loop below fills in the size and the bytes.
  Mask m{};
  for (auto& s : keep) {
    m.w = static_cast<int>(s.size());
    for (char c : s) m.bytes.push_back(c == '#' ? 200 : 0);
    ++m.h;
  }
  Border b(m, 1, 4);
  ASSERT_TRUE(b.ok);
  ASSERT_GT(b.np, 4);
  // A chain of n points has n - 1 ribs, and a closed one does too because its first point is
  // repeated at the end. Two lines would give np - 2.
  EXPECT_EQ(b.nr, b.np - 1);  // one line
  EXPECT_FLOAT_EQ(b.pts[0].x, b.pts[b.np - 1].x);
  EXPECT_FLOAT_EQ(b.pts[0].y, b.pts[b.np - 1].y);
  for (int32_t i = 0; i < b.np; ++i) {
    // Every point lies on (or half a pixel inside) the rectangle's outline.
    const float x = b.pts[i].x, y = b.pts[i].y;
    const bool onV = (std::fabs(x - 6) <= 0.5f || std::fabs(x - 26) <= 0.5f) && y >= 7.5f && y <= 22.5f;
    const bool onH = (std::fabs(y - 8) <= 0.5f || std::fabs(y - 22) <= 0.5f) && x >= 5.5f && x <= 26.5f;
    EXPECT_TRUE(onV || onH) << x << ", " << y;
  }
  for (int32_t j = 0; j < b.nr; ++j) {
    // With a single line, ribs join neighbouring points in output order.
    EXPECT_EQ(b.ribs[j].p0, j);
    EXPECT_EQ(b.ribs[j].p1, j + 1);
    EXPECT_GE(b.ribs[j].weight, 0);
  }
  // The half is an integer division: 21 points would give 10.
  EXPECT_FLOAT_EQ(b.maxHalf, static_cast<float>(b.np / 2));
  // The rib weight peaks in the middle of the line.
  EXPECT_GT(b.ribs[b.nr / 2].weight, b.ribs[0].weight);
}

// Nothing to trace counts as success, not as an error. The tile's edge against the outside adds no
// points to the output either.
TEST(GoBorder, AllEqualMaskGivesNothing) {
  Border b(Mask{"....", "....", "...."});
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.np, 0);
  EXPECT_EQ(b.nr, 0);
  EXPECT_EQ(b.pts, nullptr);
  EXPECT_EQ(b.ribs, nullptr);
}

TEST(GoBorder, LonePixelGivesOneSmallLoop) {
  Border b(Mask{"......", "......", "..#...", "......", "......", "......"});
  ASSERT_TRUE(b.ok);
  // The closing point repeats the first, so four points are at least a triangle. The bounds below
  // let points move into the pixel but never out of it.
  ASSERT_GE(b.np, 4);
  EXPECT_EQ(b.nr, b.np - 1);
  for (int32_t i = 0; i < b.np; ++i) {
    EXPECT_GE(b.pts[i].x, 2);
    EXPECT_LE(b.pts[i].x, 3);
    EXPECT_GE(b.pts[i].y, 2);
    EXPECT_LE(b.pts[i].y, 3);
  }
}

TEST(GoBorder, BadInputReturnsFalseWithItsMessage) {
  const uint8_t byte = 0;
  struct Case {
    int w, h, row;
    // In order: zero width, negative height, a row length of 2 below the width of 4, and no mask
    // at all.
    const uint8_t* mask;
  } cases[] = {{0, 4, 0, &byte}, {4, -1, 4, &byte}, {4, 4, 2, &byte}, {4, 4, 4, nullptr}};
  for (const auto& c : cases) {
    CMeshBuilder b;
    int32_t np = 5, nr = 5;
    // The pointers start as invalid non-null values. GoBorder has to overwrite them on failure
    // without freeing or reading what they point to.
    TPointSimple* pts = reinterpret_cast<TPointSimple*>(1);
    TRibSimple* ribs = reinterpret_cast<TRibSimple*>(1);
    EXPECT_FALSE(b.GoBorder(c.w, c.h, c.row, c.mask, 1, 2, np, nr, pts, ribs));
    EXPECT_STREQ(b.LastError(), "Error! CMeshBuilder::LoadMask: Cannot load input mask!");
    EXPECT_EQ(np, 0);
    EXPECT_EQ(pts, nullptr);
    EXPECT_EQ(ribs, nullptr);
  }
  CMeshBuilder b;
  TCRaster<uint8_t> empty(kOutsideColour);
  BorderLines lines;
  // FindBorderLines, called directly, reports failure by throwing a string literal, so the handler
  // catches const char* and compares the text.
  try {
    b.FindBorderLines(empty, lines);
    ADD_FAILURE() << "no throw";
  } catch (const char* message) {
    EXPECT_STREQ(message, "Error! CMeshBuilder::FindBorderLines: Cannot create raster of borders.");
  }
}

// Spacing of consecutive output points of a large square.
struct Spacing {
  // Starting values that the first rib replaces. Without ribs lo stays huge and hi stays 0.
  float lo = 1e9f, hi = 0;
};
Spacing SpacingOf(const Border& b) {
  Spacing s;
  for (int32_t j = 0; j < b.nr; ++j) {
    const TPointSimple &a = b.pts[b.ribs[j].p0], &c = b.pts[b.ribs[j].p1];
    // Equals the length along an axis-parallel side. For a rib that cuts a corner it is the way
    // round the corner: 0.5 across and 0.5 down count as 1, not 0.71.
    const float d = std::fabs(c.x - a.x) + std::fabs(c.y - a.y);
    s.lo = std::min(s.lo, d);
    s.hi = std::max(s.hi, d);
  }
  return s;
}

TEST(GoBorder, StepIsClampedToTwoToThirty) {
  const int w = 200, h = 200;
  std::vector<uint8_t> m(w * h, 0);
  for (int y = 20; y < 180; ++y)
    for (int x = 20; x < 180; ++x) m[y * w + x] = 200;
  struct Case {
    int step;
    // The bounds run from half the effective step to the whole step, as a side is divided evenly.
    // Steps 1 and -7 act as 2, 45 acts as 30, and 10 stays 10. The checks add one percent for
    // rounding.
    float lo, hi;  // bounds on the spacing the effective step allows
  } cases[] = {{1, 1.0f, 2.0f}, {-7, 1.0f, 2.0f}, {45, 15.0f, 30.0f}, {10, 5.0f, 10.0f}};
  for (const auto& c : cases) {
    Border b(w, h, m.data(), 1, c.step);
    ASSERT_TRUE(b.ok);
    const Spacing s = SpacingOf(b);
    EXPECT_GT(s.lo, c.lo * 0.99f) << "step " << c.step;
    EXPECT_LE(s.hi, c.hi * 1.01f) << "step " << c.step;
  }
  // Tolerance: 0 and NaN are safe and still trace the square.
  for (float tol : {0.0f, 25.0f, NAN, -3.0f}) {
    Border b(w, h, m.data(), tol, 10);
    EXPECT_TRUE(b.ok);
    EXPECT_GT(b.np, 4);
  }
}

TEST(Convert, BorderPointsBecomeAnEmitterWithMeanNormals) {
  const TPointSimple pts[3] = {{0, 0}, {10, 0}, {10, 10}};
  // Index 7 lies beyond the three points. The conversion still succeeds, and that rib is expected
  // back with length 0.
  const TRibSimple ribs[3] = {{0, 1, 1}, {1, 2, 1}, {2, 7, 1}};  // the last index is bad
  GVPoint* gp = nullptr;
  GVRib* gr = nullptr;
  // The last two arguments are added to every point: (10, 10) becomes (5, 5).
  ASSERT_TRUE(ConvertTPointSimple_2_GV1(3, 3, pts, ribs, gp, gr, -5, -5));
  EXPECT_FLOAT_EQ(gp[0].x, -5);
  EXPECT_FLOAT_EQ(gp[2].y, 5);
  EXPECT_FLOAT_EQ(gr[0].length, 10);
  EXPECT_FLOAT_EQ(gr[0].ny, -1);  // (dy, -dx) / |d| for a move to the right
  EXPECT_FLOAT_EQ(gr[1].nx, 1);
  EXPECT_EQ(gp[0].flag, 1);
  EXPECT_FLOAT_EQ(gp[0].ny, -1);
  // Rib normals (0, -1) and (1, 0) average to (0.5, -0.5). The mean is not scaled back to length
  // 1.
  EXPECT_FLOAT_EQ(gp[1].nx, 0.5f);  // the corner takes the mean of both ribs
  EXPECT_FLOAT_EQ(gp[1].ny, -0.5f);
  EXPECT_EQ(gr[2].length, 0);
  EXPECT_EQ(gr[0].flag, 1);
  std::free(gp);
  std::free(gr);
}

TEST(Convert, ExchangeRecordsGiveTheSameEmitter) {
  const TPointSimple pts[3] = {{0, 0}, {10, 0}, {10, 10}};
  const TRibSimple ribs[2] = {{0, 1, 1}, {1, 2, 1}};
  const TXchgVertex xv[3] = {{0, 0}, {10, 0}, {10, 10}};
  const TXchgRib xr[2] = {{0, 1}, {1, 2}};
  GVPoint *a = nullptr, *b = nullptr;
  GVRib *ar = nullptr, *br = nullptr;
  ASSERT_TRUE(ConvertTPointSimple_2_GV1(3, 2, pts, ribs, a, ar, 2, 3));
  ASSERT_TRUE(ConvertTR_2_GV(3, 2, xv, xr, b, br, 2, 3));
  // Field by field: the records' padding is not part of the emitter.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::tie(a[i].x, a[i].y, a[i].z, a[i].nx, a[i].ny, a[i].nz, a[i].flag),
              std::tie(b[i].x, b[i].y, b[i].z, b[i].nx, b[i].ny, b[i].nz, b[i].flag)) << i;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::tie(ar[i].p0, ar[i].p1, ar[i].nx, ar[i].ny, ar[i].nz, ar[i].length, ar[i].flag),
              std::tie(br[i].p0, br[i].p1, br[i].nx, br[i].ny, br[i].nz, br[i].length, br[i].flag)) << i;
  }
  for (void* p : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(ar), static_cast<void*>(br)})
    std::free(p);
}

TEST(Convert, OlderVariantSumsTheLengthFreesItsInputAndFallsBackToTheTileBorder) {
  // The tile size is global and the fallback border is built from it, so it is saved here and put
  // back at the end for the tests that follow.
  const int32_t savedW = _width, savedH = _height;
  _width = 40;
  _height = 30;
  // This variant frees its input, so the arrays must come from malloc and are passed as variables
  // that it can set to null.
  auto* pts = static_cast<TPointSimple*>(std::malloc(3 * sizeof(TPointSimple)));
  auto* ribs = static_cast<TRibSimple*>(std::malloc(2 * sizeof(TRibSimple)));
  pts[0] = {0, 0}, pts[1] = {3, 4}, pts[2] = {3, 10};
  ribs[0] = {0, 1, 1}, ribs[1] = {1, 2, 1};
  int32_t np = 3, nr = 2;
  GVPoint* gp = nullptr;
  GVRib* gr = nullptr;
  ASSERT_TRUE(ConvertTPointSimple_2_GV(np, nr, pts, ribs, gp, gr, 0, 0));
  EXPECT_EQ(pts, nullptr);
  EXPECT_EQ(ribs, nullptr);
  // The ribs are (3, 4) long, which is 5, and (0, 6) long, which is 6.
  EXPECT_FLOAT_EQ(PathLength, 5 + 6);
  std::free(gp);
  std::free(gr);

  // Both counts are in and out: zero asks for the fallback, and they come back as 4. The input
  // pointers are still null from the first call.
  np = 0, nr = 0;
  ASSERT_TRUE(ConvertTPointSimple_2_GV(np, nr, pts, ribs, gp, gr, 7, 7));
  EXPECT_EQ(np, 4);
  EXPECT_EQ(nr, 4);
  EXPECT_EQ(NgvPoint, 4);
  EXPECT_EQ(NgvRib, 4);
  EXPECT_FLOAT_EQ(PathLength, 2 * 30 + 2 * 40);
  // Corners of the tile, normals leaning inward; ribs around it, w, h, w, h long.
  const float corner[4][4] = {{0, 0, 0.5f, 0.5f}, {39, 0, -0.5f, 0.5f}, {39, 29, -0.5f, -0.5f}, {0, 29, 0.5f, -0.5f}};
  // Columns are the end point, length and normal; the last rib returns to point 0. Lengths are the
  // full 40 and 30 although the corners lie 39 and 29 apart, which is why PathLength is 140.
  const float rib[4][5] = {{1, 40, 0, -1}, {2, 30, 1, 0}, {3, 40, 0, 1}, {0, 30, -1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gp[i].x, corner[i][0]);
    EXPECT_EQ(gp[i].y, corner[i][1]);
    EXPECT_EQ(gp[i].nx, corner[i][2]);
    EXPECT_EQ(gp[i].ny, corner[i][3]);
    EXPECT_EQ(gr[i].p0, i);
    EXPECT_EQ(gr[i].p1, rib[i][0]);
    EXPECT_EQ(gr[i].length, rib[i][1]);
    EXPECT_EQ(gr[i].nx, rib[i][2]);
    EXPECT_EQ(gr[i].ny, rib[i][3]);
  }
  std::free(gp);
  std::free(gr);
  NgvPoint = NgvRib = 0;
  PathLength = 0;
  _width = savedW;
  _height = savedH;
}

// ---- approximation ----

CBorderLine* MakeLine(CPointsStorage& set, std::initializer_list<P> pts) {
  // The caller owns the line. The tests declare the point set before the line's unique_ptr, so the
  // line is destroyed first.
  auto* l = new CBorderLine;
  for (const P& p : pts) l->PushBack(set.Add(p.x, p.y));
  return l;
}

TEST(Approx, PushBackClosesOnTheFirstPointAndSkipsRepeats) {
  CPointsStorage set;
  // The set returns the point (1, 0) again for (1, 0.005), and PushBack skips it as a repeat: four
  // points in, three kept.
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {1, 0}, {1, 0.005f}, {1, 1}}));
  EXPECT_FALSE(l->closed);
  EXPECT_EQ(l->Count(), 3u);
  // (0.004, 0) merges with the first point (0, 0). Adding that point again is what closes the
  // line, and the repeat is stored as a fourth entry.
  l->PushBack(set.Add(0.004f, 0));
  EXPECT_TRUE(l->closed);
  EXPECT_EQ(l->Count(), 4u);
  std::unique_ptr<CBorderLine> f(new CBorderLine);
  f->PushFront(set.Add(2, 2));
  f->PushFront(set.Add(3, 2));
  f->PushFront(set.Add(3, 2));
  EXPECT_EQ(PointsOf(*f), (std::vector<P>{{3, 2}, {2, 2}}));
  EXPECT_EQ(set.size(), 5u);  // (1, 0.005) and (0.004, 0) were merged
}

TEST(Approx, CursorWalksBothWays) {
  CPointsStorage set;
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {1, 0}, {2, 0}}));
  std::vector<float> fwd, back;
  while (CMyPoint* p = l->GetNext()) fwd.push_back(p->x);
  // GetLast moves the cursor to the end and turns it round, so the same GetNext now walks
  // backward. The forward loop above had already run into null.
  for (CMyPoint* p = l->GetLast(); p; p = l->GetNext()) back.push_back(p->x);
  EXPECT_EQ(fwd, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(back, (std::vector<float>{2, 1, 0}));
  EXPECT_FLOAT_EQ(l->ApproxLength(), 2);
}

TEST(Approx, AngleRulesMarkOrMoveCorners) {
  struct Case {
    P p0, p1, p2;
    bool p1Node;
    // An inserted point lies half a pixel from p1 on the longer run: (0, 10) gives (0, 9.5) before
    // it, (0, 2) gives (0.5, 2) after it. The new point then becomes the node instead of p1.
    int inserted;  // -1 before p1, +1 after p1, 0 none
    P at;
  } cases[] = {
      {{0, 0}, {0, 10}, {10, 10}, true, 0, {}},       // two long runs: a corner
      {{0, 0}, {0, 2}, {2, 2}, true, 0, {}},          // two two-pixel runs
      {{0, 0}, {0, 10}, {2, 10}, false, -1, {0, 9.5f}},  // long then two: back into the long run
      {{0, 0}, {0, 2}, {10, 2}, false, +1, {0.5f, 2}},   // two then long
      {{0, 0}, {0, 1}, {1, 1}, false, 0, {}},         // a stair step
  };
  for (const auto& c : cases) {
    CPointsStorage set;
    std::unique_ptr<CBorderLine> l(MakeLine(set, {c.p0, c.p1, c.p2}));
    EXPECT_TRUE(l->PrepareCheckAngle(l->points.begin(), set));
    auto pts = PointsOf(*l);
    // An insertion before p1 shifts it from index 1 to 2; one after it leaves it in place.
    const size_t p1Index = c.inserted == -1 ? 2 : 1;
    EXPECT_EQ(pts[p1Index], c.p1);
    EXPECT_EQ((*std::next(l->points.begin(), p1Index))->Has(kPtNode), c.p1Node);
    ASSERT_EQ(pts.size(), c.inserted ? 4u : 3u);
    if (c.inserted) {
      auto it = std::next(l->points.begin(), c.inserted == -1 ? 1 : 2);
      EXPECT_EQ((P{(*it)->x, (*it)->y}), c.at);
      EXPECT_TRUE((*it)->Has(kPtNode));
    }
    // From the last point but one there are no two further points to form an angle, so the check
    // reports false.
    EXPECT_FALSE(l->PrepareCheckAngle(std::next(l->points.begin(), pts.size() - 2), set));
  }
}

TEST(Approx, LShapeKeepsItsCorner) {
  CPointsStorage set;
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {10, 0}, {10, 10}}));
  // Traced open lines carry a node at both ends. MakeLine sets no flags, so the test marks the
  // ends itself.
  l->points.front()->Set(kPtNode);
  l->points.back()->Set(kPtNode);
  l->Approximate(set, -1, 1);
  EXPECT_EQ(PointsOf(*l), (std::vector<P>{{0, 0}, {10, 0}, {10, 10}}));
}

TEST(Approx, ToleranceThresholdIsHalfAPixelBelowIt) {
  // The stair smoothing replaces the middle point by the midpoints of its two
  // segments, which lie half as far from the chord.
  struct Case {
    // With tolerance 1 the limit is 0.5. A peak of 1 has midpoints 0.5 from the chord, so one is
    // kept, and the other is then too close to the new chord: 3 points. A peak of 0.98 gives 0.49
    // and both go: 2. Tolerance 0.2 puts the limit below zero, so both midpoints stay: 4.
    float peak, tolerance;
    size_t kept;
  } cases[] = {{1.0f, 1, 3}, {0.98f, 1, 2}, {1.5f, 1.25f, 3}, {1.25f, 1.25f, 2}, {0.1f, 0.2f, 4},
               {4.9f, 3, 3}};  // a peak beyond two pixels is a corner: kept whatever the tolerance;
  for (const auto& c : cases) {
    CPointsStorage set;
    std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {5, c.peak}, {10, 0}}));
    l->points.front()->Set(kPtNode);
    l->points.back()->Set(kPtNode);
    l->Approximate(set, -1, c.tolerance);
    EXPECT_EQ(l->Count(), c.kept) << "peak " << c.peak << " tolerance " << c.tolerance;
    EXPECT_EQ(PointsOf(*l).front(), (P{0, 0}));
    EXPECT_EQ(PointsOf(*l).back(), (P{10, 0}));
  }
}

TEST(Approx, ClosedLinesStayClosedAndStartOnANode) {
  // A staircase ring: every step one pixel, with long runs at the four sides.
  CPointsStorage set;
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{4, 0}, {10, 0}, {10, 1}, {11, 1}, {11, 7}, {10, 7}, {10, 8},
                                                {4, 8},  {4, 7},  {3, 7},  {3, 1},  {4, 1},  {4, 0}}));
  ASSERT_TRUE(l->closed);
  l->Approximate(set, 3, 1);
  ASSERT_GE(l->Count(), 5u);
  // Compares the pointers: the ring must end on the very same point object, not on another with
  // equal coordinates.
  EXPECT_TRUE(l->points.front().get() == l->points.back().get());
  EXPECT_TRUE(l->closed);
  // Every point stays within a pixel of the ring's outline.
  for (const auto& p : l->points) {
    EXPECT_GE(p->x, 3);
    EXPECT_LE(p->x, 11);
    EXPECT_GE(p->y, 0);
    EXPECT_LE(p->y, 8);
  }
}

TEST(Approx, ResamplingSplitsEvenly) {
  CPointsStorage set;
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {10, 0}, {10, 2}}));
  // Three parts of 10 would be 3.33 each, above the step of 3, so it is cut into four of 2.5. The
  // second segment of 2 is already short enough.
  l->InsertPoints(3, set);
  EXPECT_EQ(PointsOf(*l), (std::vector<P>{{0, 0}, {2.5f, 0}, {5, 0}, {7.5f, 0}, {10, 0}, {10, 2}}));
  const size_t before = l->Count();
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) l->InsertPoints(bad, set);
  l->InsertPoints(1e-30f, set);  // bounded: points never closer than merging distance
  EXPECT_GT(l->Count(), before);
  // The line is 12 long, so fewer than 1000 points are on average more than 0.012 apart, however
  // small the step asked for.
  EXPECT_LT(l->Count(), 1000u);
}

TEST(Approx, ShortLinesStayUnchanged) {
  CPointsStorage set;
  std::unique_ptr<CBorderLine> l(MakeLine(set, {{0, 0}, {7, 3}}));
  // A line of two points has no inner point to remove, so -1 comes back and approximation leaves
  // it alone.
  EXPECT_EQ(l->PrepareLineToTrace(set), -1);
  l->Approximate(set, 2, 1);
  EXPECT_EQ(PointsOf(*l), (std::vector<P>{{0, 0}, {7, 3}}));
}

TEST(Approx, MathLineAndRounding) {
  CPointsStorage set;
  CMyPoint *a = set.Add(0, 0), *b = set.Add(4, 4), *c = set.Add(0, 4), *d = set.Add(4, 0);
  // The lines y = x and y = 4 - x cross at (2, 2).
  PMyPoint x = CMathLine(a, b, 0.01f).Intersection(CMathLine(c, d, 0.01f));
  ASSERT_TRUE(x);
  EXPECT_FLOAT_EQ(x->x, 2);
  EXPECT_FLOAT_EQ(x->y, 2);
  EXPECT_FLOAT_EQ(x->z, -10);
  EXPECT_FALSE(CMathLine(a, b, 0.01f).Intersection(CMathLine(c, set.Add(4, 8), 0.01f)));  // parallel
  // A missing end point gives a line with norm 0 instead of being read.
  EXPECT_EQ(CMathLine(nullptr, b, 0.01f).norm, 0);
  struct {
    // An exact half goes down, also below zero: 2.5 gives 2 and -0.5 gives -1, as ceil(x - 0.5)
    // does. std::round would turn 2.5 into 3.
    double in, out;
  } rounds[] = {{2.5, 2}, {2.51, 3}, {-0.5, -1}, {-0.49, 0}, {3, 3}};
  for (auto r : rounds) EXPECT_EQ(Round(r.in), r.out) << r.in;
  PMyPoint m = MiddlePoint(*a, *b);
  EXPECT_FLOAT_EQ(m->x, 2);
  // The midpoint is a new point held by m alone.
  EXPECT_EQ(m->refcount, 1u);
}

TEST(Approx, PointSetSharesAndDeletesByFlag) {
  CPointsStorage set;
  CMyPoint* p = set.Add(1, 1);
  EXPECT_EQ(set.Add(1.005f, 1), p);
  // A distance of 0.005 shares the point, while 0.02 makes a new one. Only p is then flagged and
  // deleted, so the second point is the one left.
  EXPECT_NE(set.Add(1.02f, 1), p);
  p->Set(kPtTiny | kPtDeleted);
  set.DeleteByFlag(kPtTiny);
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
