#include "dialog/RangeRules.h"

#include <algorithm>

namespace {

// A bound one step past the other (or past an allowed end) can fall outside
// the allowed range when the bounds sit within a step of its end: it stops
// at that end instead.
float InsideAllowed(float v, float allowedMin, float allowedMax) {
  return allowedMin <= allowedMax ? std::min(std::max(v, allowedMin), allowedMax) : allowedMin;
}

}  // namespace

bool CorrectUpperBound(float entered, float curMin, float allowedMin, float allowedMax, float* curMax) {
  float v = entered;
  bool corrected = true;
  if (!(v > curMin)) v = curMin + 1;  // NaN too
  else if (v > allowedMax) v = allowedMax;
  else if (v <= allowedMin) v = allowedMin + 1;
  else corrected = false;
  *curMax = corrected ? InsideAllowed(v, allowedMin, allowedMax) : v;
  return corrected;
}

bool CorrectLowerBound(float entered, float curMax, float allowedMin, float allowedMax, float* curMin) {
  float v = entered;
  bool corrected = true;
  if (!(v < curMax)) v = curMax - 1;  // NaN too
  else if (v < allowedMin) v = allowedMin;
  else if (v >= allowedMax) v = allowedMax - 1;
  else corrected = false;
  *curMin = corrected ? InsideAllowed(v, allowedMin, allowedMax) : v;
  return corrected;
}

bool CorrectValue(float entered, float curMin, float curMax, float* value) {
  if (entered < curMin || entered > curMax) {
    *value = entered < curMin ? curMin : curMax;
    return true;
  }
  *value = entered;
  return false;
}
