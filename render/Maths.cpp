/*
 * Implements 3x3 and 4x4 float matrix arithmetic for column vectors, so in a * b the right operand
 * acts first. A shared base template does the element-wise work and the product, and casts itself
 * to the concrete class for its results. The static builders mostly start from an identity and
 * overwrite a few elements, with angles in radians. Only the 4x4 class carries translation, in its
 * last column, and its vector product divides by w.
 */
#include "render/Maths.h"

#include <cmath>
#include <utility>

// ---- What both matrices share ----

template <class M, int N>
M& SquareMatrix<M, N>::operator+=(const M& o) {
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) m[r][c] += o.m[r][c];
  // The cast is valid only because M itself derives from SquareMatrix<M, N>.
  return static_cast<M&>(*this);
}

template <class M, int N>
M& SquareMatrix<M, N>::operator-=(const M& o) {
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) m[r][c] -= o.m[r][c];
  return static_cast<M&>(*this);
}

template <class M, int N>
M& SquareMatrix<M, N>::operator*=(float s) {
  // A 4x4 has its bottom row scaled too: twice the identity gives a point w = 2, and the division
  // in the vector product brings the point back unchanged.
  for (auto& row : m)
    for (float& e : row) e *= s;
  return static_cast<M&>(*this);
}

template <class M, int N>
M& SquareMatrix<M, N>::operator*=(const M& o) {
  M& self = static_cast<M&>(*this);
  // The product is complete in a separate matrix before it is assigned, so o may be this same
  // matrix.
  self = self * o;
  return self;
}

template <class M, int N>
void SquareMatrix<M, N>::transpose() {
  // Starting c at r + 1 swaps each pair once; a full range would swap it twice and undo the
  // transpose.
  for (int r = 0; r < N; ++r)
    for (int c = r + 1; c < N; ++c) std::swap(m[r][c], m[c][r]);
}

template <class M, int N>
M SquareMatrix<M, N>::Mirror(int axis) {
  M r(1);
  r.m[axis][axis] = -1;
  return r;
}

template <class M, int N>
M SquareMatrix<M, N>::Diagonal(const Vector3D& v) {
  M r(1);
  r.m[0][0] = v.x, r.m[1][1] = v.y, r.m[2][2] = v.z;
  return r;
}

template <class M, int N>
M operator+(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b) {
  M r = static_cast<const M&>(a);
  return r += static_cast<const M&>(b);
}

template <class M, int N>
M operator-(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b) {
  M r = static_cast<const M&>(a);
  return r -= static_cast<const M&>(b);
}

template <class M, int N>
M operator*(float s, const SquareMatrix<M, N>& a) {
  M r = static_cast<const M&>(a);
  return r *= s;
}

template <class M, int N>
M operator*(const SquareMatrix<M, N>& a, float s) {
  return s * a;
}

