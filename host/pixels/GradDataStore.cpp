/*
 * Moves a gradient between its editable object and a flat store, and fills stores with two
 * presets. Saving is a plain copy; loading copies first and then repairs each list, as the store's
 * counts and links are not relied on. The presets build both lists through TwoStops.
 */
#include "host/pixels/GradDataStore.h"

#include <algorithm>
#include <cstring>

#include "host/pixels/GradColor.h"
#include "host/pixels/GradStops.h"

namespace {

// The four lists and their counts, between the gradient and its flat form
// (the two share their field names).
template <typename To, typename From>
void CopyLists(To& to, const From& from) {
  // Whole arrays are copied, unused slots included. The size comes from the target, so both types
  // must keep arrays of the same length and entry type.
  std::memcpy(to.ColorStops, from.ColorStops, sizeof to.ColorStops);
  std::memcpy(to.AlphaStops, from.AlphaStops, sizeof to.AlphaStops);
  std::memcpy(to.ColorMids, from.ColorMids, sizeof to.ColorMids);
  std::memcpy(to.AlphaMids, from.AlphaMids, sizeof to.AlphaMids);
  to.ColorCount = from.ColorCount;
  to.AlphaCount = from.AlphaCount;
  to.ColorMidCount = from.ColorMidCount;
  to.AlphaMidCount = from.AlphaMidCount;
}

// Restores the invariants of one list after a copy from the store.
void Relink(GradStopList list, int32_t storedMids) {
  // The count must be in range before linking, which works on that many stops.
  list.count = std::clamp(list.count, 0, kGradMaxStops);
  GradLinkStops(list);
  // storedMids comes from the store itself because linking sets midCount anew. With 4 stops but 1
  // stored midpoint, midpoints 1 and 2 are made afresh and midpoint 0 keeps its stored place.
  for (int32_t k = std::max(0, storedMids); k < list.midCount; ++k) GradResetMid(list, k);
}

// A two-stop list with its midpoint: colours (or opacities) a and b.
void TwoStops(TGradEntry* stops, int32_t& count, TGradEntry* mids, int32_t& midCount, const TGradEntry& a,
              const TGradEntry& b) {
  stops[0] = a;
  stops[1] = b;
  // The count has to be 2 before linking, so that the pair gets its one midpoint.
  count = 2;
  GradStopList list{stops, count, mids, midCount};
  GradLinkStops(list);
  GradResetMid(list, 0);
}

void Preset(TGradDataStore& s, const TGradEntry (&colour)[2], const TGradEntry (&alpha)[2]) {
  TwoStops(s.ColorStops, s.ColorCount, s.ColorMids, s.ColorMidCount, colour[0], colour[1]);
  TwoStops(s.AlphaStops, s.AlphaCount, s.AlphaMids, s.AlphaMidCount, alpha[0], alpha[1]);
}

}  // namespace

void GradParam2GradData(TGradDataStore& store, const TGradColor& g) { CopyLists(store, g); }

void GradData2GradParam(TGradColor& g, const TGradDataStore& store) {
  CopyLists(g, store);
  Relink({g.ColorStops, g.ColorCount, g.ColorMids, g.ColorMidCount}, store.ColorMidCount);
  Relink({g.AlphaStops, g.AlphaCount, g.AlphaMids, g.AlphaMidCount}, store.AlphaMidCount);
}

void ResetGradData(TGradDataStore& store) {
  // Clears the unused slots too, so stores reset this way are equal byte for byte.
  std::memset(&store, 0, sizeof store);
  Preset(store,
         {GradStop(kGradColorStop, 0.0f, 255, 255, 0, 100.0f, 0.0f), GradStop(kGradColorStop, 1.0f, 255, 0, 0, 1.0f, 0.0f)},
         {GradStop(kGradAlphaStop, 0.0f, 0, 0, 0, 0.0f, 1.0f), GradStop(kGradAlphaStop, 1.0f, 0, 0, 0, 0.0f, 1.0f)});
}

void ResetSmokeGradData(TGradDataStore& store) {
  Preset(store,
         {GradStop(kGradColorStop, 0.0f, 0, 128, 128, 100.0f, 0.0f), GradStop(kGradColorStop, 1.0f, 0, 0, 100, 100.0f, 0.0f)},
         {GradStop(kGradAlphaStop, 0.0f, 0, 0, 0, 0.0f, 1.0f), GradStop(kGradAlphaStop, 1.0f, 0, 0, 0, 0.0f, 0.25f)});
}
