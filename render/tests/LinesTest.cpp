// Rough, shaded and colour lines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render/Lines.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Pixels whose samples differ between two images.
Pixels Changed(const Image& a, const Image& b) {
  // Both images must have the same size, since the bounds come from the first alone. One differing
  // channel is enough, so the channel loop stops there and the pixel is entered once.
  Pixels out;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      for (int c = 0; c < 4; ++c)
        if (a.get(x, y, c) != b.get(x, y, c)) {
          out.insert({x, y});
          break;
        }
  return out;
}

// A render target for calling the rasterisers directly.
class Lines : public RendererTest {
 protected:
  // Sets the globals that the line functions read when a test calls them without going through a
  // scene's render. Call it after __SetDeep, because MAXVAL follows _Deep: 32768 for deep samples,
  // 255 otherwise.
  void Target(int w, int h) {
    Zwidth = w, Zheight = h;
    _rowbytes = 4 * w;
    MAXVAL = _Deep == 1 ? 32768 : 255;
  }
  Image Source(int w, int h) {
    Image src(w, h, _Deep == 1);
    // Samples stay below 200, or reach at most 19900 in deep, so they never hit full scale. No
    // sample equals its own inverse either: 255 is odd, and half of 32768 is not a multiple of
    // 100. An inverted pixel can therefore be told from an untouched one, and an alpha of 255 from
    // a source alpha.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) src.set(x, y, c, (x * 13 + y * 7 + c * 50) % 200 * (_Deep == 1 ? 100 : 1));
    return src;
  }
};

// The slow reference of the one-pixel shaded line: the error-term walk as
// written, every step from the start, dropping pixels off the image.
Pixels ReferenceBresenham(float x0, float y0, float x1, float y1, int w, int h) {
  Pixels out;
  // The difference is truncated, not the ends: from 0.6 to 2.4 gives int(1.8) = 1 step, although
  // the ends truncate to 0 and 2. A segment with less than one whole pixel in both directions
  // gives no pixels.
  const int dx = int(x1 - x0), dy = int(y1 - y0);
  if (dx == 0 && dy == 0) return out;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool yMajor = std::abs(dx) < std::abs(dy);
  const int major = std::max(std::abs(dx), std::abs(dy)), minor = std::min(std::abs(dx), std::abs(dy));
  int x = int(x0), y = int(y0);
  // For dx = 4, dy = 2 from the origin, e starts at 0 and the walk gives (0,0), (1,1), (2,1),
  // (3,2), (4,2). Both ends are included, so a line has major + 1 pixels before clipping. An exact
  // diagonal counts as running along x.
  float e = 2.0f * minor - major;
  for (int i = 0; i <= major; ++i) {
    if (x >= 0 && y >= 0 && x < w && y < h) out.insert({x, y});
    // Runs at most once per step: minor never exceeds major, so e stays below 2 * major and one
    // subtraction makes it negative.
    while (e >= 0) {
      if (yMajor) x += sx; else y += sy;
      e -= 2.0f * major;
    }
    if (yMajor) y += sy; else x += sx;
    e += 2.0f * minor;
  }
  return out;
}

// Distance from (px, py) to the segment (x0, y0)-(x1, y1).
double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
  // The segment must have some length, or the division by l2 fails; the coverage test skips such
  // segments before it gets here.
  const double vx = x1 - x0, vy = y1 - y0, l2 = vx * vx + vy * vy;
  double t = ((px - x0) * vx + (py - y0) * vy) / l2;
  // Clamping t to the segment makes the distance beyond an end the distance to that end point,
  // which is what gives the expected caps their round shape.
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(px - (x0 + t * vx), py - (y0 + t * vy));
}

}  // namespace

