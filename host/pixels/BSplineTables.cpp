/*
 * Precomputes spline weights so that evaluators can look them up by sample. Sampled tables hold
 * four rows of n, one per knot offset from -1 to 2; knot tables hold a single entry per offset.
 * fBSX2 and fBSX21 add a quadratic table and its difference table. A creator returns null on
 * failure, and a table is released with DeleteBsMass.
 */
#include "host/pixels/BSplineTables.h"

#include <cstddef>
#include <new>

#include "host/pixels/BSplineBasis.h"

namespace {

// Fills sample by sample, offsets 2, 1, 0, -1. A sample sits at s / n: at
// (s + 2) / n, as first written, the window slid past the knot at offset 2
// and a constant 255 came out as 177.
template <typename Weight>
float* Table(int32_t n, Weight weight) {
  if (n < 1 || n > kMaxBsSamples) return nullptr;
  float* t = new (std::nothrow) float[4 * static_cast<size_t>(n)];
  if (!t) return nullptr;
  for (int32_t s = 0; s < n; ++s) {
    const float x = static_cast<float>(s) / static_cast<float>(n);
    // Offset k lands in row k + 1: with n = 2, sample 1 of offset 1 is entry 5, where B2 stores
    // 0.75.
    for (int32_t k = 2; k >= -1; --k) t[static_cast<size_t>(k + 1) * n + s] = weight(k, x);
  }
  return t;
}

float* KnotTable(float a, float b, float c, float d) {
  float* t = new (std::nothrow) float[4];
  if (t) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
    t[3] = d;
  }
  return t;
}

}  // namespace

float* CreateBMass(int32_t n, float c) {
  return Table(n, [c](int32_t k, float x) { return B3(k, x, c); });
}
float* CreateBMassA(int32_t n) { return Table(n, Ai); }
float* CreateBMass2(int32_t n) { return Table(n, B2); }
float* CreateBMass2Var(int32_t n) {
  return Table(n, [](int32_t k, float x) {
    // x lies in [0, 1), so offset k falls in piece -k and each row is constant.
    const int p = interval(k, x);
    return p == -1 ? 1.0f : p == 0 ? -1.0f : 0.0f;
  });
}
float* CreateBMassAVar(int32_t n) {
  return Table(n, [](int32_t k, float x) {
    const int p = interval(k, x);
    return p == 0 ? 1.0f : (p == -1 || p == 1) ? -0.5f : 0.0f;
  });
}

// Offsets -1 to 2 see the knot at t = 1, 0, -1 and -2, so values run in descending t.
float* CreateBMassA1() { return KnotTable(1.0f / 6.0f, 1.0f / 6.0f, -1.0f / 3.0f, 0.0f); }
float* CreateBMass21() { return KnotTable(0.0f, 0.5f, 0.5f, 0.0f); }
float* CreateBMass2Var1() { return KnotTable(0.0f, -1.0f, 1.0f, 0.0f); }
float* CreateBMassAVar1() { return KnotTable(-0.5f, 1.0f, -0.5f, 0.0f); }

void DeleteBsMass(float* table) { delete[] table; }

float fBSX21(int32_t i, int32_t j, const float* p, const float* q) { return p[i + j] + q[i + j]; }

float fBSX2(int32_t i, int32_t s, int32_t n, const float* p, const float* q, float c) {
  // i is the row, the offset plus 1; widening comes before the multiplication so the product
  // cannot overflow 32 bits.
  const ptrdiff_t e = static_cast<ptrdiff_t>(i) * n + s;
  return p[e] + c * q[e];
}
