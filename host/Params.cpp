/*
 * Reads, writes and resets the fields of the parameter record through the rows of kParamKeys,
 * using a row's offset, width and kind instead of field names. Values from outside enter by
 * StoreExternalValue, which refuses or limits them and passes them to SetParamValue; that narrows
 * floats itself and sends the rest through ClampToInt32 to SetParamInt. The reset functions run
 * the defaults through the same writer, then set some fields that have no row. They work on the
 * globals gParams and gData, which must point at their blocks beforehand.
 */
#include "host/Params.h"

#include <cmath>
#include <cstring>

#include "host/Globals.h"

// The size check alone would miss two fields that trade places, so these pin offsets along the
// whole record. The pointer slots at 40, 128 and 136 hold on 32-bit builds too, thanks to their
// padding.
static_assert(offsetof(TFilterParams, EmitterType) == 28);
static_assert(offsetof(TFilterParams, BackgroundColor) == 32);
static_assert(offsetof(TFilterParams, PatternImage) == 40);
static_assert(offsetof(TFilterParams, Reserved48) == 48);
static_assert(offsetof(TFilterParams, RenderMode) == 49);
static_assert(offsetof(TFilterParams, GrowDirect) == 52);
static_assert(offsetof(TFilterParams, RandomSeed) == 56);
static_assert(offsetof(TFilterParams, MinInterval) == 60);
static_assert(offsetof(TFilterParams, MaxIterations) == 64);
static_assert(offsetof(TFilterParams, Scale) == 108);
static_assert(offsetof(TFilterParams, RebuildGeometry) == 112);
static_assert(offsetof(TFilterParams, MeshTriangleCount) == 116);
static_assert(offsetof(TFilterParams, MeshPointCount) == 120);
static_assert(offsetof(TFilterParams, MeshTriangles) == 128);
static_assert(offsetof(TFilterParams, MeshPoints) == 136);
static_assert(offsetof(TFilterParams, Diffuse) == 144);
static_assert(offsetof(TFilterParams, Specular) == 152);
static_assert(offsetof(TFilterParams, Shininess) == 160);
static_assert(offsetof(TFilterParams, Aberration) == 188);
static_assert(offsetof(TFilterParams, LightColor) == 192);
static_assert(offsetof(TFilterParams, LightAlpha) == 200);
static_assert(offsetof(TFilterParams, LightStrength) == 208);
static_assert(offsetof(TFilterParams, UseBackLight) == 212);
static_assert(offsetof(TFilterParams, EffectKind) == 215);
static_assert(offsetof(TFilterParams, Turn) == 216);
static_assert(offsetof(TFilterParams, MaxTriangles1) == 224);
static_assert(offsetof(TFilterParams, CenterX) == 228);
static_assert(offsetof(TFilterParams, RotateX) == 236);
static_assert(offsetof(TFilterParams, Beta) == 244);
static_assert(offsetof(TFilterParams, Reserved248) == 248);
static_assert(offsetof(TFilterParams, Reserved254) == 254);
static_assert(offsetof(TFilterData, ShowDialog) == 16);

const ParamKey* FindParamKey(uint32_t key) {
  for (const ParamKey& k : kParamKeys)
    if (k.key == key) return &k;
  return nullptr;
}

static uint8_t* FieldAt(TFilterParams& p, const ParamKey& k) { return reinterpret_cast<uint8_t*>(&p) + k.offset; }
static const uint8_t* FieldAt(const TFilterParams& p, const ParamKey& k) {
  return reinterpret_cast<const uint8_t*>(&p) + k.offset;
}

int32_t GetParamInt(const TFilterParams& p, const ParamKey& k) {
  const uint8_t* f = FieldAt(p, k);
  switch (k.kind) {
    case ParamKind::Flag:
      return *f;
    case ParamKind::Float: {
      float v;
      std::memcpy(&v, f, 4);
      // Truncates toward zero, 12.5 to 12. The bound is the largest float below 2^31, so the cast
      // cannot overflow; NaN, infinity and anything that large read as 0.
      return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? static_cast<int32_t>(v) : 0;
    }
    case ParamKind::Integer:
    default: {
      if (k.width == 1) return *f;
      // The colour slots are 64 bits wide but persisted through their low 32
      // bits, which lie first in memory only on a little-endian processor.
      if (k.width == 8) {
        int64_t wide;
        std::memcpy(&wide, f, 8);
        return static_cast<int32_t>(static_cast<uint32_t>(wide));
      }
      int32_t v;
      std::memcpy(&v, f, 4);
      return v;
    }
  }
}

