// The work path's byte-order, element-stepping and fixed-point helpers, the
// walk along an emitter kept in globals, and the path's debug raster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/GlobalEmitter.h"
#include "engine/PathRaster.h"
#include "engine/WorkPath.h"
#include "host/ImageGlobals.h"

namespace {

TEST(PathHelpers, BigEndianRecordsReadInTheProcessorsOrder) {
  const uint8_t bytes[4] = {0x81, 0x02, 0x03, 0x04};
  EXPECT_EQ(SwapWord(bytes), static_cast<int16_t>(0x8102));
  EXPECT_EQ(SwapLong(bytes), static_cast<int32_t>(0x81020304u));
  uint8_t record[kSizeHostPathRecord] = {0x00, 0x05};
  for (int k = 0; k < 6; ++k) record[2 + 4 * k + 3] = static_cast<uint8_t>(k + 1);
  record[2] = 0xFF;  // the first value negative
  SavedPathElement e{};
  FixupOne(record, e);
  EXPECT_EQ(e.selector, 5);
  EXPECT_EQ(e.v[0], static_cast<int32_t>(0xFF000001u));
  for (int k = 1; k < 6; ++k) EXPECT_EQ(e.v[k], k + 1);
}

TEST(PathHelpers, ElementSteppingSkipsOtherRecords) {
  std::vector<SavedPathElement> el(6);
  const int16_t selectors[6] = {3, 7, 8, 4, 6, 6};
  for (int i = 0; i < 6; ++i) el[i].selector = selectors[i];
  int32_t i = 1;
  SkipUnidentifiedElements(el.data(), 6, i);
  EXPECT_EQ(i, 3);
  i = 0;
  EXPECT_EQ(GetNextElement(el.data(), 6, i), &el[3]);
  EXPECT_EQ(GetNextElement(el.data(), 6, i), nullptr);  // only selectors 6 left
  EXPECT_EQ(i, 6);
  AdvanceOneElement(6, i);
  EXPECT_EQ(i, 6);
}

TEST(PathHelpers, FixedPointProductAndItsRange) {
  // fraction (8.24) x size (16.16): x 2^-16 ((size >> 8) 2^-16) 65536.
  struct Case {
    int32_t fraction;
    Fixed size;
    bool fits;
  };
  const Case cases[] = {
      {1 << 23, 100 << 16, true},         // half of 100 points
      {-(1 << 24), 640 << 16, true},      // minus the whole
      {3 << 22, 12345678, true},          // 0.75 of an odd size
      {2 << 24, 20000 << 16, false},      // 2 x 20000 points: past 32767
      {(1 << 24) + 5, 32767 << 16, true},  // just over the whole of the largest
      {127 << 24, 300 << 16, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRange(c.fraction, c.size), c.fits) << c.fraction << " " << c.size;
    if (!c.fits) continue;
    const double expected = c.fraction * std::ldexp(1.0, -16) * ((c.size >> 8) * std::ldexp(1.0, -16)) * 65536;
    EXPECT_EQ(DoFixMul(c.fraction, c.size), static_cast<Fixed>(expected)) << c.fraction << " " << c.size;
  }
  EXPECT_EQ(DoFixMul(127 << 24, 32767 << 16), INT32_MAX);  // saturated, never undefined
  for (double v : {-1.5, -1.0, 0.0, 2.7, 1e12}) EXPECT_EQ(DoFloor(v), std::floor(v)) << v;
}

class GlobalEmitterTest : public ::testing::Test {
 protected:
  // (0, 0) -> (10, 0) -> (10, 10); normals from (0, -1) turning to (1, 0).
  GVPoint pts[3] = {{0, 0, 0, 0, -1, 0, 1}, {10, 0, 0, 1, -1, 0, 1}, {10, 10, 0, 1, 0, 0, 1}};
  GVRib ribs[2] = {{0, 1, 0, -1, 0, 10, 1}, {1, 2, 1, 0, 0, 10, 1}};
  void SetUp() override {
    gvPoint = pts;
    gvRib = ribs;
    NgvPoint = 3;
    NgvRib = 2;
    PathLength = 20;
  }
  void TearDown() override {
    gvPoint = nullptr;
    gvRib = nullptr;
    NgvPoint = NgvRib = 0;
    PathLength = 0;
    _PerpendRot = 0;
  }
};

TEST_F(GlobalEmitterTest, WalksToTheFractionOfTheLength) {
  struct Case {
    float s, x, y, nx, ny;  // nx, ny: the interpolated normal
  };
  const Case cases[] = {{0, 0, 0, 0, -1},   {0.25f, 5, 0, 0.5f, -1}, {0.5f, 10, 0, 1, -1},
                        {0.75f, 10, 5, 1, -0.5f}, {1, 10, 10, 1, 0},  {3, 10, 10, 1, 0},
                        {-1, 0, 0, 0, -1},  {NAN, 0, 0, 0, -1}};
  for (const Case& c : cases) {
    for (uint8_t perpend : {0, 1}) {
      _PerpendRot = perpend;
      float x, y, nx, ny, angle;
      GetPathGV(c.s, x, y, nx, ny, angle);
      const float a = std::atan2(c.ny, c.nx) + 1.570796f;
      EXPECT_FLOAT_EQ(x, c.x) << c.s;
      EXPECT_FLOAT_EQ(y, c.y) << c.s;
      EXPECT_FLOAT_EQ(angle, a) << c.s;
      EXPECT_FLOAT_EQ(nx, perpend ? -std::sin(a) : std::cos(a)) << c.s;
      EXPECT_FLOAT_EQ(ny, perpend ? std::cos(a) : std::sin(a)) << c.s;
    }
  }
}

TEST_F(GlobalEmitterTest, NoEmitterOrBadIndicesGiveZeros) {
  ribs[0].p1 = 7;  // names no point: passed over
  float x, y, nx, ny, angle;
  GetPathGV(0, x, y, nx, ny, angle);
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 0);
  gvRib = nullptr;
  GetPathGV(0.5f, x, y, nx, ny, angle);
  for (float v : {x, y, nx, ny, angle}) EXPECT_EQ(v, 0);
}

