#include "dialog/RangeRules.h"

bool CorrectUpperBound(float entered, float curMin, float allowedMin, float allowedMax, float* curMax) {
  float v = entered;
  bool corrected = true;
  if (v <= curMin) v = curMin + 1;
  else if (v > allowedMax) v = allowedMax;
  else if (v <= allowedMin) v = allowedMin + 1;
  else corrected = false;
  *curMax = v;
  return corrected;
}

bool CorrectLowerBound(float entered, float curMax, float allowedMin, float allowedMax, float* curMin) {
  float v = entered;
  bool corrected = true;
  if (v >= curMax) v = curMax - 1;
  else if (v < allowedMin) v = allowedMin;
  else if (v >= allowedMax) v = allowedMax - 1;
  else corrected = false;
  *curMin = v;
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
