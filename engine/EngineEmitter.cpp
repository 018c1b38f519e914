// The pass's emitter: selection border, brightness outlines, work path or a
// generated shape.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/Emitters.h"
#include "engine/EngineStages.h"
#include "engine/GrowthBudget.h"
#include "engine/MeshBuilder.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/PixelUtils.h"

namespace {

constexpr int kMedianWindow = 11;  // keeps the traced outline short and smooth
constexpr int kLevelStep = 84;     // four brightness levels: 0, 84, 168, 252

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Outlines the selection mask and converts the outline to points and ribs, shifted by half the
// working size so that (0, 0) is its centre. The counts are set only once the conversion succeeds,
// so an earlier exit leaves them untouched.
void TraceSelection(const EngineFrame& fr, Emitter& out) {
  Owned<uint8_t> mask(BuildSelectionMask(fr));
  if (!mask) return;
  int32_t np = 0, nr = 0;
  TPointSimple* rawPoints = nullptr;
  TRibSimple* rawRibs = nullptr;
  CMeshBuilder builder;
  // In a frame with geometry fr.r is never 0, so the division holds. At r = 1 the step is 30, at r
  // = 5 it is 6.
  const int32_t step = ClampToInt(30.0 / fr.r, 0, 1000);  // the builder limits it to 2 .. 30
  const bool ok = builder.GoBorder(fr.w, fr.h, fr.w, mask.get(), 1.0f, step, np, nr, rawPoints, rawRibs);
  // Both blocks get an owner before ok is tested, so whatever a failed trace had allocated is
  // still freed.
  Owned<TPointSimple> points(rawPoints);
  Owned<TRibSimple> ribs(rawRibs);
  if (!ok || !points || !ribs) return;
  if (ConvertTPointSimple_2_GV1(np, nr, points.get(), ribs.get(), out.points, out.ribs, -0.5f * fr.w, -0.5f * fr.h)) {
    out.pointCount = np;
    out.ribCount = nr;
  }
}

void GenerateShape(const EngineFrame& fr, uint8_t maskKind, Emitter& out) {
  const float xL = -0.5f * fr.w;
  const float xH = static_cast<float>(-(fr.w / 2)), yH = static_cast<float>(-(fr.h / 2));
  // The bottom edge of the whole image when its top lies at yH: with h = 100 and fh = 300, yH is
  // -50 and yB is 250.
  const float yB = static_cast<float>(fr.fh - fr.h / 2);
  const float f = static_cast<float>(fr.f), fh = static_cast<float>(fr.fh);
  int32_t& np = out.pointCount;
  int32_t& nr = out.ribCount;
  switch (maskKind) {
    case 1: GenerateLineRIBSList(np, nr, out.points, out.ribs, xL, f, yB, -1); break;
    case 2: GenerateLineRIBSList(np, nr, out.points, out.ribs, xH, f, yH, 1); break;
    case 3: GenerateLineTopBottomRIBSList(np, nr, out.points, out.ribs, xH, f, yH, yB); break;
    case 4: GeneratePerimeterRIBSList(np, nr, out.points, out.ribs, xH, yH, f, fh); break;
    case 5: Generate_U_RIBSList(np, nr, out.points, out.ribs, xH, yH, f, fh); break;
    case 6: GenerateWindowRIBSList(np, nr, out.points, out.ribs, xH, yH, f, fh); break;
    default: break;
  }
}

}  // namespace

// The caller frees the result with std::free; it is null only when the mask itself cannot be
// allocated. A host mask with rows at least fr.w bytes long wins, otherwise the mask comes from
// the brightness of _byte1.
uint8_t* BuildSelectionMask(const EngineFrame& fr) {
  const size_t w = static_cast<size_t>(fr.w), h = static_cast<size_t>(fr.h);
  uint8_t* mask = static_cast<uint8_t*>(std::calloc(w * h, 1));
  if (!mask) return nullptr;
  const FilterRecord* rec = gFilterRecord;
  if (rec && rec->haveMask && rec->maskData && rec->maskRowBytes >= fr.w) {
    const uint8_t* host = static_cast<const uint8_t*>(rec->maskData);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) mask[y * w + x] = host[y * static_cast<size_t>(rec->maskRowBytes) + x] ? 255 : 0;
    return mask;
  }
  if (!_byte1) return mask;
  Owned<uint8_t> grey(static_cast<uint8_t*>(std::calloc(w * h, 1)));
  if (!grey) return mask;  // without scratch memory the mask stays all zero
  for (size_t i = 0; i < w * h; ++i) {
    const uint8_t* px = _byte1 + 4 * i;
    grey.get()[i] = px[3] ? static_cast<uint8_t>((0.5f * px[0] + 0.3f * px[1] + 0.2f * px[2]) * (px[3] / 255.0f)) : 0;
  }
  median_general1(mask, grey.get(), fr.w, fr.h, kMedianWindow);
  // Integer division drops each value to the level below: 140 becomes 84 and 255 becomes 252. This
  // follows the median, so the smoothing works on the full range of greys.
  for (size_t i = 0; i < w * h; ++i) mask[i] = static_cast<uint8_t>(mask[i] / kLevelStep * kLevelStep);
  return mask;
}

void BuildEmitter(const EngineFrame& fr, const TFilterParams& p, Emitter& out) {
  if (!fr.hasGeometry || p.EffectKind == 3) return;
  // Type 3 matches no case and adds nothing, so SetAutoEmitter has to resolve it beforehand.
  switch (p.EmitterType) {
    case 0:
      if (_headSegment) ConvertPath_2_GV(out.pointCount, out.ribCount, out.points, out.ribs, -0.5f * fr.w, -0.5f * fr.h);
      break;
    case 1: TraceSelection(fr, out); break;
    case 2: GenerateShape(fr, p.MaskKind, out); break;
    default: break;
  }
  // A lone array stays in place for ~Emitter to free, while the zero counts mark the emitter as
  // empty.
  if (!out.points || !out.ribs) out.pointCount = out.ribCount = 0;
}
