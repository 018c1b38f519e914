/*
 * Evaluates the basis piece by piece: interval picks the unit piece that holds x, and the caller
 * then applies that piece's polynomial in t, or a constant for the knot forms. Bi adds B2 and c *
 * Ai, while B3 has the same sum written out per piece. Nothing is stored between calls.
 */
#include "host/pixels/BSplineBasis.h"

namespace {

// One value for each of the pieces -1, 0 and 1; 0 elsewhere.
struct KnotPieces {
  float minus1, zero, plus1;
};

float Pick(const KnotPieces& k, int32_t a, float x) {
  switch (interval(a, x)) {
    case -1: return k.minus1;
    case 0: return k.zero;
    case 1: return k.plus1;
    default: return 0.0f;
  }
}

// These entries are the polynomials, or their derivatives, at t = -1, 0 and 1: Ai at t = -1 gives
// (3 - 6 + 1) / 6 = -1/3. Piece -2 needs no entry because value and slope both start at 0 there.
constexpr KnotPieces kAi1{-1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 6.0f};
constexpr KnotPieces kB21{0.5f, 0.5f, 0.0f};
constexpr KnotPieces kBi1{1.0f / 6.0f, 2.0f / 3.0f, 1.0f / 6.0f};
constexpr KnotPieces kAiVar{-0.5f, 1.0f, -0.5f};
constexpr KnotPieces kB2Var{1.0f, -1.0f, 0.0f};
constexpr KnotPieces kBiVar1{0.5f, 0.0f, -0.5f};

}  // namespace

int interval(int32_t a, float x) {
  for (int p = -2; p < 2; ++p) {
    // 64-bit, so the knots next to the ends of the int range do not overflow
    const float lo = static_cast<float>(int64_t{a} + p), hi = static_cast<float>(int64_t{a} + p + 1);
    // Half-open, so a knot belongs to the piece on its right: for a = 5, x = 4.25 gives -1 and x =
    // 5 gives 0.
    if (lo <= x && x < hi) return p;
  }
  return -3;
}

float Ai(int32_t a, float x) {
  const float t = x - static_cast<float>(a);
  switch (interval(a, x)) {
    case -2: {
      const float u = t + 2.0f;
      return u * u * (u - 3.0f) / 6.0f;
    }
    case -1: return (-3.0f * t * t * t + 6.0f * t + 1.0f) / 6.0f;
    case 0: return (3.0f * t * t * t - 9.0f * t * t + 6.0f * t + 1.0f) / 6.0f;
    case 1: {
      const float v = 2.0f - t;
      return v * v * v / 6.0f;
    }
    default: return 0.0f;
  }
}

float B2(int32_t a, float x) {
  const float t = x - static_cast<float>(a);
  switch (interval(a, x)) {
    case -2: return (t + 2.0f) * (t + 2.0f) / 2.0f;
    // For a = 5 and x = 4.25, t is -0.75 and this gives (-3.375 + 4.5 + 3) / 6 = 0.6875.
    case -1: return (-6.0f * t * t - 6.0f * t + 3.0f) / 6.0f;
    case 0: return (3.0f * t * t - 6.0f * t + 3.0f) / 6.0f;
    default: return 0.0f;
  }
}

float Bi(int32_t a, float x, float c) { return B2(a, x) + c * Ai(a, x); }

float B3(int32_t a, float x, float c) {
  const float t = x - static_cast<float>(a);
  switch (interval(a, x)) {
    case -2: {
      const float u = t + 2.0f;
      return u * u * (3.0f + c * (u - 3.0f)) / 6.0f;
    }
    case -1: return (-6.0f * t * t - 6.0f * t + 3.0f + c * (-3.0f * t * t * t + 6.0f * t + 1.0f)) / 6.0f;
    case 0: return (3.0f * t * t - 6.0f * t + 3.0f + c * (3.0f * t * t * t - 9.0f * t * t + 6.0f * t + 1.0f)) / 6.0f;
    // B2 has already ended here, so only the cubic part is left and c = 0 gives 0.
    case 1: {
      const float v = 2.0f - t;
      return c * v * v * v / 6.0f;
    }
    default: return 0.0f;
  }
}

float Ai1(int32_t a, float x) { return Pick(kAi1, a, x); }
float B21(int32_t a, float x) { return Pick(kB21, a, x); }
float Bi1(int32_t a, float x) { return Pick(kBi1, a, x); }
float AiVar(int32_t a, float x) { return Pick(kAiVar, a, x); }
float B2Var(int32_t a, float x) { return Pick(kB2Var, a, x); }
float BiVar1(int32_t a, float x) { return Pick(kBiVar1, a, x); }
