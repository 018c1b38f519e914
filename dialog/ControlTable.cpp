/*
 * Finds the parameter row behind a slider's key, which must exist.
 */
#include "dialog/ControlTable.h"

const ParamKey& SliderKey(const SliderBinding& b) { return *FindParamKey(b.key); }

bool HasAllowedRange(const ParamKey& k) { return k.allowedMin != k.rangeMin || k.allowedMax != k.rangeMax; }
