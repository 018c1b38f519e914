// The triangle set-up's smaller routines against their formulas, each
// written out here once: the pixel write, the winding and plane twins over
// bare points, the scanline crossings, the interpolations and the edge test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "render/EdgeAA.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

using SetupRoutines = RendererTest;

TEST_F(SetupRoutines, PixelWriteClampsTheBlendNotTheColour) {
  struct Case {
    int oldColour, oldAlpha;
    float colour, h;
    int colourOut, alphaOut;
  } cases[] = {
      {100, 255, 400, 0.5f, 250, 255},  // 0.5 * 400 + 0.5 * 100, clamped only afterwards
      {100, 255, -300, 0.5f, 0, 255},   // -100 clamps to 0
      {100, 255, -50, 0.5f, 25, 255},
      {100, 255, 600, 0.5f, 255, 255},
      {100, 0, 400, 0.5f, 255, 128},    // over a transparent pixel: the colour, clamped, at half alpha
      {100, 255, 400, 1.0f, 255, 255},  // full cover: the colour clamped
      {100, 60, 200, 0.0f, 100, 60},    // no cover: nothing
      {100, 200, 50, 0.25f, 88, 200},   // the old alpha stays when it is the larger
  };
  Zwidth = Zheight = 1;
  MAXVAL = 255;
  for (const Case& c : cases) {
    Image px(1, 1);
    px.fill(c.oldColour, c.oldColour, c.oldColour, c.oldAlpha);
    SetGetPixelRastr(px.data(), c.colour, c.colour, c.colour, 0, 0, c.h);
    EXPECT_EQ(px.get(0, 0, 0), c.colourOut) << c.colour << " over " << c.oldColour << " at " << c.h;
    EXPECT_EQ(px.get(0, 0, 3), c.alphaOut) << c.colour << " over " << c.oldColour << " at " << c.h;
  }
}

TEST_F(SetupRoutines, BarePointTwinsAgreeWithTheSceneVertexRoutines) {
  const float tris[][9] = {
      {0, 0, 1, 10, 0, 2, 0, 10, 3},    // one winding
      {0, 0, 1, 0, 10, 3, 10, 0, 2},    // the other
      {5, 9, 0, 1, 2, 7, 8, 1, -4},     // skewed
      {0, 0, 0, 5, 5, 0, 10, 10, 0},    // on one line: not drawn
      {3, 3, 0, 3, 3, 0, 8, 1, 0},      // two points in one
  };
  for (const auto& t : tris) {
    __Point3ds v3[3];
    __Point v[3];
    for (int i = 0; i < 3; ++i) v3[i] = Vtx(t[3 * i], t[3 * i + 1], t[3 * i + 2]), v[i] = {t[3 * i], t[3 * i + 1], t[3 * i + 2]};
    __Rebro e3[3] = {{0, 1, 0}, {1, 2, 1}, {2, 0, 2}}, e[3] = {{0, 1, 0}, {1, 2, 1}, {2, 0, 2}};
    const bool drawn = ByWatchTrianglEx(e3, v3);
    ASSERT_EQ(ByWatchTriangl(e, v), drawn) << t[0];
    if (!drawn) continue;
    float a3, b3, c3, d3, a, b, c, d;
    const bool front = CalculateNormal3DEx(v3, a3, b3, c3, d3);
    ASSERT_EQ(CalculateNormal3D01(v, a, b, c, d), front);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v[i].x, v3[i].x);
      EXPECT_EQ(v[i].y, v3[i].y);
      EXPECT_EQ(v[i].z, v3[i].z);
      EXPECT_EQ(e[i].flag, e3[i].flag);
    }
    if (!front) continue;
    EXPECT_EQ(a, a3);
    EXPECT_EQ(b, b3);
    EXPECT_EQ(c, c3);
    EXPECT_EQ(d, d3);
    // (P0 - P1) x (P2 - P1), of unit length, with a P0 + d = 0 on the plane.
    const double ux = v[0].x - v[1].x, uy = v[0].y - v[1].y, uz = v[0].z - v[1].z;
    const double wx = v[2].x - v[1].x, wy = v[2].y - v[1].y, wz = v[2].z - v[1].z;
    const double n[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    EXPECT_NEAR(a, n[0] / l, 1e-6);
    EXPECT_NEAR(b, n[1] / l, 1e-6);
    EXPECT_NEAR(c, n[2] / l, 1e-6);
    EXPECT_NEAR(a * v[0].x + b * v[0].y + c * v[0].z + d, 0, 1e-4);
  }
}