// Each expected set follows from sampling the line at whole steps and truncating. In the first
// case y is 2.25, 2.75, 3.25 and 3.75 at the four steps, hence rows 2, 2, 3, 3. Every segment is
// also drawn with its ends swapped and must give the same pixels.
TEST_F(Lines, RoughLinePixelsOfHandWorkedSegments) {
  struct Case {
    float x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      {1.5f, 2.25f, 5.5f, 4.25f, {{1, 2}, {2, 2}, {3, 3}, {4, 3}}},   // along x, far end (5, 4) not drawn
      {3.25f, 1.5f, 5.25f, 5.5f, {{3, 1}, {3, 2}, {4, 3}, {4, 4}}},   // along y
      {6.5f, 1.0f, 2.5f, 3.0f, {{2, 3}, {3, 2}, {4, 2}, {5, 1}}},     // falling slope
      {0.5f, 0.5f, 3.5f, 3.5f, {{0, 0}, {1, 1}, {2, 2}}},             // diagonal: along y
      {4.2f, 4.2f, 4.6f, 4.4f, {{4, 4}}},                             // under a pixel: the first is drawn
      {-0.5f, 2.0f, 2.5f, 2.0f, {{0, 2}, {1, 2}}},                    // truncated toward zero
      {3.0f, 3.0f, 3.0f, 3.0f, {}},                                   // no length: nothing
      {-50.5f, 4.0f, 2.5f, 4.0f, {{0, 4}, {1, 4}}},                   // starts off the image
  };
  for (uint8_t deep : {uint8_t(0), uint8_t(1)}) {
    __SetDeep(deep);
    Target(8, 8);
    const Image src = Source(8, 8);
    for (const Case& c : cases)
      for (int reverse = 0; reverse < 2; ++reverse) {
        // The target starts blank while the source has a pattern, so the colour check below shows
        // that the inversion reads the source and not what the target held.
        Image dst(8, 8, deep == 1);
        const Image before = dst;
        if (reverse)
          LineDrawRought(c.x1, c.y1, c.x0, c.y0, dst.data(), const_cast<Image&>(src).data(), 8, 8);
        else
          LineDrawRought(c.x0, c.y0, c.x1, c.y1, dst.data(), const_cast<Image&>(src).data(), 8, 8);
        EXPECT_EQ(Changed(dst, before), c.expected) << c.x0 << "," << c.y0 << " reverse " << reverse;
        for (const auto& p : c.expected) {
          for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(dst.get(p.first, p.second, ch), MAXVAL - src.get(p.first, p.second, ch));
          EXPECT_EQ(dst.get(p.first, p.second, 3), MAXVAL);
        }
      }
  }
}

// Two overlapping triangles give edges that cross. The target begins as a copy of the source, and
// a drawn pixel is recognised by its full alpha, which the source pattern never has, together with
// its inverted first channel.
TEST_F(Lines, RoughModeInvertsTheSourceOnceWhereEdgesCross) {
  __SetDrawMode(0);
  Scene s;
  s.mesh.add(Vtx(2, 2, 0)), s.mesh.add(Vtx(28, 20, 0)), s.mesh.add(Vtx(4, 26, 0));
  s.mesh.add(Vtx(26, 3, 0)), s.mesh.add(Vtx(25, 27, 0)), s.mesh.add(Vtx(3, 12, 0));
  s.mesh.tri(0, 1, 2), s.mesh.tri(3, 4, 5);
  Target(32, 32);
  Image src = Source(32, 32), dst = src;
  ASSERT_TRUE(s.render(dst, src));
  int drawn = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (dst.get(x, y, 3) == 255 && dst.get(x, y, 0) == 255 - src.get(x, y, 0)) {
        ++drawn;
      } else {
        ASSERT_EQ(dst.get(x, y, 0), src.get(x, y, 0)) << x << "," << y;  // untouched, or inverted once
      }
  EXPECT_GT(drawn, 100);

  // A triangle facing away is drawn only double-sided; there is no back pass in mode 0.
  std::swap(s.mesh.tris[0].b, s.mesh.tris[0].c);
  std::swap(s.mesh.tris[1].b, s.mesh.tris[1].c);
  __SetDrawBackFaces(1);
  for (uint8_t both : {uint8_t(0), uint8_t(1)}) {
    __SetDubleSide(both);
    Image d2 = src;
    ASSERT_TRUE(s.render(d2, src));
    EXPECT_EQ(d2.bytes == src.bytes, both == 0);
  }
}

