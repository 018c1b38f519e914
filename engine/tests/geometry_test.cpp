// Geometry records and lists, the generated emitter shapes, the automatic
// source, the engine's input sanitising and the conversion to scene arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "engine/EngineInputs.h"
#include "engine/Emitters.h"
#include "engine/Geometry.h"
#include "engine/GrowthBudget.h"
#include "engine/SceneConvert.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"
#include "render/Settings.h"

namespace {

// Exercises the geometry under the growers: edge and face normals, the linked triangle list,
// sampled emitter shapes, parameter sanitising, and the conversion to scene and pixel arrays.
// Triangles are appended behind a sentinel node that InitWithSentinel must create first;
// ConvertList_2_3ds then empties the list into arrays which the test releases with std::free. The
// triangle counter, budget, truncation flag, gParams, _headSegment and sample depth are globals,
// so the tests that depend on them set or restore them.
TEST(CalcNormAB, IsTheRightHandNormalOfTheSegment) {
  struct Case {
    float xa, ya, xb, yb, nx, ny;
  };
  // The normal is (dy, -dx) divided by the length: from (1, 1) to (4, 5) the step is (3, 4) of
  // length 5, giving (0.8, -0.6). Two equal ends have no direction and must give zero.
  for (const Case c : {Case{0, 0, 1, 0, 0, -1}, Case{0, 0, 0, 1, 1, 0}, Case{3, 3, 3, 3, 0, 0},
                       Case{1, 1, 4, 5, 0.8f, -0.6f}}) {
    float nx, ny;
    CalcNormAB(c.xa, c.ya, c.xb, c.yb, nx, ny);
    EXPECT_NEAR(nx, c.nx, 1e-6) << c.xa << "," << c.ya << " -> " << c.xb << "," << c.yb;
    EXPECT_NEAR(ny, c.ny, 1e-6);
  }
}

TEST(CalculateNormalDirect, NormalisesUnlessDegenerate) {
  float nx, ny, nz;
  CalculateNormalDirect(0, 0, 0, 1, 0, 0, 0, 1, 0, nx, ny, nz);
  EXPECT_FLOAT_EQ(nx, 0);
  EXPECT_FLOAT_EQ(ny, 0);
  // The edges leaving the first corner are +x and +y, whose cross product points to +z. The result
  // is the opposite direction, so the order of the corners decides the sign.
  EXPECT_FLOAT_EQ(nz, -1);
  // The third corner repeats the first, so the area is zero. Comparing exactly with 0 also catches
  // the NaN that dividing by a zero length would give.
  CalculateNormalDirect(0, 0, 0, 0, 0, 4, 0, 0, 0, nx, ny, nz);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(nz, 0);
}

class TriangleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGrowth();
    ASSERT_TRUE(list.InitWithSentinel());
  }
  GVTrList list;
};

