#include "engine/BSpline.h"

BSpline::~BSpline() = default;

void BSpline::Construct(int32_t n, const float* knots, const float* values) {
  count_ = n;
  knots_ = knots;
  values_ = values;
}

float BSpline::Basis(int degree, int32_t i, float x) const {
  // Basis i of degree d spans t[i] .. t[i + d + 1]; only t[0] .. t[n + 1] exist,
  // so a function reaching past them is taken as absent rather than read.
  if (!knots_ || i < 0 || i >= count_ || int64_t(i) + degree + 1 > int64_t(count_) + 1) return 0.0f;
  const float* t = knots_;
  if (degree == 0) return (t[i] <= x && x < t[i + 1]) ? 1.0f : 0.0f;
  // A term with a zero lower basis adds nothing; skipping it also keeps an
  // unread knot gap from being divided by.
  float sum = 0.0f;
  const float left = Basis(degree - 1, i, x);
  if (left != 0.0f) sum += (x - t[i]) * left / (t[i + degree] - t[i]);
  const float right = Basis(degree - 1, i + 1, x);
  if (right != 0.0f) sum += (t[i + degree + 1] - x) * right / (t[i + degree + 1] - t[i + 1]);
  return sum;
}

float BSpline::B0(int32_t i, float x) const { return Basis(0, i, x); }
float BSpline::B1(int32_t i, float x) const { return Basis(1, i, x); }
float BSpline::B2(int32_t i, float x) const { return Basis(2, i, x); }
float BSpline::B3(int32_t i, float x) const { return Basis(3, i, x); }

float BSpline::Spline(int32_t a, float x) const {
  if (coefficients_.size() != size_t(count_ > 0 ? count_ : 0) || a < 1 || a > count_ - 3) return 0.0f;
  float sum = 0.0f;
  for (int32_t k = a + 2; k >= a - 1; --k) sum += coefficients_[size_t(k)] * B3(k - 2, x);
  return sum;
}

void BSpline::CalcBi() {
  coefficients_.assign(size_t(count_ > 0 ? count_ : 0), 0.0f);
  for (size_t i = 0; i < coefficients_.size() && values_; ++i) coefficients_[i] = values_[i];
}

void BSpline::Progonka() {
  const size_t n = size_t(count_ > 0 ? count_ : 0);
  // Value-initialised: the entries the sweep never writes read as 0, which
  // is what the equations assume for coefficients 1 and n - 2.
  coefficients_.assign(n, 0.0f);
  if (count_ < 3 || !knots_ || !values_) return;
  std::vector<float> alpha(n, 0.0f), beta(n, 0.0f);
  for (int32_t i = 2; i <= count_ - 3; ++i) {
    const float x = knots_[i];
    const float lower = B3(i - 3, x), diag = B3(i - 2, x), upper = B3(i - 1, x);
    float den = lower * alpha[size_t(i - 1)] + diag;
    if (den == 0.0f) den = 1.0f;
    alpha[size_t(i)] = -upper / den;
    beta[size_t(i)] = (values_[i] - lower * beta[size_t(i - 1)]) / den;
  }
  coefficients_[n - 2] = beta[n - 2];
  coefficients_[n - 3] = beta[n - 3];
  for (int32_t i = count_ - 4; i >= 2; --i)
    coefficients_[size_t(i)] = alpha[size_t(i)] * coefficients_[size_t(i + 1)] + beta[size_t(i)];
}
