// Work-path import: host path records served through fake property and
// handle procs, the segment list they give, and the ribs sampled from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FakePathHost.h"
#include "engine/Bezier.h"
#include "engine/WorkPath.h"
#include "host/ImageGlobals.h"

namespace {

// Feeds hand-built path records to the importer and checks both the segments and the ribs sampled
// from them. PathRecords assembles the bytes, FakePathHost serves them, IsPathExist turns them
// into the list at _headSegment, and ConvertPath_2_GV samples that list into points and ribs. The
// list, the tile mapping (ScaleF, Starti, Startj) and the document size are globals, so tests must
// set them up and restore them. An import has to come before an Emitter, and the segments are
// released before the next test starts. The last tests call the conversion and curve functions
// directly, without a host.
std::vector<const PathSegment*> Segments() {
  std::vector<const PathSegment*> out;
  for (const PathSegment* s = _headSegment; s; s = s->next) out.push_back(s);
  return out;
}

// The emitter of the current segment list, freed with the test.
struct Emitter {
  // The counts start at -1 so that a conversion which never writes them cannot pass for an empty
  // result.
  int32_t pointCount = -1, ribCount = -1;
  GVPoint* points = nullptr;
  GVRib* ribs = nullptr;
  explicit Emitter(float offX = 0, float offY = 0) { ConvertPath_2_GV(pointCount, ribCount, points, ribs, offX, offY); }
  // The caller owns both arrays and releases them with std::free. They are null when there are no
  // ribs, which free accepts.
  ~Emitter() {
    std::free(points);
    std::free(ribs);
  }
};

// An open path of corner knots (control points on the anchors), as a user
// clicks a polyline. The ten-sample length of such a straight segment is
// 1.005 times its true length, so whole lengths do not fall just short of
// their rib count through fixed-point rounding.
PathRecords Polyline(double w, double h, const std::vector<std::pair<double, double>>& p) {
  PathRecords r(w, h);
  r.Length(false, static_cast<int16_t>(p.size()));
  for (const auto& a : p) r.Corner(false, a.first, a.second);
  return r;
}

class WorkPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScaleF = 1;
    Starti = Startj = 0;
  }
  void TearDown() override {
    // The release comes first, then the handle counts are checked, so every test on this fixture
    // also checks that import disposed and unlocked what it took from the host.
    ReleaseAllSegments();
    EXPECT_EQ(host.liveHandles, 0) << "a host handle was not disposed";
    EXPECT_EQ(host.lockedHandles, 0) << "a host handle was left locked";
    ScaleF = 1;
    Starti = Startj = 0;
  }
  // Each import starts a new list: tests call this repeatedly without a release between and still
  // find only the latest segments.
  void Import(const PathRecords& r) {
    host.SetWorkPath(r.bytes());
    IsPathExist();
  }
  FakePathHost host{400, 300};
};

TEST_F(WorkPathTest, StraightSegmentGivesRibsOfFivePixelsOnOneLine) {
  PathRecords r(400, 300);
  r.Length(false, 2).Corner(false, 40, 150).Corner(false, 360, 150);
  Import(r);
  ASSERT_EQ(Segments().size(), 1u);
  EXPECT_NEAR(_headSegment->length, 320, 2);

  Emitter e;
  // The measured length is 320 * 1.005 = 321.6, and 321.6 / 5 = 64.32 gives 64 whole ribs.
  EXPECT_EQ(e.ribCount, 64);
  EXPECT_EQ(e.pointCount, 2 * e.ribCount);
  double sampled = 0;
  for (int32_t k = 0; k < e.ribCount; ++k) {
    const GVRib& rib = e.ribs[k];
    // Ribs don't share points: rib k owns points 2k and 2k + 1, even where its start coincides
    // with the end of the rib before.
    EXPECT_EQ(rib.p0, 2 * k);
    EXPECT_EQ(rib.p1, 2 * k + 1);
    EXPECT_NEAR(rib.length, 5, 1.2) << "rib " << k;  // the search resolves 1/1024 of the curve parameter
    sampled += rib.length;
    EXPECT_NEAR(rib.nx, 0, 1e-5);
    EXPECT_NEAR(rib.ny, -1, 1e-5);  // (dy, -dx) of a left-to-right rib
    EXPECT_EQ(rib.flag, 1);
    if (k > 0) {
      EXPECT_FLOAT_EQ(e.points[2 * k].x, e.points[2 * k - 1].x) << "consecutive ribs touch";
    }
  }
  for (int32_t i = 0; i < e.pointCount; ++i) {
    EXPECT_NEAR(e.points[i].y, 150, 1e-3);
    EXPECT_EQ(e.points[i].z, 0);
    EXPECT_EQ(e.points[i].flag, 1);
  }
  EXPECT_NEAR(e.points[0].x, 40, 1e-3);
  // The ribs cover 64 * 5 = 320 of the measured 321.6, which is about 318.4 pixels of true length.
  EXPECT_NEAR(sampled, 64 * 5 * 320 / 321.6, 0.5);
}