TEST_F(TriangleListTest, AppendedTriangleGetsBevelledNormals) {
  ASSERT_TRUE(AppendTrDirect(0, list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
  EXPECT_EQ(CurNomTr, 1);
  ASSERT_NE(list.last, list.first);
  EXPECT_EQ(list.first->newer, list.last);
  EXPECT_EQ(list.last->older, list.first);
  const GVTriangle& t = *list.last->triangle;
  // Corner i carries the normal of the edge that leaves it, as CalcNormAB would give it, with z
  // set to 1 and no scaling to unit length. The edge from (1, 0) to (0, 1) is a step of (-1, 1),
  // so corner 1 gets (1, 1) / sqrt(2) = (0.707, 0.707).
  const float expected[3][3] = {{0, -1, 1}, {0.70710677f, 0.70710677f, 1}, {-1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t.p[i].nx, expected[i][0], 1e-6) << "corner " << i;
    EXPECT_NEAR(t.p[i].ny, expected[i][1], 1e-6);
    EXPECT_NEAR(t.p[i].nz, expected[i][2], 1e-6);
    EXPECT_EQ(t.p[i].flag, 1);
  }
  EXPECT_EQ(t.p[1].x, 1);
  EXPECT_EQ(t.level, 0);
}

TEST_F(TriangleListTest, DeleteAllFreesTheSentinelToo) {
  list.DeleteAll();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_FALSE(AppendTrDirect(0, list, 0, 0, 0, 1, 0, 0, 0, 1, 0)) << "no sentinel: nothing to append to";
}

TEST_F(TriangleListTest, BudgetStopsAppendingAndRaisesTheFlag) {
  SetTriangleBudget(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AppendTrDirect(0, list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
  // Three triangles fill the budget exactly and the flag is still down: it tells that a triangle
  // was refused, not that the budget is used up. The fourth raises it and leaves CurNomTr at 3.
  EXPECT_FALSE(GrowthTruncated());
  EXPECT_FALSE(AppendTrDirect(0, list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
  EXPECT_TRUE(GrowthTruncated());
  EXPECT_EQ(CurNomTr, 3);
  // A budget of 0 selects the default. The call also lifts the limit of 3, which is global and
  // would otherwise cut the growth in later tests.
  SetTriangleBudget(0);
  EXPECT_EQ(TriangleBudget(), kTriangleBudget);
  ResetGrowth();
  EXPECT_FALSE(GrowthTruncated());
}

TEST(PointAndRibLists, ConvertInOrderAndFreeTheLists) {
  GVPNode *ph = nullptr, *pt = nullptr;
  GVRNode *rh = nullptr, *rt = nullptr;
  for (int i = 0; i < 5; ++i) {
    // Appending moves the tail on but does not track a head, so the first node returned has to be
    // kept; the conversion walks the list from there.
    GVPNode* n = AppendGV(pt, float(i), 2, 0, 0, 1, 0);
    if (!ph) ph = n;
  }
  for (int i = 0; i < 4; ++i) {
    GVRNode* n = AppendIR(rt, i, i + 1, 0, 1, 0, 1.5f);
    if (!rh) rh = n;
  }
  GVRib* ribs = nullptr;
  GVPoint* points = nullptr;
  int32_t nr = 99, np = 99;
  InnerConvertListToGVIR(ribs, points, nr, np, rh, ph);  // ASan reports the lists if they leak
  ASSERT_EQ(np, 5);
  ASSERT_EQ(nr, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i].x, i);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ribs[i].p1, i + 1);
  EXPECT_EQ(points[0].flag, 1);
  EXPECT_EQ(ribs[0].flag, 1);
  std::free(ribs);
  std::free(points);

  // Without lists the outputs must still be written: until this call points holds the address
  // freed above, and the counts are 4 and 5.
  InnerConvertListToGVIR(ribs, points, nr, np, nullptr, nullptr);
  EXPECT_EQ(nr, 0);
  EXPECT_EQ(np, 0);
  EXPECT_EQ(points, nullptr);
}

// The arrays of one generated shape, freed with the test.
struct Shape {
  // No shape can have -1 points, so a generator that returns without setting its counts is
  // noticed.
  int32_t np = -1, nr = -1;
  // The arrays belong to the Shape once generated and are released with std::free; null makes that
  // harmless if nothing was made. Pass a Shape by reference, since a copy would free the same
  // arrays again.
  GVPoint* points = nullptr;
  GVRib* ribs = nullptr;
  ~Shape() {
    std::free(points);
    std::free(ribs);
  }
};

TEST(SideSampling, DensestAtTheCentre) {
  Shape s;
  GenerateLineRIBSList(s.np, s.nr, s.points, s.ribs, -500, 1000, 40, -1);
  // The step is half the distance from the middle of the side plus 5: 250 + 5 = 255 at -500, 122.5
  // + 5 = 127.5 at -245, about 6.016 at 2.031. The steps shrink towards 0 and grow after it. From
  // 452.522 the next step of about 231 would pass the end at 500, so the walk stops with 16
  // points.
  const float expected[16] = {-500,    -245,   -117.5, -53.75, -21.875, -5.938,  2.031,   8.047,
                              17.07, 30.605, 50.908, 81.362, 127.043, 195.565, 298.348, 452.522};
  ASSERT_EQ(s.np, 16);
  ASSERT_EQ(s.nr, 15);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(s.points[i].x, expected[i], 0.002) << i;
    EXPECT_EQ(s.points[i].y, 40);
    EXPECT_EQ(s.points[i].ny, -1);
  }
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(s.ribs[i].p0, i);
    EXPECT_EQ(s.ribs[i].p1, i + 1);
    EXPECT_NEAR(s.ribs[i].length, s.points[i + 1].x - s.points[i].x, 1e-3) << "a rib's length is its step";
    EXPECT_EQ(s.ribs[i].ny, -1);
  }
}

TEST(SideSampling, DegenerateSidesEndAtOnce) {
  struct Case {
    const char* what;
    float start, length, end, scale;
    int32_t points;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A point is taken only while the position is not past the end, so a NaN end gives none. A step
  // that is zero, negative, NaN or too small to move the position ends the walk after the first
  // point: at 1e9 neighbouring floats are 64 apart, and a step below 1 is lost. The huge side has
  // the proportions of an ordinary one and so gets the same 16 points.
  for (const Case c : {Case{"end before start", 10, 100, 5, 50, 0}, Case{"zero length", 0, 0, 0, 0, 1},
                       Case{"zero scale", 0, 100, 100, 0, 1}, Case{"negative scale", 0, 100, 100, -50, 1},
                       Case{"NaN end", 0, 100, nan, 50, 0}, Case{"NaN length", 0, nan, 100, 50, 1},
                       Case{"infinite end", 0, 100, inf, 50, 0}, Case{"huge side", -1e30f, 2e30f, 1e30f, 1e30f, 16},
                       Case{"step lost in rounding", 1e9f, 1e12f, 2e9f, 0.5f, 1}}) {
    int32_t np = 0, nr = 0;
    GVPNode *ph = nullptr, *pt = nullptr;
    GVRNode *rh = nullptr, *rt = nullptr;
    // For the infinite end the 0 in the points column is not an expected count. It only selects
    // this branch, which checks an upper bound.
    if (c.points == 0 && std::isinf(c.end)) {
      // An infinite end would take kMaxSidePoints points; it must still end.
      EXPECT_TRUE(InnerLineHorzList(np, nr, pt, rt, ph, rh, 0, c.start, c.length, c.end, c.scale, 0, 0, 1, 0));
      EXPECT_LE(np, kMaxSidePoints) << c.what;
    } else {
      EXPECT_TRUE(InnerLineVertList(np, nr, pt, rt, ph, rh, 0, c.start, c.length, c.end, c.scale, 0, 1, 0, 0));
      EXPECT_EQ(np, c.points) << c.what;
      EXPECT_EQ(nr, c.points > 0 ? c.points - 1 : 0) << c.what;
    }
    // These lists do not go through InnerConvertListToGVIR, which would free them, so they are
    // released here.
    ClearAllGVPNode(ph);
    ClearAllGVRNode(rh);
  }
}

// Checks what every generated shape promises: ribs join consecutive points
// of one side, carry its normal, and no point is shared.
void ExpectWellFormed(const Shape& s, int sides) {
  ASSERT_GT(s.np, 0);
  EXPECT_EQ(s.nr, s.np - sides) << "each side has one rib fewer than points";
  for (int32_t i = 0; i < s.nr; ++i) {
    const GVRib& r = s.ribs[i];
    ASSERT_GE(r.p0, 0);
    ASSERT_LT(r.p1, s.np);
    EXPECT_EQ(r.p1, r.p0 + 1);
    // Taking nx from the first point and ny from the second makes a rib across a corner of two
    // perpendicular sides fail one of the two checks.
    EXPECT_EQ(r.nx, s.points[r.p0].nx);
    EXPECT_EQ(r.ny, s.points[r.p1].ny);
    EXPECT_EQ(r.flag, 1);
  }
  for (int32_t i = 0; i < s.np; ++i) {
    EXPECT_EQ(s.points[i].z, 0);
    EXPECT_EQ(s.points[i].flag, 1);
  }
}

// The normal of every point points into the rectangle [x0, x0 + W] x [y0, y0 + H].
void ExpectNormalsInward(const Shape& s, float x0, float y0, float W, float H) {
  // A normal points inward when it has the same sign as the way to the centre: a left side at x =
  // -200 with nx = 1 and the centre at 0 gives 1 * 200 > 0. This holds only for shapes on the
  // outer edge; an inner side through the centre would give 0.
  const float cx = x0 + W / 2, cy = y0 + H / 2;
  for (int32_t i = 0; i < s.np; ++i) {
    const GVPoint& p = s.points[i];
    if (p.nx != 0) {
      EXPECT_GT(p.nx * (cx - p.x), 0) << "point " << i;
    }
    if (p.ny != 0) {
      EXPECT_GT(p.ny * (cy - p.y), 0) << "point " << i;
    }
  }
}

TEST(Shapes, PerimeterUAndWindowAreWellFormed) {
  {
    Shape s;
    GeneratePerimeterRIBSList(s.np, s.nr, s.points, s.ribs, -200, -150, 400, 300);
    ExpectWellFormed(s, 4);
    ExpectNormalsInward(s, -200, -150, 400, 300);
    EXPECT_EQ(s.points[0].x, -200);
    EXPECT_EQ(s.points[0].y, -150);
    EXPECT_EQ(s.points[0].nx, 1);
    EXPECT_EQ(s.points[s.np - 1].ny, 1) << "the top side comes last";
  }
  {
    Shape s;
    Generate_U_RIBSList(s.np, s.nr, s.points, s.ribs, -200, -150, 400, 300);
    ExpectWellFormed(s, 3);
    for (int32_t i = 0; i < s.np; ++i) EXPECT_GE(s.points[i].y, -150 + 100) << "the U opens upward";
    EXPECT_EQ(s.points[0].y, -50);
    EXPECT_EQ(s.points[s.np - 1].y, 150);
  }
  {
    Shape s;
    GenerateWindowRIBSList(s.np, s.nr, s.points, s.ribs, -200, -150, 400, 300);
    // Four panes of four sides make 16; sides shared by two panes are counted twice.
    ExpectWellFormed(s, 16);
    // The inner vertical side at x = 0 is sampled for both panes beside it,
    // with opposite normals.
    int right = 0, left = 0;
    // Points of horizontal sides can also fall on x = 0; testing nx leaves them out.
    for (int32_t i = 0; i < s.np; ++i)
      if (s.points[i].x == 0 && s.points[i].nx != 0) (s.points[i].nx > 0 ? right : left)++;
    EXPECT_GT(right, 0);
    EXPECT_EQ(right, left);
  }
  {
    Shape s;
    GenerateLineTopBottomRIBSList(s.np, s.nr, s.points, s.ribs, -200, 400, -150, 150);
    ExpectWellFormed(s, 2);
    EXPECT_EQ(s.points[0].ny, 1);
    EXPECT_EQ(s.points[s.np - 1].ny, -1);
    EXPECT_EQ(s.points[s.np - 1].y, 150);
  }
}

TEST(Shapes, ArrayLineStepsFromItsMiddle) {
  struct Case {
    int32_t length, side;
    float x0, y;
  };
  for (const Case c : {Case{90, 0, 5, 10.5f}, Case{1000, 1, -500, 40}, Case{7, 1, 0, -3.25f}}) {
    // The points as the formula walks them.
    std::vector<float> at, steps;
    for (float s = 0; s <= c.length; ) {
      // This repeats the generator's arithmetic in float, including the integer division of the
      // length, so that rounding gives the same number of points. For length 90 the first step is
      // (45 / 90 + 0.01) * 10 = 5.1. The 0.01 keeps the step above zero at the middle, where it is
      // 0.1; without it the walk could stall there.
      const float step = (std::fabs(s - static_cast<float>(c.length / 2)) / c.length + 0.01f) * (c.length / 9.0f);
      at.push_back(s);
      steps.push_back(step);
      s += step;
    }
    Shape sh;
    GenerateLineRIBS(sh.np, sh.nr, sh.points, sh.ribs, c.length, c.side, c.x0, c.y);
    ASSERT_EQ(sh.np, static_cast<int32_t>(at.size())) << c.length;
    ASSERT_EQ(sh.nr, sh.np - 1);
    const float ny = c.side ? -1.0f : 1.0f;
    for (int32_t j = 0; j < sh.np; ++j) {
      EXPECT_FLOAT_EQ(sh.points[j].x, c.x0 + at[j]);
      // The side number both shifts the line by one and selects its normal. The sum is cut towards
      // zero: 0 + 10.5 gives 10, and 1 - 3.25 = -2.25 gives -2.
      EXPECT_EQ(sh.points[j].y, std::trunc(c.side + c.y));
      EXPECT_EQ(sh.points[j].ny, ny);
      if (j == sh.nr) break;
      EXPECT_EQ(sh.ribs[j].p0, j);
      EXPECT_EQ(sh.ribs[j].p1, j + 1);
      EXPECT_FLOAT_EQ(sh.ribs[j].length, steps[j]);
      EXPECT_EQ(sh.ribs[j].ny, ny);
    }
  }
  // With a negative length the start is already past the end, so no point is taken and no array is
  // made.
  Shape none;
  GenerateLineRIBS(none.np, none.nr, none.points, none.ribs, -4, 0, 0, 0);
  EXPECT_EQ(none.np, 0);
  EXPECT_EQ(none.points, nullptr);
  Shape dot;  // a zero length: the start alone
  GenerateLineRIBS(dot.np, dot.nr, dot.points, dot.ribs, 0, 0, 0, 0);
  EXPECT_EQ(dot.np, 1);
  EXPECT_EQ(dot.nr, 0);
}

TEST(PixelOrder, MemCopyCopiesRowsOfFourOrEightBytes) {
  // Four pixels take 16 bytes, in source rows of 20 and destination rows of 24. The source holds 0
  // to 59, so 0xEE can only be a byte the copy left alone.
  std::vector<uint8_t> src(3 * 20), dst(3 * 24, 0xEE);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(MemCopyAE6(dst.data(), src.data(), 4, 3, 24, 20, false));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(std::memcmp(&dst[row * 24], &src[row * 20], 16), 0) << row;
    EXPECT_EQ(dst[row * 24 + 16], 0xEE) << "past the pixels";
  }
  std::vector<uint16_t> wsrc(2 * 10), wdst(2 * 12, 0xEEEE);  // row lengths in 16-bit units
  for (size_t i = 0; i < wsrc.size(); ++i) wsrc[i] = static_cast<uint16_t>(1000 + i);
  ASSERT_TRUE(MemCopyAE6(reinterpret_cast<uint8_t*>(wdst.data()), reinterpret_cast<const uint8_t*>(wsrc.data()), 2, 2,
                         12, 10, true));
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(wdst[row * 12 + k], wsrc[row * 10 + k]);
    EXPECT_EQ(wdst[row * 12 + 8], 0xEEEE);
  }
  EXPECT_FALSE(MemCopyAE6(dst.data(), src.data(), 4, 3, 12, 20, false)) << "rows shorter than the pixels";
  EXPECT_FALSE(MemCopyAE6(dst.data(), nullptr, 4, 3, 24, 20, false));
  EXPECT_FALSE(MemCopyAE6(dst.data(), src.data(), 0, 3, 24, 20, false));
}

TEST(Shapes, EmptyImageGivesNoRibs) {
  Shape s;
  // Only the ribs are counted, because a side of zero length can still give its start point.
  GeneratePerimeterRIBSList(s.np, s.nr, s.points, s.ribs, 0, 0, 0, 0);
  EXPECT_EQ(s.nr, 0);
  Shape n;
  GenerateWindowRIBSList(n.np, n.nr, n.points, n.ribs, 0, 0, std::nanf(""), 100);
  EXPECT_GE(n.nr, 0);
}

TEST(SetAutoEmitter, ResolvesTheAutomaticSource) {
  TFilterParams params{};
  // The real pointer is put back at the end, as params is a local that is gone after the test.
  TFilterParams* saved = gParams;
  gParams = &params;
  PathSegment segment{};
  struct Case {
    uint8_t in;
    bool path;
    uint8_t out;
  };
  // Types 1 and 2 are explicit and stay, with or without a path. Types 0 and 3 are resolved: to 0
  // if there is a path, to 1 if there is none.
  for (const Case c : {Case{1, false, 1}, Case{2, false, 2}, Case{1, true, 1}, Case{2, true, 2}, Case{3, true, 0},
                       Case{3, false, 1}, Case{0, false, 1}, Case{0, true, 0}}) {
    _headSegment = c.path ? &segment : nullptr;
    // SetAutoEmitter overwrites the type in place, so it has to be set again for each case.
    params.EmitterType = c.in;
    SetAutoEmitter();
    EXPECT_EQ(params.EmitterType, c.out) << int(c.in) << (c.path ? " with" : " without") << " a path";
  }
  _headSegment = nullptr;
  gParams = saved;
}

TEST(SanitizedEngineParams, ReplacesNonFiniteValuesAndClampsCountsInACopy) {
  TFilterParams stored{};
  // A value that is not finite is replaced by one of the field's own, not clamped: infinity in
  // Width becomes 80. Finite values are clamped, so a Turn of 1e30 becomes 3600, and the counts
  // are held at both ends: 1000000 becomes 30 and -5 becomes 2.
  stored.Length = std::numeric_limits<float>::quiet_NaN();
  stored.Width = std::numeric_limits<float>::infinity();
  stored.Scale = -std::numeric_limits<float>::infinity();
  stored.Dispers = 7;
  stored.Turn = 1e30f;
  stored.CenterX = -500;
  stored.MinInterval = 0;
  stored.MaxTriangles = 1000000;
  stored.MaxIterations = -5;
  stored.MaxTriangles1 = 12;
  const TFilterParams p = SanitizedEngineParams(stored);
  EXPECT_EQ(p.Length, 12);
  EXPECT_EQ(p.Width, 80);
  EXPECT_EQ(p.Scale, 100);
  EXPECT_EQ(p.Dispers, 7) << "values in range stay as they are";
  EXPECT_EQ(p.MinInterval, 0) << "just outside the dialog's reach keeps its meaning";
  EXPECT_EQ(p.CenterX, -500);
  EXPECT_EQ(p.Turn, 3600) << "an absurd magnitude is clamped";
  EXPECT_EQ(p.MaxTriangles, 30);
  EXPECT_EQ(p.MaxIterations, 2);
  EXPECT_EQ(p.MaxTriangles1, 12);
  EXPECT_TRUE(std::isnan(stored.Length)) << "the stored record is not changed";
  EXPECT_EQ(stored.MaxTriangles, 1000000);
}

class SceneConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGrowth();
    ASSERT_TRUE(list.InitWithSentinel());
  }
  void TearDown() override {
    std::free(points);
    std::free(triangles);
  }
  GVTrList list;
  // The -1 lets a test tell a conversion that wrote a count of 0 from one that wrote nothing.
  int32_t pointCount = -1, triangleCount = -1;
  __Point3ds* points = nullptr;
  __Triangle3ds* triangles = nullptr;
};

