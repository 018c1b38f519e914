/*
 * Checks the matrix types, the in-place point transforms, the 8 to 16 bit sample conversion and
 * the depth sort against small results worked out by hand. The two matrix sizes run through one
 * shared template, so an operation they have in common is held to the same rule in both. Float
 * results from rotations and inverses are compared with a tolerance, while whole-number sums and
 * products must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/Maths.h"
#include "render/tests/RenderTestUtil.h"

using namespace rt;

TEST(Maths, MatrixScalesAndInvertsAndRotates) {
  const Vector3D v = Matrix(2) * Vector3D(1, 1, 1);
  EXPECT_FLOAT_EQ(v.x, 2);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 2);

  Matrix m = Matrix::translate({3, 4, 5}) * Matrix::scale({2, 2, 2});
  // invert works in place, so a copy is inverted and the original stays available for the forward
  // step.
  Matrix inv = m;
  inv.invert();
  const Vector3D back = inv * (m * Vector3D(1, -2, 7));
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.y, -2, 1e-5);
  EXPECT_NEAR(back.z, 7, 1e-5);

  // The 3x3 rotation about z turns the other way from the 4x4 one.
  const Vector3D r4 = Matrix::rotateZ(float(M_PI / 2)) * Vector3D(1, 0, 0);
  const Vector3D r3 = Matrix3D::rotateZ_3D(float(M_PI / 2)) * Vector3D(1, 0, 0);
  EXPECT_NEAR(r4.y, 1, 1e-6);
  EXPECT_NEAR(r3.y, -1, 1e-6);
  const Vector3D ry4 = Matrix::rotateY(0.3f) * Vector3D(1, 2, 3);
  const Vector3D ry3 = Matrix3D::rotateY_3D(0.3f) * Vector3D(1, 2, 3);
  EXPECT_FLOAT_EQ(ry4.x, ry3.x);
  EXPECT_FLOAT_EQ(ry4.z, ry3.z);
}

// Entries 1, 2, 3, ... row by row.
template <class M, int N>
M Counting() {
  // N must be the size of M. Row 1, column 2 holds 6 in the 3x3 matrix and 7 in the 4x4 one, so a
  // swapped row and column shows up.
  M a(0);
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) a.m[r][c] = float(r * N + c + 1);
  return a;
}

// What both sizes share, against values worked out by hand: sums, scaling,
// the product (its first row), the transpose, mirrors and scales.
template <class M, int N>
void ExpectSharedOperations(const float (&squareRow0)[N], M mirrored, M scaled) {
  const M a = Counting<M, N>(), twice(2);
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) {
      // The diagonal is read back from twice instead of being assumed, so only the zeros off it
      // are taken for granted.
      const float e = a.m[r][c], d = r == c ? twice.m[r][c] : 0.0f;
      EXPECT_EQ((a + twice).m[r][c], e + d) << r << c;
      EXPECT_EQ((a - twice).m[r][c], e - d) << r << c;
      EXPECT_EQ((3.0f * a).m[r][c], 3 * e) << r << c;
      EXPECT_EQ((a * 3.0f).m[r][c], 3 * e) << r << c;
      EXPECT_EQ(mirrored.m[r][c], r == c ? (r == 1 ? -1.0f : 1.0f) : 0.0f) << r << c;
      EXPECT_EQ(scaled.m[r][c], r == c ? (r < 3 ? float(r + 2) : 1.0f) : 0.0f) << r << c;
    }
  M square = a;
  square *= a;
  for (int c = 0; c < N; ++c) EXPECT_EQ(square.m[0][c], squareRow0[c]) << c;
  M t = a;
  t.transpose();
  EXPECT_EQ(t.m[0][1], a.m[1][0]);
  EXPECT_EQ(t.m[N - 1][0], a.m[0][N - 1]);
}

TEST(Maths, BothMatrixSizesShareTheirOperations) {
  // The first entry is row 1, 2, 3 times column 1, 4, 7: 1 + 8 + 21 = 30. For the 4x4 matrix it is
  // 1 + 10 + 27 + 52 = 90.
  ExpectSharedOperations<Matrix3D, 3>({30, 36, 42}, Matrix3D::mirrorY_3D(), Matrix3D::scale_3D({2, 3, 4}));
  ExpectSharedOperations<Matrix, 4>({90, 100, 110, 120}, Matrix::mirrorY(), Matrix::scale({2, 3, 4}));
}

TEST(Maths, Matrix3DInvertOfSingularLeavesItUnchanged) {
  Matrix3D m(0);
  // The second row is twice the first, so the determinant is 0 and invert must return false
  // without touching an entry.
  const float rows[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
  std::memcpy(m.m, rows, sizeof rows);
  EXPECT_FALSE(m.invert());
  EXPECT_EQ(0, std::memcmp(m.m, rows, sizeof rows));

  Matrix3D a(0);
  const float good[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};
  std::memcpy(a.m, good, sizeof good);
  Matrix3D inv = a;
  ASSERT_TRUE(inv.invert());
  const Matrix3D id = a * inv;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(id.m[r][c], r == c ? 1 : 0, 1e-6);
  // 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 24 + 1 = 25.
  EXPECT_FLOAT_EQ(a.det(), 25);
}

TEST(Maths, RotateZTurnsPointsAndNormals) {
  __Point3ds p = Vtx(1, 0, 0, 1, 0, 0);
  Transform_RotateZ(0, 0, float(M_PI / 2), 1, &p);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  EXPECT_NEAR(p.ny, 1, 1e-6);
  // Carries on from the turned point (0, 1, 0): half a turn about x takes y from 1 to -1, while ny
  // keeps the 1 it got from the first turn.
  p.hasNormal = 0;
  Transform_RotateX(0, 0, float(M_PI), 1, &p);
  EXPECT_NEAR(p.y, -1, 1e-6);
  EXPECT_NEAR(p.ny, 1, 1e-6);  // no normal flag: the normal is not turned

  __Point3ds q = Vtx(1, 2, 3);
  Transform_Scale(2, 1, &q);
  // The order matters to the expected values: y is 2 * 2 + 1 = 5, but offsetting first would give
  // 6.
  Transform_Offset(1, 1, 1, 1, &q);
  EXPECT_FLOAT_EQ(q.x, 3);
  EXPECT_FLOAT_EQ(q.y, 5);
  EXPECT_FLOAT_EQ(q.z, 7);
}

TEST(Maths, SampleDepthRoundTripKeepsEveryValue) {
  auto* buf = static_cast<uint8_t*>(std::malloc(256));
  // The buffer holds each byte value once, so the final loop shows that none of them shifts on the
  // way to 16 bits and back. Full scale maps to 32768, not 65535.
  for (int i = 0; i < 256; ++i) buf[i] = uint8_t(i);
  ASSERT_TRUE(__ConvertBYTE8TO16(buf, 0, 4, 64));
  EXPECT_EQ(reinterpret_cast<uint16_t*>(buf)[255], 32768);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(buf)[0], 0);
  ASSERT_TRUE(__ConvertBYTE16TO8(buf, 0, 4, 64));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(buf[i], i);
  std::free(buf);
}

TEST(Maths, SortPutsTheFarthestFirstAndSurvivesBadIndices) {
  std::vector<__Point3ds> pts = {Vtx(0, 0, 5), Vtx(1, 0, 5), Vtx(0, 1, 5), Vtx(0, 0, -5), Vtx(1, 0, -5),
                                 Vtx(0, 1, -5)};
  // The third triangle points outside the six vertices at both ends of the range. It must sort
  // between the other two without being dropped or altered.
  std::vector<__Triangle3ds> tris = {{0, 1, 2, 0, 0}, {3, 4, 5, 0, 0}, {0, 99, -1, 0, 0}};
  __Sort(3, tris.data(), pts.data(), int(pts.size()));
  EXPECT_EQ(tris[0].a, 3);
  // The middle triangle is identified by b, because its a is 0, the same as that of the nearest
  // one.
  EXPECT_EQ(tris[1].b, 99);
  EXPECT_EQ(tris[2].a, 0);
  // The sort must leave this global pointer null when it is done.
  EXPECT_EQ(_tmpP, nullptr);
}
