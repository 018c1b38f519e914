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

// 3x3, element m[r][c].
class Matrix3D {
 public:
  float m[3][3];

  explicit Matrix3D(float s = 0);
  Matrix3D& operator=(float s);
  Matrix3D& operator+=(const Matrix3D& o);
  Matrix3D& operator-=(const Matrix3D& o);
  Matrix3D& operator*=(float s);
  Matrix3D& operator/=(float s);
  Matrix3D& operator*=(const Matrix3D& o);

  float det() const;
  bool invert();  // false (and unchanged) when singular
  void transpose();

  static Matrix3D scale_3D(const Vector3D& v);
  static Matrix3D mirrorX_3D();
  static Matrix3D mirrorY_3D();
  static Matrix3D mirrorZ_3D();
  static Matrix3D rotateX_3D(float a);
  static Matrix3D rotateY_3D(float a);
  static Matrix3D rotateZ_3D(float a);
  static Matrix3D rotate(const Vector3D& axis, float a);
};

Matrix3D operator+(const Matrix3D& a, const Matrix3D& b);
Matrix3D operator-(const Matrix3D& a, const Matrix3D& b);
Matrix3D operator*(float s, const Matrix3D& a);
Matrix3D operator*(const Matrix3D& a, float s);
Matrix3D operator*(const Matrix3D& a, const Matrix3D& b);
Vector3D operator*(const Matrix3D& a, const Vector3D& v);

// 4x4, element m[r][c]; vectors are columns, points get w = 1.
class Matrix {
 public:
  float m[4][4];

  explicit Matrix(float s = 1);  // diagonal s, s, s, 1
  void transpose();
  Matrix& operator+=(const Matrix& o);
  Matrix& operator-=(const Matrix& o);
  Matrix& operator*=(float s);
  Matrix& operator*=(const Matrix& o);
  // Gauss-Jordan without pivot search; a zero diagonal element is skipped.
  void invert();

  static Matrix scale(const Vector3D& v);
  static Matrix translate(const Vector3D& v);
  static Matrix mirrorX();
  static Matrix mirrorY();
  static Matrix mirrorZ();
  static Matrix rotateX(float a);
  static Matrix rotateY(float a);
  static Matrix rotateZ(float a);
  static Matrix rotation(const Vector3D& axis, float a);
};

Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
Matrix operator*(float s, const Matrix& a);
Matrix operator*(const Matrix& a, float s);
Matrix operator*(const Matrix& a, const Matrix& b);
Vector3D operator*(const Matrix& a, const Vector3D& v);

#endif