TEST_F(SceneConvertTest, OnlySentinelGivesEmptyArrays) {
  // An empty list is a success with zero counts. Failure is kept for a list that lacks even the
  // sentinel.
  EXPECT_TRUE(ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles));
  EXPECT_EQ(pointCount, 0);
  EXPECT_EQ(triangleCount, 0);
  EXPECT_EQ(points, nullptr);
  EXPECT_EQ(list.first, list.last) << "the sentinel stays";
  EXPECT_NE(list.first, nullptr);
}

TEST_F(SceneConvertTest, KeepsOrderAndGivesEveryCornerItsTextureCoordinates) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(AppendTrDirect(0, list, float(i), 0, 1, float(i) + 1, 0, 2, float(i), 1, 3));
  ASSERT_TRUE(ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles));
  ASSERT_EQ(triangleCount, 5);
  ASSERT_EQ(pointCount, 15);
  const float uv[3][2] = {{0.5f, 0.98f}, {0.01f, 0.01f}, {0.98f, 0.01f}};
  // Corners are not shared between triangles, so triangle i owns the points 3i to 3i + 2 and five
  // triangles need 15.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(triangles[i].a, 3 * i);
    EXPECT_EQ(triangles[i].b, 3 * i + 1);
    EXPECT_EQ(triangles[i].c, 3 * i + 2);
    EXPECT_EQ(triangles[i].material, 0);
    EXPECT_EQ(points[3 * i].x, i) << "list order";
    for (int c = 0; c < 3; ++c) {
      const __Point3ds& p = points[3 * i + c];
      EXPECT_EQ(p.hasUV, 1);
      EXPECT_EQ(p.u, uv[c][0]);
      EXPECT_EQ(p.v, uv[c][1]);
      EXPECT_EQ(p.hasNormal, 1);
      EXPECT_EQ(p.z, c + 1);
    }
  }
  EXPECT_NEAR(points[1].nx, 0.70710677f, 1e-6);
  // The conversion takes the triangles out of the list and leaves the sentinel, so the list can be
  // grown again without another InitWithSentinel.
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.first->newer, nullptr);
}