TEST_F(WorkPathTest, RibCountIsIntLengthOverFivePerSegment) {
  struct Case {
    double length;
    int ribs;
  };
  // The count comes from the measured length: 12 becomes 12.06 and gives 2 ribs, while 4.9 becomes
  // 4.92 and gives none.
  for (const Case c : {Case{12, 2}, Case{15, 3}, Case{50, 10}, Case{4.9, 0}, Case{5.5, 1}, Case{320, 64}}) {
    Import(Polyline(400, 300, {{40, 100}, {40 + c.length, 100}}));
    ASSERT_EQ(Segments().size(), 1u);
    EXPECT_NEAR(_headSegment->length, 1.005 * c.length, 1e-3 * c.length);
    Emitter e;
    EXPECT_EQ(e.ribCount, c.ribs) << "length " << c.length;
    EXPECT_EQ(e.pointCount, 2 * c.ribs);
    if (c.ribs == 0) {
      EXPECT_EQ(e.points, nullptr);
      EXPECT_EQ(e.ribs, nullptr);
    }
    // The arc-length search resolves 1/1024 of the parameter: on a corner
    // segment up to 1.5 L / 1024 at each end of a rib.
    const double tolerance = 0.1 + c.length / 300;
    for (int32_t k = 0; k < e.ribCount; ++k) EXPECT_NEAR(e.ribs[k].length, 5, tolerance) << "length " << c.length;
    if (c.length == 12) {
      // Point 3 ends the second rib, at about 40 + 10 / 1.005 = 49.95.
      EXPECT_NEAR(e.points[3].x, 50, 0.2) << "the last 2 pixels carry no rib";
    }
  }
}

TEST_F(WorkPathTest, SegmentsOfFifteenAndFiftySampleIndependently) {
  Import(Polyline(400, 300, {{20, 20}, {35, 20}, {35, 70}}));
  const auto segs = Segments();
  ASSERT_EQ(segs.size(), 2u) << "an open subpath of 3 knots has 2 segments";
  EXPECT_NEAR(segs[0]->length, 15 * 1.005, 1e-3);
  EXPECT_NEAR(segs[1]->length, 50 * 1.005, 1e-3);
  Emitter e;
  // 15.075 / 5 gives 3 ribs and 50.25 / 5 gives 10. Each segment drops its own remainder, so ribs
  // 0 to 2 belong to the first and 3 to 12 to the second.
  ASSERT_EQ(e.ribCount, 13);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.ribs[k].ny, -1, 1e-4);  // along +x
  for (int k = 3; k < 13; ++k) EXPECT_NEAR(e.ribs[k].nx, 1, 1e-4);  // along +y
  EXPECT_NEAR(e.points[2 * 12 + 1].y, 70, 0.5);
}

TEST_F(WorkPathTest, ClosedSquareHasClosingSegment) {
  PathRecords r(400, 300);
  r.Length(true, 4).Corner(true, 100, 100).Corner(true, 200, 100).Corner(true, 200, 200).Corner(true, 100, 200);
  Import(r);
  const auto segs = Segments();
  ASSERT_EQ(segs.size(), 4u);
  // Segment i ends at knot i + 1, and the last one returns to the first knot.
  const float ends[4][2] = {{200, 100}, {200, 200}, {100, 200}, {100, 100}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(segs[i]->x[3], ends[i][0], 1e-3) << i;
    EXPECT_NEAR(segs[i]->y[3], ends[i][1], 1e-3) << i;
    // (i + 3) % 4 is the previous segment, so for i = 0 the start is compared with the end of the
    // closing segment.
    EXPECT_NEAR(segs[i]->x[0], segs[(i + 3) % 4]->x[3], 1e-3) << "segments join";
  }
  Emitter e;
  EXPECT_EQ(e.ribCount, 4 * 20);
}

