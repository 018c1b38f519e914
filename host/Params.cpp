#include "host/Params.h"

#include <cmath>
#include <cstring>

#include "host/Globals.h"

#define OFF(f) static_cast<uint16_t>(offsetof(TFilterParams, f)), static_cast<uint8_t>(sizeof(TFilterParams::f))
#define KEY(s) PLUGIN_FOURCC(s[0], s[1], s[2], s[3]), s

using K = ParamKind;

// Key order is the persisted order. Labels keep the historic spellings: they
// are part of the preset file format.
const ParamKey kParamKeys[kParamKeyCount] = {
    {KEY("BkCl"), K::Integer, OFF(BackgroundColor), "Background Color", 0, 0, 0, 16777215, 0, 16777215},
    {KEY("EmTp"), K::Integer, OFF(EmitterType), "Emitter Type", 2, 2, 0, 3, 0, 3},
    {KEY("CtnX"), K::Float, OFF(CenterX), "Center X", 0, 0, -100, 100, -100, 100},
    {KEY("CtnY"), K::Float, OFF(CenterY), "Center Y", 0, 0, -100, 100, -100, 100},
    {KEY("RndM"), K::Flag, OFF(RenderMode), "RenderMode", 5, 5, 1, 7, 1, 7},
    {KEY("MskK"), K::Flag, OFF(MaskKind), "MaskKind", 5, 5, 1, 6, 1, 6},
    {KEY("PtrK"), K::Flag, OFF(PatternKind), "PatternKind", 3, 3, 1, 4, 1, 4},
    {KEY("GrwD"), K::Flag, OFF(GrowDirect), "GrowDirect", 1, 1, 1, 8, 1, 8},
    {KEY("RndS"), K::Integer, OFF(RandomSeed), "RandomSeed", 0, 0, 0, 100, 0, 300},
    {KEY("MnIn"), K::Float, OFF(MinInterval), "MinInterval", 25, 25, 1, 100, 1, 300},
    {KEY("MxIt"), K::Integer, OFF(MaxIterations), "MaxIterations", 3, 3, 2, 6, 2, 10},
    {KEY("MxTr"), K::Integer, OFF(MaxTriangles), "MaxTriangles", 3, 3, 1, 15, 1, 30},
    {KEY("Wdth"), K::Float, OFF(Width), "Width", 80, 80, 1, 150, 1, 300},
    {KEY("Lngh"), K::Float, OFF(Length), "Lenght", 12, 12, 0, 35, 0, 70},
    {KEY("Comp"), K::Float, OFF(Completeness), "Completance", 100, 100, 0, 100, 0, 100},
    {KEY("CmDs"), K::Float, OFF(CompletenessDist), "CompletanceDist", 100, 100, 0, 100, 0, 100},
    {KEY("Dspr"), K::Float, OFF(Dispers), "Dispers", 12.5, 12.5, 0, 100, 0, 200},
    {KEY("LsID"), K::Float, OFF(LoseInitDir), "LoseInitDir", 15, 15, 0, 100, 0, 200},
    {KEY("PLen"), K::Float, OFF(PLength), "PLenght", 10, 12, -100, 100, -200, 200},
    {KEY("PWid"), K::Float, OFF(PWidth), "PWidth", 10, 10, -100, 100, -200, 200},
    {KEY("InDp"), K::Float, OFF(IntervDepend), "IntervDepend", 0, 0, -100, 100, -200, 200},
    {KEY("Scle"), K::Float, OFF(Scale), "Scale", 100, 100, 10, 150, 5, 200},
    {KEY("Diff"), K::Integer, OFF(Diffuse), "Diffuse", 0xC0C0C0, 0xC0C0C0, 0, 16777215, 0, 16777215},
    {KEY("Spec"), K::Integer, OFF(Specular), "Speculare", 0xFFFFFF, 0xFFFFFF, 0, 16777215, 0, 16777215},
    {KEY("Shin"), K::Float, OFF(Shininess), "Shininess", 15, 15, 0, 150, 0, 300},
    {KEY("ShSt"), K::Float, OFF(ShineStrength), "Shinstrength", 100, 100, 0, 500, 0, 999},
    {KEY("SlIl"), K::Float, OFF(SelfIllumination), "SelfIllumination", 10, 10, 0, 150, 0, 300},
    {KEY("Trns"), K::Float, OFF(Transparency), "Transparancy", 0, 0, 0, 100, 0, 100},
    {KEY("BmpP"), K::Float, OFF(BumpPercent), "BumpPercent", 20, 20, -200, 200, -300, 300},
    {KEY("Rfrc"), K::Float, OFF(Refraction), "Refraction", -50, -50, -100, 100, -200, 200},
    {KEY("Keff"), K::Float, OFF(OpticCoefficient), "Koefficient", 75, 75, -100, 100, -200, 200},
    {KEY("Abbr"), K::Float, OFF(Aberration), "Aberration", 20, 20, 0, 100, 0, 200},
    {KEY("LgCl"), K::Integer, OFF(LightColor), "LightColor", 0xFFFFFF, 0xFFFFFF, 0, 16777215, 0, 16777215},
    {KEY("LgAl"), K::Float, OFF(LightAlpha), "LightAlpha", 0, 0, -360, 360, -360, 360},
    {KEY("LgBt"), K::Float, OFF(LightBeta), "LightBeta", 45, 45, 0, 90, 0, 90},
    {KEY("LgMt"), K::Float, OFF(LightStrength), "LightMultiplay", 100, 100, 0, 150, 0, 300},
    {KEY("UsBk"), K::Flag, OFF(UseBackLight), "UseBackLight", 1, 1, 0, 1, 0, 1},
    {KEY("AlpC"), K::Flag, OFF(AlphaCut), "AlphaCut", 0, 0, 0, 1, 0, 1},
    {KEY("UsGl"), K::Flag, OFF(UseGlass), "UseGlass", 1, 1, 0, 1, 0, 1},
    {KEY("EfKn"), K::Flag, OFF(EffectKind), "EffectKind", 2, 2, 1, 3, 1, 3},
    {KEY("Turn"), K::Float, OFF(Turn), "Turn", 270, 270, -360, 360, -360, 360},
    {KEY("Trn1"), K::Float, OFF(Turn1), "Turn1", 180, 180, -360, 360, -360, 360},
    {KEY("MxT1"), K::Integer, OFF(MaxTriangles1), "MaxTriangles1", 15, 15, 10, 40, 10, 40},
    {KEY("RttX"), K::Float, OFF(RotateX), "RotateX", 0, 0, -360, 360, -360, 360},
    {KEY("Alph"), K::Float, OFF(Alpha), "Alpha", 0, 0, -360, 360, -360, 360},
    {KEY("Beta"), K::Float, OFF(Beta), "Beta", 45, 45, 0, 90, 0, 90},
};

#undef OFF
#undef KEY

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
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

void SetParamValue(TFilterParams& p, const ParamKey& k, double value) {
  if (k.kind == ParamKind::Float) {
    float v;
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
  if (IsGrowerCount(k)) value = std::fmin(std::fmax(value, k.allowedMin), k.allowedMax);
  if (k.kind == ParamKind::Flag || k.width == 1) value = std::fmin(std::fmax(value, 0.0), 255.0);
  SetParamValue(p, k, value);
  return true;
}

void ResetParametersInner() {
  TFilterParams& p = *gParams;
  for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
  p.RebuildGeometry = 1;
  p.PatternImage = nullptr;
  p.Reserved48 = 1;
  p.Reserved248 = 0;
}

void ResetParameters() {
  gData->ShowDialog = 1;
  ResetParametersInner();
}

void InitParameters() {
  static const int32_t kLeading[7] = {100, 100, 828, 602, 400, 300, 0};
  std::memcpy(gParams->Reserved0, kLeading, sizeof kLeading);
  gData->ShowDialog = 1;
  ResetParametersInner();
}

void InitData() { gData->ShowDialog = 1; }