// A 40 x 30 working buffer, cleared, restored after.
class PathRasterTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> buf = std::vector<uint8_t>(40 * 30 * 4, 0);
  void SetUp() override {
    _byte = buf.data();
    _width = 40;
    _height = 30;
    _rowbytes = 160;
    ScaleF = 1;
    Starti = Startj = 0;
  }
  void TearDown() override {
    ReleaseAllSegments();
    _byte = nullptr;
    _width = _height = _rowbytes = 0;
    ScaleF = 1;
    Starti = Startj = 0;
  }
  bool Red(int x, int y) const {
    const uint8_t* p = &buf[(static_cast<size_t>(y) * 40 + x) * 4];
    return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
  }
  int RedCount() const {
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) n += Red(x, y);
    return n;
  }
};

TEST_F(PathRasterTest, DocumentPointsLandOnTheirTilePixel) {
  ScaleF = 2;
  Starti = 3;
  Startj = 1;
  testPointPath(10, 8);   // column 10 / 2 - 3, row 8 / 2 - 1
  testPointPath(5, 8);    // column -0.5: left of the tile
  testPointPath(200, 8);  // right of it
  testPointPath(NAN, 8);
  EXPECT_TRUE(Red(2, 3));
  EXPECT_EQ(RedCount(), 1);
  ScaleF = 1;
  Starti = Startj = 0;
  drawCrossTestPath(20, 15, 3);
  EXPECT_EQ(RedCount(), 1 + 13);  // two arms of 7 sharing the centre
  EXPECT_TRUE(Red(17, 15) && Red(23, 15) && Red(20, 12) && Red(20, 18));
}

TEST_F(PathRasterTest, PathPlotsItsSegmentsWithCrosses) {
  // A straight segment (0, 5) -> (30, 5), controls at thirds, in 16.16 points
  // (72 dpi without a filter record: points are pixels).
  ASSERT_TRUE(WriteSegment(0, 5 << 16, 10 << 16, 5 << 16, 20 << 16, 5 << 16, 30 << 16, 5 << 16));
  RasterPath();
  for (int x = 0; x <= 30; ++x) EXPECT_TRUE(Red(x, 5)) << x;
  EXPECT_TRUE(Red(0, 17) && Red(30, 17) && !Red(0, 18));  // anchors: arms of 12
  EXPECT_TRUE(Red(10, 9) && !Red(10, 10));                // controls: arms of 4
  EXPECT_FALSE(Red(15, 20));
}

}  // namespace