template <class M, int N>
M operator*(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b) {
  // Every element is overwritten below, so the corner 1 that Matrix(0) keeps does not reach the
  // result.
  M r(0);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      float s = 0;
      for (int k = 0; k < N; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The template bodies are not in the header, so a further matrix class or size must be
// instantiated here to link; the free operators need the macro below because they are not class
// members.
template class SquareMatrix<Matrix3D, 3>;
template class SquareMatrix<Matrix, 4>;
#define TESSERLACE_MATRIX_OPERATORS(M, N)                                        \
  template M operator+(const SquareMatrix<M, N>&, const SquareMatrix<M, N>&);   \
  template M operator-(const SquareMatrix<M, N>&, const SquareMatrix<M, N>&);   \
  template M operator*(float, const SquareMatrix<M, N>&);                        \
  template M operator*(const SquareMatrix<M, N>&, float);                        \
  template M operator*(const SquareMatrix<M, N>&, const SquareMatrix<M, N>&);
TESSERLACE_MATRIX_OPERATORS(Matrix3D, 3)
TESSERLACE_MATRIX_OPERATORS(Matrix, 4)
#undef TESSERLACE_MATRIX_OPERATORS

// ---- Matrix3D ----

Matrix3D::Matrix3D(float s) { *this = s; }

Matrix3D& Matrix3D::operator=(float s) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? s : 0.0f;
  return *this;
}

Matrix3D& Matrix3D::operator/=(float s) {
  for (auto& row : m)
    for (float& e : row) e /= s;
  return *this;
}

float Matrix3D::det() const {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool Matrix3D::invert() {
  const float d = det();
  // The test is exact, so a nearly singular matrix is still inverted.
  if (d == 0.0f) return false;
  Matrix3D adj;
  // The cofactors are stored transposed, and in a separate matrix because later ones still read m.
  // For the diagonal 2, 4, 5 this element is 20 and the determinant 40, giving 0.5.
  adj.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  adj.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  adj.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  adj.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  adj.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  adj.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  adj.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  adj.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  adj.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  adj /= d;
  *this = adj;
  return true;
}

Matrix3D Matrix3D::scale_3D(const Vector3D& v) { return Diagonal(v); }

Matrix3D Matrix3D::mirrorX_3D() { return Mirror(0); }
Matrix3D Matrix3D::mirrorY_3D() { return Mirror(1); }
Matrix3D Matrix3D::mirrorZ_3D() { return Mirror(2); }

// The 3x3 rotations about x and z turn the other way from the 4x4 ones.
static Matrix3D Rot3(int i, int j, float a, bool flip) {
  Matrix3D r(1);
  const float c = std::cos(a), s = std::sin(a);
  r.m[i][i] = c, r.m[j][j] = c;
  r.m[i][j] = flip ? -s : s;
  r.m[j][i] = flip ? s : -s;
  return r;
}
Matrix3D Matrix3D::rotateX_3D(float a) { return Rot3(1, 2, a, false); }
Matrix3D Matrix3D::rotateY_3D(float a) { return Rot3(0, 2, a, true); }
Matrix3D Matrix3D::rotateZ_3D(float a) { return Rot3(0, 1, a, false); }

Matrix3D Matrix3D::rotate(const Vector3D& axis, float a) {
  const Matrix full = Matrix::rotation(axis, a);
  Matrix3D r(0);
  // Swapping the indices transposes the rotation, which reverses its turn and so matches
  // rotateX_3D, rotateY_3D and rotateZ_3D for the unit axes.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = full.m[j][i];
  return r;
}

Vector3D operator*(const Matrix3D& a, const Vector3D& v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// ---- Matrix ----

Matrix::Matrix(float s) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? (r == 3 ? 1.0f : s) : 0.0f;
}

void Matrix::invert() {
  Matrix inv(1);
  for (int i = 0; i < 4; ++i) {
    // This is the diagonal after the earlier columns were cleared, not the input's. The copy is
    // needed because the division below changes m[i][i] itself; f is copied for the same reason.
    const float p = m[i][i];
    if (p == 0.0f) continue;  // no pivot search: a zero diagonal is left as it is
    if (p != 1.0f) {
      for (int c = 0; c < 4; ++c) m[i][c] /= p, inv.m[i][c] /= p;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == i || m[r][i] == 0.0f) continue;
      const float f = m[r][i];
      for (int c = 0; c < 4; ++c) m[r][c] -= f * m[i][c], inv.m[r][c] -= f * inv.m[i][c];
    }
  }
  *this = inv;
}

Matrix Matrix::scale(const Vector3D& v) { return Diagonal(v); }

Matrix Matrix::translate(const Vector3D& v) {
  Matrix r(1);
  r.m[0][3] = v.x, r.m[1][3] = v.y, r.m[2][3] = v.z;
  return r;
}

Matrix Matrix::mirrorX() { return Mirror(0); }
Matrix Matrix::mirrorY() { return Mirror(1); }
Matrix Matrix::mirrorZ() { return Mirror(2); }

static Matrix Rot4(int i, int j, float a) {
  Matrix r(1);
  const float c = std::cos(a), s = std::sin(a);
  // At a quarter turn, rotateX takes (0, 1, 0) to about (0, 0, 1), and rotateY takes (1, 0, 0)
  // there.
  r.m[i][i] = c, r.m[j][j] = c, r.m[i][j] = -s, r.m[j][i] = s;
  return r;
}
Matrix Matrix::rotateX(float a) { return Rot4(1, 2, a); }
Matrix Matrix::rotateY(float a) { return Rot4(0, 2, a); }
Matrix Matrix::rotateZ(float a) { return Rot4(0, 1, a); }

// The axis must have unit length, as it is not normalised here: at angle 0 the diagonal is 1 for
// any axis, but at other angles a longer one also stretches.
Matrix Matrix::rotation(const Vector3D& v, float a) {
  const float c = std::cos(a), s = std::sin(a), x = v.x, y = v.y, z = v.z;
  Matrix r(1);
  r.m[0][0] = x * x + (1 - x * x) * c;
  r.m[0][1] = x * y * (1 - c) - s * z;
  r.m[0][2] = x * z * (1 - c) + s * y;
  r.m[1][0] = x * y * (1 - c) + s * z;
  r.m[1][1] = y * y + (1 - y * y) * c;
  r.m[1][2] = y * z * (1 - c) - s * x;
  r.m[2][0] = x * z * (1 - c) - s * y;
  r.m[2][1] = y * z * (1 - c) + s * x;
  r.m[2][2] = z * z + (1 - z * z) * c;
  return r;
}

Vector3D operator*(const Matrix& a, const Vector3D& v) {
  float o[4];
  // The last column is added unscaled because the point's w is 1, which is how a translation takes
  // effect.
  for (int i = 0; i < 4; ++i) o[i] = a.m[i][0] * v.x + a.m[i][1] * v.y + a.m[i][2] * v.z + a.m[i][3];
  Vector3D r(o[0], o[1], o[2]);
  if (o[3] != 1.0f && o[3] != 0.0f) r /= o[3];  // a zero w would only produce infinities
  return r;
}
