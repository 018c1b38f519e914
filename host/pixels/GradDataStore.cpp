#include "host/pixels/GradDataStore.h"

#include <algorithm>
#include <cstring>

#include "host/pixels/GradColor.h"
#include "host/pixels/GradStops.h"

namespace {

void CopyEntries(TGradEntry* to, const TGradEntry* from) { std::memcpy(to, from, sizeof(TGradEntry) * kGradMaxStops); }

// Restores the invariants of one list after a copy from the store.
void Relink(GradStopList list, int32_t storedMids) {
  list.count = std::clamp(list.count, 0, kGradMaxStops);
  GradLinkStops(list);
  for (int32_t k = std::max(0, storedMids); k < list.midCount; ++k) GradResetMid(list, k);
}

// A two-stop list with its midpoint: colours (or opacities) a and b.
void TwoStops(TGradEntry* stops, int32_t& count, TGradEntry* mids, int32_t& midCount, const TGradEntry& a,
              const TGradEntry& b) {
  stops[0] = a;
  stops[1] = b;
  count = 2;
  GradStopList list{stops, count, mids, midCount};
  GradLinkStops(list);
  GradResetMid(list, 0);
}

TGradEntry Stop(uint8_t kind, float position, uint8_t r, uint8_t g, uint8_t b, float value, float opacity) {
  TGradEntry e{};
  e.kind = kind;
  e.position = position;
  e.red = r;
  e.green = g;
  e.blue = b;
  e.value = value;
  e.opacity = opacity;
  return e;
}

void Preset(TGradDataStore& s, const TGradEntry (&colour)[2], const TGradEntry (&alpha)[2]) {
  TwoStops(s.ColorStops, s.ColorCount, s.ColorMids, s.ColorMidCount, colour[0], colour[1]);
  TwoStops(s.AlphaStops, s.AlphaCount, s.AlphaMids, s.AlphaMidCount, alpha[0], alpha[1]);
}

}  // namespace

void GradParam2GradData(TGradDataStore& store, const TGradColor& g) {
  CopyEntries(store.ColorStops, g.ColorStops);
  CopyEntries(store.AlphaStops, g.AlphaStops);
  CopyEntries(store.ColorMids, g.ColorMids);
  CopyEntries(store.AlphaMids, g.AlphaMids);
  store.ColorCount = g.ColorCount;
  store.AlphaCount = g.AlphaCount;
  store.ColorMidCount = g.ColorMidCount;
  store.AlphaMidCount = g.AlphaMidCount;
}

void GradData2GradParam(TGradColor& g, const TGradDataStore& store) {
  CopyEntries(g.ColorStops, store.ColorStops);
  CopyEntries(g.AlphaStops, store.AlphaStops);
  CopyEntries(g.ColorMids, store.ColorMids);
  CopyEntries(g.AlphaMids, store.AlphaMids);
  g.ColorCount = store.ColorCount;
  g.AlphaCount = store.AlphaCount;
  Relink({g.ColorStops, g.ColorCount, g.ColorMids, g.ColorMidCount}, store.ColorMidCount);
  Relink({g.AlphaStops, g.AlphaCount, g.AlphaMids, g.AlphaMidCount}, store.AlphaMidCount);
}

void ResetGradData(TGradDataStore& store) {
  std::memset(&store, 0, sizeof store);
  Preset(store,
         {Stop(kGradColorStop, 0.0f, 255, 255, 0, 100.0f, 0.0f), Stop(kGradColorStop, 1.0f, 255, 0, 0, 1.0f, 0.0f)},
         {Stop(kGradAlphaStop, 0.0f, 0, 0, 0, 0.0f, 1.0f), Stop(kGradAlphaStop, 1.0f, 0, 0, 0, 0.0f, 1.0f)});
}

void ResetSmokeGradData(TGradDataStore& store) {
  Preset(store,
         {Stop(kGradColorStop, 0.0f, 0, 128, 128, 100.0f, 0.0f), Stop(kGradColorStop, 1.0f, 0, 0, 100, 100.0f, 0.0f)},
         {Stop(kGradAlphaStop, 0.0f, 0, 0, 0, 0.0f, 1.0f), Stop(kGradAlphaStop, 1.0f, 0, 0, 0, 0.0f, 0.25f)});
}