TEST_F(SceneConvertTest, CountsTheNodesNotTheGlobalCounter) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendTrDirect(0, list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
  CurNomTr = 1000;  // a counter out of step with the list must not size the arrays
  ASSERT_TRUE(ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles));
  EXPECT_EQ(triangleCount, 3);
  EXPECT_EQ(pointCount, 9);
  CurNomTr = 0;
  // The second conversion writes to the same two pointers, so the first arrays must be freed
  // before it. It finds no triangles because the first one removed them.
  std::free(points);
  std::free(triangles);
  EXPECT_TRUE(ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles));
  EXPECT_EQ(triangleCount, 0);
}

TEST_F(SceneConvertTest, ListWithoutFirstNodeWritesNothing) {
  list.DeleteAll();
  EXPECT_FALSE(ConvertList_2_3ds(list, pointCount, triangleCount, points, triangles));
  EXPECT_EQ(pointCount, -1);
  EXPECT_EQ(triangleCount, -1);
}

TEST(PixelOrder, ConvertersReorderChannels) {
  __SetDeep(0);
  const uint8_t src[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    bool (*fn)(uint8_t*&, const uint8_t*, int, int, int);
    uint8_t first[4];
  };
  // CONVERTARGBTOBGRA also takes a sample count, so its address does not fit the function pointer
  // in Case; the lambda leaves that argument at its default.
  auto bgra = [](uint8_t*& d, const uint8_t* s, int w, int h, int r) { return CONVERTARGBTOBGRA(d, s, w, h, r); };
  for (const Case& c : {Case{bgra, {3, 2, 1, 4}}, Case{ConvertRGBAtoARGB, {4, 1, 2, 3}},
                        Case{ConvertARGBtoRGBA, {2, 3, 4, 1}}}) {
    uint8_t* dst = nullptr;
    ASSERT_TRUE(c.fn(dst, src, 2, 1, 8));
    EXPECT_EQ(std::memcmp(dst, c.first, 4), 0);
    std::free(dst);
  }
}

