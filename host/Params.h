// The filter's parameter record (the host's parameter handle) and data block
// (the host's data handle). Both keep a fixed layout: the host stores them
// between calls and older recordings depend on it.
#ifndef TESSERLACE_HOST_PARAMS_H
#define TESSERLACE_HOST_PARAMS_H

#include <cstddef>
#include <cstdint>

#include "platform/pluginapi/PluginAPI.h"

struct __Point3ds;
struct __Triangle3ds;

// Pointers keep 8-byte slots on a 32-bit build, so the record's layout (and
// every offset the key table names) is the same on both builds.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define TESSERLACE_POINTER_PAD(name) uint8_t name[4];
#else
#define TESSERLACE_POINTER_PAD(name)
#endif

struct TFilterParams {
  int32_t Reserved0[7];          // 0: window frame of old builds; only written by InitParameters
  uint8_t EmitterType;           // 28
  uint8_t pad29[3];
  uint32_t BackgroundColor;      // 32: 0x00BBGGRR
  uint8_t pad36[4];
  uint8_t* PatternImage;         // 40: mirror of process-owned storage, never freed through here
  TESSERLACE_POINTER_PAD(padPatternImage)
  uint8_t Reserved48;            // 48
  uint8_t RenderMode;            // 49
  uint8_t MaskKind;              // 50
  uint8_t PatternKind;           // 51
  uint8_t GrowDirect;            // 52
  uint8_t pad53[3];
  uint32_t RandomSeed;           // 56
  float MinInterval;             // 60
  int32_t MaxIterations;         // 64
  int32_t MaxTriangles;          // 68
  float Width;                   // 72
  float Length;                  // 76
  float Completeness;            // 80
  float CompletenessDist;        // 84
  float Dispers;                 // 88
  float LoseInitDir;             // 92
  float PLength;                 // 96
  float PWidth;                  // 100
  float IntervDepend;            // 104
  float Scale;                   // 108
  uint8_t RebuildGeometry;       // 112
  uint8_t pad113[3];
  int32_t MeshTriangleCount;     // 116
  int32_t MeshPointCount;        // 120
  uint8_t pad124[4];
  __Triangle3ds* MeshTriangles;  // 128: mirror of process-owned storage
  TESSERLACE_POINTER_PAD(padMeshTriangles)
  __Point3ds* MeshPoints;        // 136: mirror of process-owned storage
  TESSERLACE_POINTER_PAD(padMeshPoints)
  int64_t Diffuse;               // 144: 24-bit colour in a 64-bit slot
  int64_t Specular;              // 152
  float Shininess;               // 160
  float ShineStrength;           // 164
  float SelfIllumination;        // 168
  float Transparency;            // 172
  float BumpPercent;             // 176
  float Refraction;              // 180
  float OpticCoefficient;        // 184
  float Aberration;              // 188
  int64_t LightColor;            // 192
  float LightAlpha;              // 200
  float LightBeta;               // 204
  float LightStrength;           // 208
  uint8_t UseBackLight;          // 212
  uint8_t AlphaCut;              // 213
  uint8_t UseGlass;              // 214
  uint8_t EffectKind;            // 215
  float Turn;                    // 216
  float Turn1;                   // 220
  int32_t MaxTriangles1;         // 224
  float CenterX;                 // 228
  float CenterY;                 // 232
  float RotateX;                 // 236
  float Alpha;                   // 240
  float Beta;                    // 244
  uint8_t Reserved248;           // 248
  uint8_t Reserved249[5];
  uint8_t Reserved254;           // 254: never written; kept across a cancelled start
  uint8_t Reserved255;
};

struct TFilterData {
  Rect ProxyRect;       // 0
  uint8_t Reserved8[8];
  uint8_t ShowDialog;   // 16
  uint8_t Reserved17[3];
};

static_assert(sizeof(TFilterParams) == 256, "parameter record is 256 bytes");
static_assert(sizeof(TFilterData) == 20, "data block is 20 bytes");
#undef TESSERLACE_POINTER_PAD

// How a keyed value is stored and persisted.
enum class ParamKind : uint8_t {
  Integer,  // 32-bit integer (the colour slots are read and written as int32 too)
  Flag,     // one byte, persisted as an integer
  Float     // 32-bit float, persisted as a double
};

// One of the persisted values: the single table that the registry, the
// scripting descriptor, the preset files and the dialog all drive from.
struct ParamKey {
  uint32_t key;        // four-character code, first character most significant
  const char* text;    // the four characters
  ParamKind kind;
  uint16_t offset;     // byte offset in TFilterParams
  uint8_t width;       // bytes of the field (8 for the colour slots)
  const char* label;   // the comment written after the value in preset files
  double defaultValue;
  double dialogDefault;          // what a double-click on the control restores
  float rangeMin, rangeMax;      // the dialog's current range (equal when the control has none)
  float allowedMin, allowedMax;  // how far the range editor may widen it (equal: not offered)
};

#include "host/ParamTable.h"  // kParamKeys, kParamKeyCount

const ParamKey* FindParamKey(uint32_t key);
// Reads a keyed field as a double (integers, flags and colours exactly).
double GetParamValue(const TFilterParams& p, const ParamKey& k);
// Writes a keyed field; floats are narrowed, integers are taken as int32 and
// flags as their low byte, as every persistence path stores them.
void SetParamValue(TFilterParams& p, const ParamKey& k, double value);
int32_t GetParamInt(const TFilterParams& p, const ParamKey& k);
void SetParamInt(TFilterParams& p, const ParamKey& k, int32_t value);

// Stores a value read from outside (a preset, the registry, a descriptor).
// NaN and infinity are refused (false, the field keeps its value); the counts
// that drive the growers are clamped to the allowed range, flags and byte
// fields saturate to 0..255 instead of wrapping.
bool StoreExternalValue(TFilterParams& p, const ParamKey& k, double value);
// True for MaxIterations, MaxTriangles and MaxTriangles1.
bool IsGrowerCount(const ParamKey& k);

void ResetParametersInner();
void ResetParameters();
void InitParameters();
void InitData();

#endif
