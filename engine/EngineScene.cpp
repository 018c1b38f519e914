// The scene stage: background, glass, material, bump texture and lights
// from the record, then one render of the cached mesh over _byte.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/EngineStages.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/PixelUtils.h"
#include "host/RowRanges.h"
#include "engine/SceneConvert.h"
#include "render/Bands.h"
#include "render/RasterScene.h"
#include "render/ScratchMemory.h"
#include "render/Settings.h"

namespace {

constexpr int kPatternSide = 100;
constexpr int kPatternRow = 3 * kPatternSide;  // grey RGB, three bytes a pixel
constexpr double kPi = 3.141592;               // the value the light placement uses
constexpr double kBackLightElevation = -0.43633223;  // about -25 degrees
constexpr float kLightDistance = 2000;

void SetColour(float out[3], int64_t colour) {  // 0x00BBGGRR
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

void SetName(char* out, size_t capacity, const char* name) {
  std::strncpy(out, name, capacity - 1);
  out[capacity - 1] = 0;
}

material3ds MakeMaterial(const TFilterParams& p, bool withBump) {
  material3ds m;
  std::memset(&m, 0, sizeof m);
  SetName(m.name, sizeof m.name, "Material#0");
  SetColour(m.ambient, p.Diffuse);
  SetColour(m.diffuse, p.Diffuse);
  SetColour(m.specular, p.Specular);
  m.shininess = p.Shininess / 10;
  m.shineStrength = p.ShineStrength / 10;
  m.transparency = p.Transparency / -100;
  m.selfIllum = p.SelfIllumination / 100;
  if (withBump) {
    bitmap3ds& bump = m.maps[kMapBump];
    SetName(bump.name, sizeof bump.name, "Bump");
    float b = p.BumpPercent * 2;
    if (DialogActive == 1 && b <= 30) b *= 2;  // the small preview needs more relief
    bump.strength = b / 1000;
    bump.uScale = bump.vScale = 1;
  }
  return m;
}

void MakeLights(const TFilterParams& p, light3ds lights[2]) {
  std::memset(lights, 0, 2 * sizeof(light3ds));
  const double a = p.LightAlpha * kPi / 180, b = p.LightBeta * kPi / 180;
  SetName(lights[0].name, sizeof lights[0].name, "LightOne");
  lights[0].x = static_cast<float>(kLightDistance * std::cos(b) * std::cos(a));
  lights[0].y = static_cast<float>(kLightDistance * std::cos(b) * std::sin(a));
  lights[0].z = static_cast<float>(kLightDistance * std::sin(b));
  // The second light always sits opposite in azimuth, a little below the horizon.
  const double e = kBackLightElevation;
  SetName(lights[1].name, sizeof lights[1].name, "Light#2");
  lights[1].x = static_cast<float>(kLightDistance * std::cos(e) * std::cos(a + kPi));
  lights[1].y = static_cast<float>(kLightDistance * std::cos(e) * std::sin(a + kPi));
  lights[1].z = static_cast<float>(kLightDistance * std::sin(e));
  for (int i = 0; i < 2; ++i) {
    float rgb[3];
    SetColour(rgb, p.LightColor);
    lights[i].r = rgb[0];
    lights[i].g = rgb[1];
    lights[i].b = rgb[2];
    lights[i].multiplier = p.LightStrength / 100;
  }
}

}  // namespace

void FillBackgroundRows(const EngineFrame& fr, const TFilterParams& p, int y0, int y1) {
  y0 = std::max(y0, 0), y1 = std::min(y1, fr.h);
  if (y0 >= y1) return;
  const size_t row = 4 * static_cast<size_t>(fr.w);
  uint8_t* to = _byte + static_cast<size_t>(y0) * row;
  const size_t bytes = static_cast<size_t>(y1 - y0) * row;
  // The rows' small pages backed in one call rather than a fault each.
  PopulateScratchRange(_byte, row * static_cast<size_t>(fr.h), static_cast<size_t>(y0) * row,
                       static_cast<size_t>(y1) * row);
  if (!p.AlphaCut) {
    std::memcpy(to, _byte1 + static_cast<size_t>(y0) * row, bytes);
    return;
  }
  const int planes = gFilterRecord ? gFilterRecord->planes : 3;
  // Without a transparency plane the background colour stands in for it.
  if (planes <= 3 || (_SOURCECMYKMODE && planes <= 4))
    FillByteColor(to, fr.w, y1 - y0, static_cast<int>(p.BackgroundColor));
  else
    std::memset(to, 0, bytes);
}

void FillBackground(const EngineFrame& fr, const TFilterParams& p) {
  // Rows on several threads: the fill is the first touch of the result's
  // fresh pages, which costs more than the writing itself.
  ForRowRanges(fr.h, 8 * static_cast<size_t>(fr.w), [&](ptrdiff_t first, ptrdiff_t end) {
    FillBackgroundRows(fr, p, static_cast<int>(first), static_cast<int>(end));
  });
}

namespace {
// The final render's rows: the background filled band by band as the
// render reaches them, each band handed on once drawn.
struct BandedBackground {
  const EngineFrame& fr;
  const TFilterParams& p;
  const FinishedRows* sink;
  static void Fill(int y0, int y1, void* c) {
    const auto* b = static_cast<const BandedBackground*>(c);
    FillBackgroundRows(b->fr, b->p, y0, y1);
  }
  static void Done(int y0, int y1, int reach, void* c) {
    const auto* b = static_cast<const BandedBackground*>(c);
    b->sink->drawn(y0, std::min(y1, b->fr.h), reach, b->sink->context);
  }
  static void Whole(void* c) {
    const auto* b = static_cast<const BandedBackground*>(c);
    b->sink->wholeAgain(b->sink->context);
  }
};
}  // namespace

bool FinishedRowsWanted() {
  const FinishedRows* sink = FinishedRowsSink();
  return sink && sink->drawn && DialogActive != 1;
}

SceneRecords MakeSceneRecords(const EngineFrame& fr, const TFilterParams& p, bool withBump) {
  SceneRecords s;
  s.material = MakeMaterial(p, withBump);
  MakeLights(p, s.lights);
  s.glass = GlassProp{p.UseGlass, p.OpticCoefficient / 10, p.Refraction / 10 * fr.r, p.Aberration};
  return s;
}

uint8_t DrawModeFor(uint8_t renderMode) {
  switch (renderMode) {
    case 1: return kModeRoughLines;
    case 2: return kModeLines;
    case 3: return kModeWire;
    case 4: return kModeFlat;
    case 6: return kModePhong2Patch;
    case 7: return kModeBezier;
    default: return kModePhong2;
  }
}

namespace {
// The render's share of the progress (75 to 100), and the host's Cancel
// outside the dialog; both on the host's thread, between bands.
bool TickRender(double done, void* context) {
  static_cast<EngineProgress*>(context)->Report(75 + 25 * done);
  const FilterRecord* fr = gFilterRecord;
  return DialogActive == 1 || !fr || !fr->abortProc || !fr->abortProc();
}
}  // namespace

bool RunSceneStage(const EngineFrame& fr, const TFilterParams& p, EngineProgress& progress, bool backgroundFilled) {
  progress.Report(60);
  const uint8_t* pattern = PatternImageOwned();
  __SetDrawMode(DrawModeFor(p.RenderMode));
  __SetQuality(DialogActive == 1 ? 0 : 1);
  __SetDeep(0);
  progress.Report(65);
  // Where the final pass's rows are wanted as they are drawn, the render
  // fills the background band by band too: the result then never stands
  // whole in memory.
  const bool banded = !backgroundFilled && FinishedRowsWanted();
  if (!backgroundFilled && !banded) FillBackground(fr, p);
  progress.Report(70);
  progress.Report(74);

  // The bump texture: the grey pattern's 3-byte pixels as blue, green, red
  // and an opaque fourth byte; the 30000-byte block is never read past.
  uint8_t* bumpPixels = nullptr;
  if (pattern && !CONVERTARGBTOBGRA(bumpPixels, pattern, kPatternSide, kPatternSide, kPatternRow, 3)) {
    std::free(bumpPixels);
    bumpPixels = nullptr;
  }
  SceneRecords records = MakeSceneRecords(fr, p, bumpPixels != nullptr);
  __Texture textures[kTexPerMaterial];
  std::memset(textures, 0, sizeof textures);
  if (bumpPixels) textures[kTexBump] = {1, kPatternSide, kPatternSide, bumpPixels, 0};

  __SetUseMultyRefract(0);
  __SetDubleSide(0);
  progress.Report(75);
  const bool usable = CachedMeshUsable();
  const int32_t pointCount = usable ? gParams->MeshPointCount : 0;
  const int32_t triangleCount = usable ? gParams->MeshTriangleCount : 0;
  bool ok = true;
  BandedBackground rows{fr, p, FinishedRowsSink()};
  const RowHooks hooks{BandedBackground::Fill, BandedBackground::Done,
                       rows.sink && rows.sink->wholeAgain ? BandedBackground::Whole : nullptr, &rows};
  if (triangleCount > 0) {
    __SetRenderTick(TickRender, &progress);
    if (banded) __SetRowHooks(&hooks);
    ok = __RasterScene(_byte, _byte1, fr.w, fr.h, 4 * fr.w, pointCount, triangleCount, OwnedMeshTriangles(),
                       OwnedMeshPoints(), fr.w >> 1, fr.h >> 1, 1, &records.material, textures, 2, records.lights,
                       &records.glass);
    __SetRowHooks(nullptr);
    __SetRenderTick(nullptr, nullptr);
    if (!ok && RenderWasStopped() && gResult) *gResult = userCanceledErr;
  } else if (banded) {
    FillBackground(fr, p);
  }
  progress.Report(100);
  std::free(textures[kTexBump].pixels);
  progress.Report(0);
  return ok;
}
