// Small value classes: a 3-vector, a 3x3 and a 4x4 row-major matrix.
#ifndef TESSERLACE_RENDER_MATHS_H
#define TESSERLACE_RENDER_MATHS_H

struct Vector3D {
  float x = 0, y = 0, z = 0;
  Vector3D() = default;
  Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  Vector3D& operator/=(float s) {
    x /= s, y /= s, z /= s;
    return *this;
  }
};

// What the 3x3 and the 4x4 matrix share: N x N floats, element m[r][c];
// element-wise sums and scaling, the product (left operand first) and the
// transpose. M is the matrix class itself.
template <class M, int N>
class SquareMatrix {
 public:
  float m[N][N];

  M& operator+=(const M& o);
  M& operator-=(const M& o);
  M& operator*=(float s);
  M& operator*=(const M& o);
  void transpose();

 protected:
  // The identity with -1 at [axis][axis].
  static M Mirror(int axis);
  // The identity with v.x, v.y, v.z on the first three diagonal places.
  static M Diagonal(const Vector3D& v);
};

template <class M, int N>
M operator+(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b);
template <class M, int N>
M operator-(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b);
template <class M, int N>
M operator*(float s, const SquareMatrix<M, N>& a);
template <class M, int N>
M operator*(const SquareMatrix<M, N>& a, float s);
template <class M, int N>
M operator*(const SquareMatrix<M, N>& a, const SquareMatrix<M, N>& b);

// 3x3.
class Matrix3D : public SquareMatrix<Matrix3D, 3> {
 public:
  explicit Matrix3D(float s = 0);
  Matrix3D& operator=(float s);
  Matrix3D& operator/=(float s);

  float det() const;
  bool invert();  // false (and unchanged) when singular

  static Matrix3D scale_3D(const Vector3D& v);
  static Matrix3D mirrorX_3D(), mirrorY_3D(), mirrorZ_3D();
  static Matrix3D rotateX_3D(float a), rotateY_3D(float a), rotateZ_3D(float a);
  static Matrix3D rotate(const Vector3D& axis, float a);
};

Vector3D operator*(const Matrix3D& a, const Vector3D& v);

// 4x4; vectors are columns, points get w = 1.
class Matrix : public SquareMatrix<Matrix, 4> {
 public:
  explicit Matrix(float s = 1);  // diagonal s, s, s, 1
  // Gauss-Jordan without pivot search; a zero diagonal element is skipped.
  void invert();

  static Matrix scale(const Vector3D& v);
  static Matrix translate(const Vector3D& v);
  static Matrix mirrorX(), mirrorY(), mirrorZ();
  static Matrix rotateX(float a), rotateY(float a), rotateZ(float a);
  static Matrix rotation(const Vector3D& axis, float a);
};

Vector3D operator*(const Matrix& a, const Vector3D& v);

extern template class SquareMatrix<Matrix3D, 3>;
extern template class SquareMatrix<Matrix, 4>;

#endif