void SetParamInt(TFilterParams& p, const ParamKey& k, int32_t value) {
  uint8_t* f = FieldAt(p, k);
  switch (k.kind) {
    // Keeps the low byte, so 256 becomes 0; StoreExternalValue limits its values before they get
    // here.
    case ParamKind::Flag:
      *f = static_cast<uint8_t>(value);
      break;
    case ParamKind::Float: {
      float v = static_cast<float>(value);
      std::memcpy(f, &v, 4);
      break;
    }
    case ParamKind::Integer:
      if (k.width == 1) {
        *f = static_cast<uint8_t>(value);
      } else if (k.width == 8) {
        int64_t wide = value;  // sign-extended into the slot
        std::memcpy(f, &wide, 8);
      } else {
        std::memcpy(f, &value, 4);
      }
      break;
  }
}

double GetParamValue(const TFilterParams& p, const ParamKey& k) {
  if (k.kind == ParamKind::Float) {
    float v;
    std::memcpy(&v, FieldAt(p, k), 4);
    return v;
  }
  return GetParamInt(p, k);
}

// Saturating double -> int32: outside input must never reach an undefined conversion.
static int32_t ClampToInt32(double v) {
  // NaN is unequal to itself and is caught first; it would otherwise pass both range tests and
  // reach the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

void SetParamValue(TFilterParams& p, const ParamKey& k, double value) {
  if (k.kind == ParamKind::Float) {
    float v;
    // NaN is kept as NaN. Other values are cut to just inside the float range, infinity included,
    // since converting a double beyond it is undefined.
    if (!(value == value)) v = static_cast<float>(value);
    else if (value > 3.4e38) v = 3.4e38f;
    else if (value < -3.4e38) v = -3.4e38f;
    else v = static_cast<float>(value);
    std::memcpy(FieldAt(p, k), &v, 4);
    return;
  }
  SetParamInt(p, k, ClampToInt32(value));
}

bool IsGrowerCount(const ParamKey& k) {
  return k.key == PLUGIN_FOURCC('M', 'x', 'I', 't') || k.key == PLUGIN_FOURCC('M', 'x', 'T', 'r') ||
         k.key == PLUGIN_FOURCC('M', 'x', 'T', '1');
}

bool StoreExternalValue(TFilterParams& p, const ParamKey& k, double value) {
  if (!std::isfinite(value)) return false;
  // 50 for MxIt becomes 10. Settings other than the three counts may be stored outside their
  // allowed range.
  if (IsGrowerCount(k)) value = std::fmin(std::fmax(value, k.allowedMin), k.allowedMax);
  // Also covers EmTp, an Integer row one byte wide: 300 is stored as 255, not 44.
  if (k.kind == ParamKind::Flag || k.width == 1) value = std::fmin(std::fmax(value, 0.0), 255.0);
  SetParamValue(p, k, value);
  return true;
}

void ResetParametersInner() {
  TFilterParams& p = *gParams;
  for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
  p.RebuildGeometry = 1;
  // Drops only the mirror; the image's storage belongs to the process and is not freed here.
  p.PatternImage = nullptr;
  p.Reserved48 = 1;
  p.Reserved248 = 0;
}

void ResetParameters() {
  gData->ShowDialog = 1;
  ResetParametersInner();
}

void InitParameters() {
  // Seven int32 values fill the 28 bytes up to EmitterType. ResetParameters leaves them as they
  // are.
  static const int32_t kLeading[7] = {100, 100, 828, 602, 400, 300, 0};
  std::memcpy(gParams->Reserved0, kLeading, sizeof kLeading);
  gData->ShowDialog = 1;
  ResetParametersInner();
}

void InitData() { gData->ShowDialog = 1; }
