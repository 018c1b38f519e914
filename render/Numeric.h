// Range-checked float-to-integer conversions and NaN-safe clamps.
#ifndef TESSERLACE_RENDER_NUMERIC_H
#define TESSERLACE_RENDER_NUMERIC_H

#include <cmath>
#include <cstdint>

namespace tsl {

// Four floats or ints worked at once (the compilers' vector extension);
// each lane rounds as the single operation does.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));

// The lanes h, h + 1, h + 2, h + 3 of a grid's steps.
inline F4 LaneSteps(int h) { return F4{float(h), float(h + 1), float(h + 2), float(h + 3)}; }

// Far beyond any image, yet safe to add small offsets to without overflow.
constexpr int kIntFar = 1 << 30;

// trunc() as an int; NaN and values beyond +-kIntFar go to -kIntFar / +kIntFar,
// which lie outside every image.
inline int TruncI(double v) {
  if (!(v > -kIntFar)) return -kIntFar;
  if (v >= kIntFar) return kIntFar;
  return static_cast<int>(v);
}

// floor() and ceil() as ints, as TruncI(std::floor(v)) and TruncI(std::ceil(v))
// give them, without the library's rounding (slow where the processor has no
// rounding instruction).
inline int FloorI(double v) {
  if (!(v > -kIntFar)) return -kIntFar;
  if (v >= kIntFar) return kIntFar;
  const int t = static_cast<int>(v);  // toward zero
  return t - (static_cast<double>(t) > v);
}
inline int CeilI(double v) {
  if (!(v > -kIntFar)) return -kIntFar;
  if (v >= kIntFar) return kIntFar;
  const int t = static_cast<int>(v);
  return t + (static_cast<double>(t) < v);
}

// Clamp that maps NaN to lo.
inline float ClampF(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}
inline double ClampD(double v, double lo, double hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}

}  // namespace tsl

#endif