TEST_F(SetupRoutines, CrossingsOfARow) {
  // One triangle, edges 0 -> 1 (down the left), 1 -> 2, 2 -> 0.
  const __Point v[3] = {{2, 0.5f, 0}, {0, 10.5f, 0}, {12, 6.5f, 0}};
  const __Rebro e[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
  auto along = [&](int k, float y) {  // x0 + (y - y0) (x1 - x0) / (y1 - y0)
    const __Point &f = v[e[k].from], &t = v[e[k].to];
    return f.x + (y - f.y) * (t.x - f.x) / (t.y - f.y);
  };
  struct Case {
    int start;
    float y;
    int edge;
  } cases[] = {{0, 3, 0}, {0, 10.25f, 0}, {1, 8, 2}, {2, 3, 2}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FindEnd(3, c.start, v, e, c.y), along(c.edge, c.y) + 0.5f) << c.y;

  // FindEndSmooth takes the vertex y values as they are, FindEndSmoothEx2 truncated.
  EdgeLine line;
  float extent;
  const float x = FindEndSmooth(3, 1, v, e, 9, line, extent);
  EXPECT_FLOAT_EQ(x, along(1, 9));
  EXPECT_FLOAT_EQ(line.alpha, v[2].y - v[1].y);
  EXPECT_FLOAT_EQ(line.beta, v[1].x - v[2].x);
  EXPECT_FLOAT_EQ(extent, std::max(3.0f, std::fabs(along(2, 8) - x)));  // row 8 of the edge running down
  __Point3ds v3[3];
  for (int i = 0; i < 3; ++i) v3[i] = Vtx(v[i].x, v[i].y, v[i].z);
  float extent2;
  // Edge 1 spans rows 7 .. 10 (6.5 <= y < 10.5), truncated rows 6 .. 9; otherwise the last edge.
  EXPECT_FLOAT_EQ(FindEndSmoothEx2(3, 1, v3, e, 9, line, extent2), along(1, 9));
  EXPECT_FLOAT_EQ(FindEndSmoothEx2(3, 1, v3, e, 6, line, extent2), along(1, 6));
  EXPECT_FLOAT_EQ(FindEndSmoothEx2(3, 1, v3, e, 10, line, extent2), along(2, 10));
  EXPECT_FLOAT_EQ(FindEndSmooth(3, 1, v, e, 6, line, extent), along(2, 6));
  EXPECT_FLOAT_EQ(FindEndSmooth(3, 1, v, e, 10, line, extent), along(1, 10));

  // FindEndSmoothEx interpolates the edge's normals and texture coordinates at the row.
  v3[1].nx = 1, v3[1].ny = 0, v3[1].nz = 0, v3[1].u = 0.2f, v3[1].v = 0.4f;
  v3[2].nx = 0, v3[2].ny = 1, v3[2].nz = 0, v3[2].u = 0.6f, v3[2].v = 0.0f;
  __Point n;
  float u = -1, uv = -1;
  FindEndSmoothEx(3, 1, v3, e, 9, line, extent, n, true, u, uv);
  const float t = (9 - v[1].y) / (v[2].y - v[1].y);
  EXPECT_FLOAT_EQ(n.x, 1 - t);
  EXPECT_FLOAT_EQ(n.y, t);
  EXPECT_FLOAT_EQ(u, 0.2f + t * 0.4f);
  EXPECT_FLOAT_EQ(uv, 0.4f - t * 0.4f);
}

TEST_F(SetupRoutines, PointAndVectorHelpers) {
  const __Point p0{1, 2, 3}, p1{5, -2, 3};
  struct Case {
    float value, offset, denominator, t;  // t: the share of the way to p1 expected
  } cases[] = {{3, 1, 4, 0.5f}, {1, 1, 4, 0}, {9, 1, -8, -1}, {7, 1, 0.01f, 0}, {7, 1, -0.005f, 0}};
  for (const Case& c : cases) {
    __Point out;
    float u = 0, v = 0;
    InterpNorm(out, p0, p1, c.value, c.offset, c.denominator, true, u, v, 0.1f, 0.9f, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(out.x, 1 + 4 * c.t) << c.value;
    EXPECT_FLOAT_EQ(out.y, 2 - 4 * c.t) << c.value;
    EXPECT_FLOAT_EQ(out.z, 3);
    EXPECT_FLOAT_EQ(u, 0.1f + 0.4f * c.t);
    EXPECT_FLOAT_EQ(v, 0.9f - 0.8f * c.t);
  }
  EXPECT_DOUBLE_EQ(LenghtPoints(1, 2, 3, 4, 6, 15), 13);
  EXPECT_DOUBLE_EQ(LenghtPoints(1, 2, 3, 1, 2, 3), 0);
  const float vecs[][3] = {{3, 0, 4}, {0, 0, 0}, {-2, 2, 1}, {1e-20f, 0, 0}};
  for (const auto& q : vecs) {
    float a = q[0], b = q[1], c = q[2];
    NormABC(a, b, c);
    const double l = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]);
    const double s = l > 0 ? l : 1;
    EXPECT_FLOAT_EQ(a, float(q[0] / s));
    EXPECT_FLOAT_EQ(b, float(q[1] / s));
    EXPECT_FLOAT_EQ(c, float(q[2] / s));
  }
  // (P2 - P1) x (P0 - P1), whose z is the facing value.
  const __Point3ds a = Vtx(1, 2, 3), b = Vtx(4, 0, -1), c = Vtx(0, 5, 2);
  const __Point n = CalculateNormalTr(a, b, c);
  const float d[3] = {c.x - b.x, c.y - b.y, c.z - b.z}, f[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
  EXPECT_FLOAT_EQ(n.x, d[1] * f[2] - d[2] * f[1]);
  EXPECT_FLOAT_EQ(n.y, d[2] * f[0] - d[0] * f[2]);
  EXPECT_FLOAT_EQ(n.z, d[0] * f[1] - d[1] * f[0]);
  EXPECT_EQ(FacingValue(a, b, c), n.z);
}

TEST_F(SetupRoutines, PerspectiveMapsBackAndWeighsAgainstTheMappedVertices) {
  _Persp_Val = 1, _Persp_Far = 1000, _Persp_x = 30, _Persp_y = -20;
  struct Case {
    float x, y, z, bx, by;  // (x f + px, y f + py), f = 1 - z / far
  } cases[] = {{10, 20, 0, 40, 0}, {10, 20, 500, 35, -10}, {-4, 8, 250, 27, -14}, {10, 20, -1000, 50, 20}};
  for (const Case& c : cases) {
    float bx, by;
    PerspBack(c.x, c.y, c.z, bx, by);
    EXPECT_FLOAT_EQ(bx, c.bx) << c.z;
    EXPECT_FLOAT_EQ(by, c.by) << c.z;
  }
  // Texture coordinates linear in the mapped-back position: u = X' / 100, v = Y' / 100.
  const float offX = 5, offY = 7;
  __Point3ds p[3] = {Vtx(10, 10, 0), Vtx(90, 20, 200), Vtx(40, 80, 400)};
  for (__Point3ds& q : p) {
    float bx, by;
    PerspBack(q.x, q.y, q.z, bx, by);
    q.hasUV = 1, q.u = bx / 100, q.v = by / 100;
  }
  LocalTriangle t;
  ASSERT_TRUE(SetupTriangleEdges(p[0], p[1], p[2], offX, offY, t));
  TriangleInterp ip;
  ASSERT_TRUE(ip.Init(t, offX, offY, false));
  const double pixels[][3] = {{50, 40, 100}, {45, 30, 300}, {60, 30, 0}};
  for (const auto& q : pixels) {
    float u, v, fu, fv;
    __Point n;
    ip.CalcPerspUV(q[0], q[1], float(q[2]), u, v);
    const double f = 1 - q[2] / 1000;
    EXPECT_NEAR(u, ((q[0] - offX) * f + 30) / 100, 1e-5) << q[0];
    EXPECT_NEAR(v, ((q[1] - offY) * f - 20) / 100, 1e-5) << q[0];
    ip.InterpNorm2(q[0], q[1], float(q[2]), n, fu, fv);
    EXPECT_EQ(fu, u);
    EXPECT_EQ(fv, v);
    ip.InterpNormFlat(q[0], q[1], float(q[2]), fu, fv);
    EXPECT_EQ(fu, u);
    EXPECT_EQ(fv, v);
  }
}

TEST_F(SetupRoutines, QuadraticNormalsWeighTheMidpoints) {
  __Point3ds p[3] = {Vtx(0, 0, 0, 0, 0, 2), Vtx(40, 0, 0, 3, 0, 4), Vtx(0, 40, 0, 0, -1, 0)};
  LocalTriangle t;
  ASSERT_TRUE(SetupTriangleEdges(p[0], p[1], p[2], 0, 0, t));
  TriangleInterp linear, quadratic;
  ASSERT_TRUE(linear.Init(t, 0, 0, false));
  ASSERT_TRUE(quadratic.Init(t, 0, 0, true));
  // The local vertices in their set-up order, normals unit (n) and raw midpoints (m).
  double n[3][3], m[3][3];
  for (int i = 0; i < 3; ++i) {
    const __Point3ds &a = t.v[i], &b = t.v[(i + 1) % 3];
    const double l = std::sqrt(double(a.nx) * a.nx + double(a.ny) * a.ny + double(a.nz) * a.nz);
    n[i][0] = a.nx / l, n[i][1] = a.ny / l, n[i][2] = a.nz / l;
    m[i][0] = (a.nx + b.nx) / 2.0, m[i][1] = (a.ny + b.ny) / 2.0, m[i][2] = (a.nz + b.nz) / 2.0;
  }
  const double pixels[][2] = {{10, 10}, {5, 30}};
  for (const auto& xy : pixels) {
    double w[3];
    linear.Weights(xy[0], xy[1], w);
    __Point got, lin;
    float u, v;
    quadratic.InterpNorm2(xy[0], xy[1], 0, got, u, v);
    linear.InterpNorm2(xy[0], xy[1], 0, lin, u, v);
    const float g[3] = {got.x, got.y, got.z}, l[3] = {lin.x, lin.y, lin.z};
    for (int k = 0; k < 3; ++k) {
      const double quad = w[0] * w[0] * n[0][k] + w[1] * w[1] * n[1][k] + w[2] * w[2] * n[2][k] +
                          w[0] * w[1] * m[0][k] + 2 * w[1] * w[2] * m[1][k] + w[2] * w[0] * m[2][k];
      EXPECT_NEAR(g[k], quad, 1e-5) << xy[0] << " " << k;
      EXPECT_NEAR(l[k], w[0] * n[0][k] + w[1] * n[1][k] + w[2] * n[2][k], 1e-5) << xy[0] << " " << k;
    }
  }
}

TEST_F(SetupRoutines, EdgeFootAndOnSegmentCoverage) {
  // The left edge of a filled triangle, running up at x = 10 from y = 20 to 0.
  const EdgeLine left = CalcNorm(10, 20, 10, 0);
  struct Foot {
    float fx, fy;
    bool off;
  } feet[] = {{10, 5, false}, {10, 20, false}, {10, 20.5f, true}, {10, -0.1f, true}, {10.00005f, 5, false}};
  for (const Foot& f : feet) EXPECT_EQ(checkKonchik(left, f.fx, f.fy), f.off) << f.fx << "," << f.fy;
  const EdgeLine slant = CalcNorm(0, 0, 10, 10);
  EXPECT_TRUE(checkKonchik(slant, 10.5f, 5));  // inside on y, not on x
  EXPECT_FALSE(checkKonchik(slant, 5, 5));

  // k = w - s, s the signed distance (outside positive), |s| for the line modes.
  struct Case {
    uint8_t mode;
    int x;
    float w;
    int alpha;
  } cases[] = {{6, 9, 1.5f, 64}, {6, 10, 1.0f, 128}, {6, 11, 1.0f, 0}, {6, 8, 1.0f, 0}, {1, 11, 1.5f, 64},
               {2, 9, 1.5f, 64}};
  Zwidth = Zheight = 32;
  MAXVAL = 255;
  for (const Case& c : cases) {
    __SetDrawMode(c.mode);
    Image img(32, 32);
    RenderPixelNormRastr(0.5f, img.data(), 200, 100, 50, left, c.x, 5, c.w);
    EXPECT_EQ(img.get(c.x, 5, 3), c.alpha) << int(c.mode) << " x " << c.x;
  }
}
