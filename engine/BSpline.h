// A one-dimensional cubic B-spline over an increasing knot vector: the
// Cox-de Boor basis, the curve from its coefficients, and coefficients that
// either copy the values (a smoothing curve) or make the curve pass through
// them at the knots (a tridiagonal sweep).
#ifndef TESSERLACE_ENGINE_BSPLINE_H
#define TESSERLACE_ENGINE_BSPLINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

class BSpline {
 public:
  BSpline() = default;
  ~BSpline();
  BSpline(const BSpline&) = delete;
  BSpline& operator=(const BSpline&) = delete;

  // knots holds at least n + 2 increasing values and values n values; both
  // stay the caller's and must outlive the use. Coefficients are kept.
  void Construct(int32_t n, const float* knots, const float* values);

  // Basis function i of degree 0 .. 3 at x. 0 for i outside 0 .. n - 1 and
  // for a function whose support would need knots past t[n + 1].
  float B0(int32_t i, float x) const;
  float B1(int32_t i, float x) const;
  float B2(int32_t i, float x) const;
  float B3(int32_t i, float x) const;

  // The curve at x in the knot interval [t[a], t[a + 1]), 1 <= a <= n - 3.
  // 0 without coefficients or with a outside that range.
  float Spline(int32_t a, float x) const;

  // Coefficients = a copy of the values.
  void CalcBi();
  // Coefficients solving the interpolation at the knots t[2] .. t[n - 3];
  // the entries the sweep does not reach are 0.
  void Progonka();

  // Null until CalcBi or Progonka ran.
  const float* Coefficients() const { return coefficients_.empty() ? nullptr : coefficients_.data(); }
  int32_t Count() const { return count_; }

 private:
  float Basis(int degree, int32_t i, float x) const;

  int32_t count_ = 0;
  const float* knots_ = nullptr;
  const float* values_ = nullptr;
  std::vector<float> coefficients_;
};

#endif