// Quality 0 selects the one-pixel line. Ends range from -30 to 70 around a 40 by 30 image, so many
// lines are clipped or miss it, and the clipped walk must still hit the pixels of the full one.
TEST_F(Lines, OnePixelShadedLinesFollowTheReferenceWalk) {
  __SetQuality(0);
  Target(40, 30);
  Scene s;
  s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
  __Triangle3ds tri{0, 0, 0, 0, 0};
  Image src(40, 30);
  RenderScene rs{nullptr, src.data(), 40, 30, 0, nullptr, 0, nullptr, 0, 0, 1, s.materials.data(),
                 s.textures.data(), 0, nullptr, nullptr};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> c(-30, 70);
  for (int k = 0; k < 300; ++k) {
    // The first five lines are horizontal with lengths -1.4, -0.7, 0, 0.7 and 1.4. The middle
    // three truncate to no step and draw nothing; the outer two take one step.
    const float x0 = c(rng), y0 = c(rng), x1 = k < 5 ? x0 + 0.7f * (k - 2) : c(rng), y1 = k < 5 ? y0 : c(rng);
    Image dst(40, 30);
    rs.dest = dst.data();
    // LineWireRastr takes both x values first and then both y values, unlike the reference below,
    // which takes point by point.
    LineWireRastr(x0, x1, y0, y1, 1, rs, &tri, 0, 0, -1, 0);
    ASSERT_EQ(Changed(dst, Image(40, 30)), ReferenceBresenham(x0, y0, x1, y1, 40, 30))
        << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
}

TEST_F(Lines, ShadedLineCoverageIsOneMinusTheDistance) {
  // Over a transparent image every visit writes the same colour, so the alpha
  // is the best coverage: 1 - distance to the segment, round caps included.
  __SetQuality(1);
  Target(40, 30);
  Scene s;
  s.addMaterial(FlatMaterial(0.4f, 0.6f, 0.8f));
  s.lights.push_back(Light(0, 0, 1000));
  __Triangle3ds tri{0, 0, 0, 0, 0};
  Image src(40, 30);
  RenderScene rs{nullptr, src.data(), 40, 30, 0, nullptr, 0, nullptr, 0, 0, 1, s.materials.data(),
                 s.textures.data(), 1, s.lights.data(), nullptr};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> c(-25, 65);
  for (int k = 0; k < 200; ++k) {
    // Whole-pixel ends keep the walk within half a pixel of the line.
    const float x0 = float(c(rng)), y0 = float(c(rng)), x1 = float(c(rng)), y1 = float(c(rng));
    if (int(x1 - x0) == 0 && int(y1 - y0) == 0) continue;
    Image dst(40, 30);
    rs.dest = dst.data();
    LineWireRastr(x0, x1, y0, y1, 1, rs, &tri, 0, 0, -1, 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const double d = SegmentDistance(x, y, x0, y0, x1, y1);
        // At distance 0.25 this is int(191.25 + 0.5) = 191, at 0.75 int(63.75 + 0.5) = 64. The
        // tolerance of one level absorbs rounding differences.
        const int expected = d < 1 ? int(255 * (1 - d) + 0.5) : 0;
        ASSERT_NEAR(dst.get(x, y, 3), expected, 1) << x << "," << y << " of " << x0 << "," << y0 << " - " << x1 << ","
                                                   << y1;
        // With an expected alpha of 1 the tolerance also allows an untouched pixel, which has no
        // colour to check. Elsewhere the first channel is 0.4 * 255 = 102, whatever the coverage.
        if (expected > 1) {
          ASSERT_EQ(dst.get(x, y, 0), 102);
        }
      }
  }
  // The profile across a horizontal line at y = 10.25, and its ends.
  Image dst(40, 30);
  rs.dest = dst.data();
  LineWireRastr(5, 25, 10.25f, 10.25f, 1, rs, &tri, 0, 0, -1, 0);
  // Rows 10 and 11 lie 0.25 and 0.75 from the line, giving 191 and 64; rows 9 and 12 are more than
  // one pixel away.
  const int profile[][2] = {{8, 0}, {9, 0}, {10, 191}, {11, 64}, {12, 0}};
  for (const auto& p : profile) EXPECT_EQ(dst.get(15, p[0], 3), p[1]) << "row " << p[0];
  EXPECT_EQ(dst.get(5, 10, 3), 191);
  EXPECT_EQ(dst.get(4, 10, 3), 0);  // 1.03 from the end point
  EXPECT_EQ(dst.get(26, 10, 3), 0);
}

// The differences 0.8 and 0.6 both truncate to 0, so neither shaded nor colour lines draw, whereas
// a rough line this short still draws its first pixel. Both qualities share one target, so a
// single comparison at the end covers all four calls.
TEST_F(Lines, SegmentUnderOnePixelDrawsNothing) {
  Target(10, 10);
  Scene s;
  s.addMaterial(FlatMaterial(1, 1, 1));
  __Triangle3ds tri{0, 0, 0, 0, 0};
  Image src(10, 10), dst(10, 10);
  RenderScene rs{dst.data(), src.data(), 10, 10, 0, nullptr, 0, nullptr, 0, 0, 1, s.materials.data(),
                 s.textures.data(), 0, nullptr, nullptr};
  for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
    __SetQuality(q);
    LineWireRastr(5.1f, 5.9f, 5.2f, 5.8f, 1, rs, &tri, 0, 0, -1, 0);
    LineWireRastrColor(255, 255, 255, 5.1f, 5.2f, 5.9f, 5.8f, 1, dst.data());
  }
  EXPECT_EQ(dst.bytes, Image(10, 10).bytes);
}

