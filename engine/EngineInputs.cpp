#include "engine/EngineInputs.h"

#include <cmath>

TFilterParams SanitizedEngineParams(const TFilterParams& stored) {
  TFilterParams p = stored;
  for (const ParamKey& k : kParamKeys) {
    if (k.kind == ParamKind::Float) {
      const double v = GetParamValue(p, k);
      // Values a little outside the dialog's reach keep their meaning (a
      // MinInterval of 0 grows nothing); absurd magnitudes would grow
      // infinite coordinates.
      const double bound = 10 * std::fmax(1.0, std::fmax(std::fabs(k.allowedMin), std::fabs(k.allowedMax)));
      if (!std::isfinite(v))
        SetParamValue(p, k, k.defaultValue);
      else if (std::fabs(v) > bound)
        SetParamValue(p, k, v < 0 ? -bound : bound);
    }
    if (IsGrowerCount(k)) {
      const int32_t v = GetParamInt(p, k);
      const int32_t lo = static_cast<int32_t>(k.allowedMin), hi = static_cast<int32_t>(k.allowedMax);
      SetParamInt(p, k, v < lo ? lo : v > hi ? hi : v);
    }
  }
  return p;
}
