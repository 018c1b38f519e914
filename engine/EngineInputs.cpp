#include "engine/EngineInputs.h"

#include <cmath>

TFilterParams SanitizedEngineParams(const TFilterParams& stored) {
  TFilterParams p = stored;
  for (const ParamKey& k : kParamKeys) {
    if (k.kind == ParamKind::Float) {
      const double v = GetParamValue(p, k);
      if (!std::isfinite(v)) {
        SetParamValue(p, k, k.defaultValue);
      } else if (k.allowedMin < k.allowedMax && (v < k.allowedMin || v > k.allowedMax)) {
        // No control can set such a value; a huge one would grow infinite coordinates.
        SetParamValue(p, k, v < k.allowedMin ? k.allowedMin : k.allowedMax);
      }
    }
    if (IsGrowerCount(k)) {
      const int32_t v = GetParamInt(p, k);
      const int32_t lo = static_cast<int32_t>(k.allowedMin), hi = static_cast<int32_t>(k.allowedMax);
      SetParamInt(p, k, v < lo ? lo : v > hi ? hi : v);
    }
  }
  return p;
}