TEST_F(WorkPathTest, KnotCountBeyondTheRecordsNeverOverReads) {
  PathRecords r(400, 300);
  // The record announces 1000 knots but three follow, which yields two segments.
  r.Length(true, 1000).Corner(true, 10, 10).Corner(true, 60, 10).Corner(true, 60, 60);
  Import(r);  // the fake handle is exactly the records' size: ASan sees any over-read
  EXPECT_EQ(Segments().size(), 2u) << "segments already written stay; no closing segment";
}

TEST_F(WorkPathTest, SubpathAfterATruncatedOneIsStillRead) {
  PathRecords r(400, 300);
  // Five knots are announced and two arrive. The next length record must end this subpath instead
  // of being consumed as a missing knot, so each subpath gives one segment.
  r.Length(false, 5).Corner(false, 10, 10).Corner(false, 60, 10);
  r.Length(false, 2).Corner(false, 100, 100).Corner(false, 100, 200);
  Import(r);
  const auto segs = Segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_NEAR(segs[1]->x[0], 100, 1e-3);
  EXPECT_NEAR(segs[1]->y[3], 200, 1e-3);
}

TEST_F(WorkPathTest, OddHandleSizeIgnoresThePartialRecord) {
  PathRecords r(400, 300);
  r.Length(false, 2).Corner(false, 40, 150).Corner(false, 360, 150);
  std::vector<uint8_t> bytes = r.bytes();
  bytes.insert(bytes.end(), {0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // 13 bytes of a third record
  host.SetWorkPath(bytes);
  IsPathExist();
  EXPECT_EQ(Segments().size(), 1u);

  // 25 bytes is one short of a 26-byte record, so there is nothing to parse.
  host.SetWorkPath(std::vector<uint8_t>(25, 0));
  IsPathExist();
  EXPECT_EQ(_headSegment, nullptr);
}

TEST_F(WorkPathTest, KnotCountIsTheBigEndianSixteenBitValue) {
  // Bytes 4-5 of the length record are not part of the count.
  const int32_t v[6] = {static_cast<int32_t>(0x0002FFFFu), 0, 0, 0, 0, 0};
  PathRecords r(400, 300);
  r.Raw(3, v).Corner(false, 40, 150).Corner(false, 360, 150);
  Import(r);
  EXPECT_EQ(Segments().size(), 1u);
}

TEST_F(WorkPathTest, OtherRecordsAreSkipped) {
  const int32_t zero[6] = {};
  PathRecords r(400, 300);
  // The type 7 record sits between the two knots, so skipping must neither end the subpath nor use
  // up one of its announced knots.
  r.Raw(6, zero).Raw(8, zero).Length(false, 2).Corner(false, 40, 150).Raw(7, zero).Corner(false, 360, 150).Raw(6, zero);
  Import(r);
  EXPECT_EQ(Segments().size(), 1u);
}

TEST_F(WorkPathTest, KnotOfTheOtherKindEndsTheSubpath) {
  PathRecords r(400, 300);
  // The third knot is of the open kind, so only the segment from (10, 10) to (60, 10) remains and
  // no closing one is added.
  r.Length(true, 3).Corner(true, 10, 10).Corner(true, 60, 10).Corner(false, 60, 60);
  Import(r);
  EXPECT_EQ(Segments().size(), 1u);
  PathRecords zeroKnots(400, 300);
  zeroKnots.Length(false, 0).Corner(false, 10, 10);
  Import(zeroKnots);
  EXPECT_EQ(_headSegment, nullptr);
}

TEST(WorkPathResolution, XUsesHorizontalAndYVerticalResolutionAndZeroMeans72) {
  ScaleF = 1;
  struct Case {
    double h, v;
  };
  // Knots are stored relative to the document size, so the pixel positions must come back
  // unchanged at any resolution. Unequal pairs expose swapped axes: at 144 x 72 a mix-up would put
  // x off by a factor of two.
  for (const Case c : {Case{72, 72}, Case{144, 72}, Case{72, 300}, Case{0, 0}, Case{0, 150}}) {
    FakePathHost host(400, 300, c.h, c.v);
    PathRecords r(400, 300);
    r.Length(false, 2).Corner(false, 40, 30).Corner(false, 360, 270);
    host.SetWorkPath(r.bytes());
    IsPathExist();
    ASSERT_NE(_headSegment, nullptr) << c.h << " x " << c.v << " dpi";
    EXPECT_NEAR(_headSegment->x[0], 40, 0.01) << c.h << " x " << c.v << " dpi";
    EXPECT_NEAR(_headSegment->y[0], 30, 0.01);
    EXPECT_NEAR(_headSegment->x[3], 360, 0.01);
    EXPECT_NEAR(_headSegment->y[3], 270, 0.01);
    // The segments are global and outlive this host, so they are released before the next case
    // imports.
    ReleaseAllSegments();
    EXPECT_EQ(host.liveHandles, 0);
  }
}

TEST_F(WorkPathTest, WithoutAWorkPathTheFirstPathIsRead) {
  // Two paths exist but none is the work path, so the import falls back to index 0.
  host.pathCount = 2;
  host.hasWorkPathIndex = false;
  PathRecords r(400, 300);
  r.Length(false, 2).Corner(false, 40, 150).Corner(false, 360, 150);
  host.paths[0] = r.bytes();
  IsPathExist();
  EXPECT_EQ(host.lastPathIndexAsked, 0);
  EXPECT_EQ(Segments().size(), 1u);
}

TEST_F(WorkPathTest, HostErrorsEndTheImportAndStayInTheResultCell) {
  PathRecords r(400, 300);
  r.Length(false, 2).Corner(false, 40, 150).Corner(false, 360, 150);
  host.SetWorkPath(r.bytes());

  host.pathCountError = paramErr;
  IsPathExist();
  EXPECT_EQ(host.result, paramErr);
  EXPECT_EQ(_headSegment, nullptr);
  // -1 means no path was requested: a failed count stops the import before any path is read.
  EXPECT_EQ(host.lastPathIndexAsked, -1);

  host.pathCountError = noErr;
  host.result = noErr;
  host.pathError = memFullErr;
  IsPathExist();
  EXPECT_EQ(host.result, memFullErr);
  EXPECT_EQ(_headSegment, nullptr);

  // A result cell that already holds an error: nothing is asked.
  host.pathError = noErr;
  // The previous step did request a path, so the marker is reset to show whether this call asks
  // for one.
  host.lastPathIndexAsked = -1;
  IsPathExist();
  EXPECT_EQ(host.lastPathIndexAsked, -1);
  EXPECT_EQ(host.result, memFullErr);

  // The error has to be cleared here, or the call would stop at the stored error and never reach
  // the path count.
  host.result = noErr;
  host.pathCount = 0;
  IsPathExist();
  EXPECT_EQ(host.lastPathIndexAsked, -1) << "no path: nothing to read";
}

TEST_F(WorkPathTest, NoPropertyProcsMeansNoPath) {
  // Without property procs the import gives up quietly: no segments and no error in the result
  // cell.
  host.record.propertyProcs = nullptr;
  IsPathExist();
  EXPECT_EQ(_headSegment, nullptr);
  EXPECT_EQ(host.result, noErr);
}

TEST_F(WorkPathTest, EmitterIsMappedToTheTile) {
  Import(Polyline(400, 300, {{100, 100}, {150, 100}}));
  ScaleF = 2;
  Starti = 10;
  Startj = 20;
  Emitter e(-5, 7);
  // The count still follows the length in image pixels, 50.25 / 5 = 10; zooming out shortens the
  // ribs but does not reduce their number.
  ASSERT_EQ(e.ribCount, 10);
  // Positions are divided by ScaleF, then shifted by the tile start and the caller's offset: x =
  // 50 - 10 - 5 = 35 and y = 50 - 20 + 7 = 37.
  EXPECT_NEAR(e.points[0].x, 100 / 2.0 - 10 - 5, 1e-3);
  EXPECT_NEAR(e.points[0].y, 100 / 2.0 - 20 + 7, 1e-3);
  EXPECT_NEAR(e.ribs[0].length, 2.5, 0.1) << "rib lengths are in tile pixels";
  EXPECT_NEAR(e.points[1].nx, 1, 1e-4) << "the points carry the normalised derivative";
}

TEST(ConvertToPoints, ScalesByResolutionAndRefusesOversizedDocuments) {
  struct Case {
    int32_t pixels;
    double dpi;
    bool ok;
    double points;
  };
  // Points are pixels * 72 / dpi and must fit signed 16.16, so 32767 is the largest whole value.
  // 20000 pixels at 36 dpi would be 40000 points and is refused.
  for (const Case c : {Case{400, 72, true, 400}, Case{400, 144, true, 200}, Case{400, 0, true, 400},
                       Case{32767, 72, true, 32767}, Case{32768, 72, false, 0}, Case{20000, 36, false, 0},
                       Case{-1, 72, false, 0}}) {
    Fixed out = 0;
    EXPECT_EQ(ConvertToPoints(c.pixels, static_cast<Fixed>(c.dpi * 65536), out), c.ok) << c.pixels << " @ " << c.dpi;
    if (c.ok) {
      EXPECT_NEAR(out / 65536.0, c.points, 1e-4);
    }
  }
}

TEST(ConvertSavedPoint, RefusesPointsWhoseProductOverflows) {
  gDocWidth = 400 << 16;
  gDocHeight = 300 << 16;
  Fixed x, y;
  // Saved coordinates are fractions of the document with 24 fractional bits: 1 << 23 is 0.5,
  // giving 200 of 400, and 1 << 22 is 0.25, giving 75 of 300.
  ASSERT_TRUE(ConvertSavedPoint(1 << 23, 1 << 22, x, y));  // half and a quarter
  EXPECT_NEAR(x / 65536.0, 200, 1e-3);
  EXPECT_NEAR(y / 65536.0, 75, 1e-3);
  // 100 times a width of 400 is 40000, beyond the 16.16 range, although the saved value itself
  // fits in 32 bits.
  EXPECT_FALSE(ConvertSavedPoint(100 << 24, 0, x, y));
  gDocWidth = 30000 << 16;
  EXPECT_FALSE(ConvertSavedPoint(static_cast<int32_t>(1.99 * (1 << 24)), 0, x, y)) << "would not fit 16.16";
  EXPECT_FALSE(ConvertSavedPoint(INT32_MIN, 0, x, y));
  // The document size is global, so it is cleared for the tests that follow.
  gDocWidth = gDocHeight = 0;
}

TEST(Bezier, StraightEvenSegmentIsExactAndArcLengthSearchFindsPositions) {
  // Evenly spaced control points give constant speed, so the derivative is (3 * 10, 3 * 4) = (30,
  // 12) everywhere and a share s of the length is also the parameter s.
  const float X[4] = {0, 10, 20, 30}, Y[4] = {5, 9, 13, 17};
  const float L = std::sqrt(30.0f * 30 + 12 * 12);
  EXPECT_NEAR(BezierLength(X, Y), L, 1e-4);
  for (float s : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    float x, y, dx, dy;
    BezierPartPosDer(s, X, Y, x, y, dx, dy);
    EXPECT_NEAR(x, 30 * s, 0.05) << s;
    EXPECT_NEAR(y, 5 + 12 * s, 0.05) << s;
    EXPECT_NEAR(dx, 30, 1e-3);
    EXPECT_NEAR(dy, 12, 1e-3);
  }
  float x, y;
  // Shares outside 0 to 1 are clamped to the ends of the curve: -3 gives the start and 7 the end.
  BezierPartPos(-3, X, Y, x, y);
  EXPECT_EQ(x, 0);
  BezierPartPos(7, X, Y, x, y);
  EXPECT_EQ(x, 30);
  BezierPartPos(std::nanf(""), X, Y, x, y);  // must not hang or trap
  float Xc[4], Yc[4];
  BezierPartCut(0.5f, X, Y, Xc, Yc);
  EXPECT_NEAR(BezierLength(Xc, Yc), L / 2, 0.05);
  EXPECT_NEAR(Xc[3], 15, 0.05);
}

TEST(Bezier, CutKeepsTheCurve) {
  const float P[4] = {1, 7, -3, 4};
  float Q[4];
  // BezierCut takes the curve parameter, so point u of the cut piece must match point 0.3 * u of
  // the original.
  BezierCut(P, Q, 0.3f);
  for (float u : {0.0f, 0.2f, 0.5f, 1.0f}) EXPECT_NEAR(Bezier(u, Q), Bezier(0.3f * u, P), 1e-5) << u;
  // The derivative is compared with a central difference over 0.0002. Float rounding is magnified
  // by that small divisor, hence the wide tolerance.
  EXPECT_NEAR(BezierDer(P, 0.4f), (Bezier(0.4001f, P) - Bezier(0.3999f, P)) / 0.0002f, 2e-2);
}

TEST(CalcN_inSegment, CountsWholeFivePixelSteps) {
  EXPECT_EQ(CalcN_inSegment(12.9f), 2);
  EXPECT_EQ(CalcN_inSegment(0), 0);
  EXPECT_EQ(CalcN_inSegment(-4), 0);
  EXPECT_EQ(CalcN_inSegment(std::nanf("")), 0);
  // Infinity gives a fixed finite count, since converting it directly to an integer is undefined
  // in C++. Five times this count still fits in 32 bits.
  EXPECT_EQ(CalcN_inSegment(INFINITY), 400000000);
}

}  // namespace