TEST(PixelOrder, ThreeSamplePatternImageBecomesBgraTexture) {
  __SetDeep(0);
  std::vector<uint8_t> grey(300 * 100);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  uint8_t* tex = nullptr;
  ASSERT_TRUE(CONVERTARGBTOBGRA(tex, grey.data(), 100, 100, 300, 3));
  // These are the first two pixels, the last of row 0, the first of row 1 and the last of the
  // image, where a wrong row length would show.
  for (int px : {0, 1, 99, 100, 9999}) {
    const uint8_t* s = &grey[static_cast<size_t>(px / 100) * 300 + static_cast<size_t>(px % 100) * 3];
    EXPECT_EQ(tex[px * 4 + 0], s[2]) << px;
    EXPECT_EQ(tex[px * 4 + 1], s[1]);
    EXPECT_EQ(tex[px * 4 + 2], s[0]);
    EXPECT_EQ(tex[px * 4 + 3], 255);
  }
  std::free(tex);
}

TEST(PixelOrder, SixteenBitSamplesAndBadSizes) {
  __SetDeep(1);
  const uint16_t src[4] = {100, 200, 300, 32768};
  uint8_t* dst = nullptr;
  // For 16-bit samples the row length counts samples, not bytes: one pixel is 8 bytes long, and a
  // row of 4 is accepted.
  ASSERT_TRUE(CONVERTARGBTOBGRA(dst, reinterpret_cast<const uint8_t*>(src), 1, 1, 4));
  const uint16_t* d = reinterpret_cast<const uint16_t*>(dst);
  EXPECT_EQ(d[0], 300);
  EXPECT_EQ(d[3], 32768);
  std::free(dst);
  // The depth is global; going back to 8 bits also makes the 4 below mean four bytes, enough for
  // one pixel but not for two.
  __SetDeep(0);
  uint8_t* none = nullptr;
  const uint8_t one[4] = {};
  EXPECT_FALSE(CONVERTARGBTOBGRA(none, one, 0, 1, 4));
  EXPECT_FALSE(CONVERTARGBTOBGRA(none, one, 2, 1, 4)) << "a row shorter than its pixels";
  EXPECT_FALSE(CONVERTARGBTOBGRA(none, one, 1, -3, 4));
  EXPECT_FALSE(CONVERTARGBTOBGRA(none, nullptr, 1, 1, 4));
  EXPECT_FALSE(CONVERTARGBTOBGRA(none, one, 1, 1, 4, 2));
  EXPECT_EQ(none, nullptr);
}

}  // namespace