TEST_F(Lines, LineAndWireModesLeaveTheZBufferAlone) {
  Scene s;
  s.addMaterial(FlatMaterial(0.5f, 0.5f, 0.5f));
  s.lights.push_back(Light(0, 0, 1000));
  s.mesh.add(Vtx(3, 3, 50)), s.mesh.add(Vtx(28, 6, 50)), s.mesh.add(Vtx(12, 27, 50));
  s.mesh.tri(0, 1, 2);
  for (uint8_t mode : {uint8_t(1), uint8_t(2)})
    for (uint8_t q : {uint8_t(0), uint8_t(1)}) {
      __SetDrawMode(mode);
      __SetQuality(q);
      std::vector<float> z(32 * 32, 1000.0f);  // nearer than the lines: they draw anyway
      __SetZBuff(z.data(), 32, 32);
      Image src(32, 32), dst(32, 32);
      ASSERT_TRUE(s.render(dst, src));
      // The three edges take about 25 + 21 + 24 = 70 steps, so more than 40 changed pixels means
      // the outline was drawn in spite of the nearer depth.
      EXPECT_GT(Changed(dst, src).size(), 40u) << int(mode);
      for (float v : z) ASSERT_EQ(v, 1000.0f) << int(mode) << " quality " << int(q);
    }
}

TEST_F(Lines, ShadedLinesUseTheTrianglesFlatNormal) {
  // Static, so that the lambda can reach it without a capture and still serve as a plain shader
  // function. It outlives the test body, hence the clear.
  static std::vector<__Point> normals;
  normals.clear();
  __SetNewRenderOnePixel([](float, float, uint8_t*, uint8_t*, float, float, float, __Triangle3ds*, material3ds*, int,
                            float& r, float& g, float& b, __Point* n, uint8_t, float, float, __Texture*, int,
                            light3ds*, __PrevInfo*, GlassProp*, float, float, float, float) {
    normals.push_back(*n);
    r = g = b = 100;
    return 1.0f;
  });
  __SetDrawMode(1);
  Scene s;
  // The three vertex normals disagree with the face and with each other, so a line shaded with
  // interpolated normals would fail the checks below.
  s.mesh.add(Vtx(4, 4, 0, 1, 0, 0)), s.mesh.add(Vtx(28, 4, 24, 0, 1, 0)), s.mesh.add(Vtx(4, 28, 0, 0, 0, -1));
  s.mesh.tri(0, 1, 2);
  Image src(32, 32), dst(32, 32);
  ASSERT_TRUE(s.render(dst, src));
  // Without this, a shader that was never called would let the loop below pass on nothing.
  ASSERT_FALSE(normals.empty());
  // The plane z = x - 4 faces the viewer along (-1, 0, 1) / sqrt 2.
  for (const __Point& n : normals) {
    ASSERT_NEAR(n.x, -0.70710678f, 1e-6);
    ASSERT_NEAR(n.y, 0, 1e-6);
    ASSERT_NEAR(n.z, 0.70710678f, 1e-6);
  }
}

TEST_F(Lines, ColourLinesAndColourRoughLines) {
  __SetQuality(0);
  Target(16, 16);
  Scene s;
  s.mesh.add(Vtx(2, 2, 0)), s.mesh.add(Vtx(13, 3, 0)), s.mesh.add(Vtx(5, 13, 0));
  s.mesh.tri(0, 1, 2);
  Image src(16, 16), dst(16, 16);
  // Colour lines need no materials, textures or lights, so those entries are null with zero
  // counts.
  RenderScene rs{dst.data(), src.data(), 16, 16, 3, s.mesh.points.data(), 1, s.mesh.tris.data(), 0, 0, 0,
                 nullptr, nullptr, 0, nullptr, nullptr};
  __DrawScenesLineColor(1, 10, 20, 30, rs);
  // At x = 7 the edge is at y = 2 + 5/11, about 2.45, hence row 2.
  EXPECT_EQ(dst.get(7, 2, 3), 255);  // on the edge 2,2 - 13,3
  EXPECT_EQ(dst.get(7, 2, 1), 20);
  EXPECT_EQ(dst.get(8, 8, 3), 0);    // inside: outline only
  // Facing away: only double-sided.
  std::swap(s.mesh.tris[0].b, s.mesh.tris[0].c);
  Image d2(16, 16);
  rs.dest = d2.data();
  __DrawScenesLineColor(1, 10, 20, 30, rs);
  EXPECT_EQ(d2.bytes, Image(16, 16).bytes);

  Image d3(16, 16);
  LineDrawColor(7, 8, 9, 1.5f, 2.25f, 5.5f, 4.25f, d3.data(), 16, 16);
  // The same segment and pixels as the first hand-worked rough line: the far end is left out here
  // too.
  EXPECT_EQ(Changed(d3, Image(16, 16)), (Pixels{{1, 2}, {2, 2}, {3, 3}, {4, 3}}));
  EXPECT_EQ(d3.get(3, 3, 2), 9);
  EXPECT_EQ(d3.get(3, 3, 3), 255);
}
