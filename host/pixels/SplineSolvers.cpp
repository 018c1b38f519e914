#include "host/pixels/SplineSolvers.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "host/pixels/BSplineBasis.h"

namespace {

// Solves one line of n unknowns, x[0] and x[n - 1] held at 0. rhs(k) and
// factor(k) give knot k's right-hand side and blend factor; the solution is
// written through put(k, value) for k = n - 2 down to 0.
template <typename Rhs, typename Factor, typename Put>
void Sweep(int32_t n, std::vector<float>& alpha, std::vector<float>& beta, Rhs rhs, Factor factor, Put put) {
  alpha[0] = beta[0] = 0.0f;
  for (int32_t k = 1; k <= n - 2; ++k) {
    const float c = factor(k);
    const float x = static_cast<float>(k);
    const float lower = B3(k - 1, x, c), diag = B3(k, x, c), upper = B3(k + 1, x, c);
    float den = lower * alpha[k - 1] + diag;
    // Factors in 0..1 keep every pivot positive; others are the caller's, but
    // a zero pivot must not divide (taken as 1, as the engine's spline does).
    if (den == 0.0f) den = 1.0f;
    alpha[k] = -upper / den;
    beta[k] = (rhs(k) - lower * beta[k - 1]) / den;
  }
  float next = beta[n - 2];
  put(n - 2, next);
  for (int32_t k = n - 3; k >= 0; --k) {
    next = alpha[k] * next + beta[k];
    put(k, next);
  }
}

template <typename Data, typename FactorX, typename FactorY>
bool Solve(int32_t W, int32_t H, float* out, Data data, FactorX cx, FactorY cy) {
  if (W < 3 || H < 3) return true;
  const size_t w = static_cast<size_t>(W), h = static_cast<size_t>(H);
  std::vector<float> alpha, beta, rows;
  try {
    alpha.resize(std::max(w, h));
    beta.resize(std::max(w, h));
    rows.resize(w * h);
  } catch (const std::exception&) {  // bad_alloc, or a size beyond the vector's reach
    return false;
  }
  auto at = [w](int32_t x, int32_t y) { return static_cast<size_t>(y) * w + static_cast<size_t>(x); };
  for (int32_t i = 1; i <= H - 2; ++i)
    Sweep(
        W, alpha, beta, [&](int32_t k) { return data(at(k, i)); }, [&](int32_t k) { return cx(at(k, i)); },
        [&](int32_t k, float v) { rows[at(k, i)] = v; });
  for (int32_t k = 1; k <= W - 2; ++k)
    Sweep(
        H, alpha, beta, [&](int32_t m) { return rows[at(k, m)]; }, [&](int32_t m) { return cy(at(k, m)); },
        [&](int32_t m, float v) { out[at(k, m)] = v; });
  return true;
}

}  // namespace

bool __PROGONKA(int32_t W, int32_t H, float* out, const uint8_t* data, float c, int32_t flag) {
  if (!out || !data) return false;
  if (flag != 0) {
    const size_t n = W > 0 && H > 0 ? static_cast<size_t>(W) * static_cast<size_t>(H) : 0;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(data[i]);
    return true;
  }
  auto factor = [c](size_t) { return c; };
  return Solve(W, H, out, [data](size_t e) { return static_cast<float>(data[e]); }, factor, factor);
}

bool PROGONKA1(int32_t W, int32_t H, float* out, const float* data) {
  if (!out || !data) return false;
  auto one = [](size_t) { return 1.0f; };
  return Solve(W, H, out, [data](size_t e) { return data[e]; }, one, one);
}

bool PROGONKA(int32_t W, int32_t H, float* out, const float* data, const float* cx, const float* cy) {
  if (!out || !data || !cx || !cy) return false;
  return Solve(
      W, H, out, [data](size_t e) { return data[e]; }, [cx](size_t e) { return cx[e]; },
      [cy](size_t e) { return cy[e]; });
}
