// The flat, copyable form of a gradient, with its two built-in presets.
#ifndef TESSERLACE_HOST_PIXELS_GRADDATASTORE_H
#define TESSERLACE_HOST_PIXELS_GRADDATASTORE_H

#include <cstdint>

#include "host/pixels/GradEntry.h"

class TGradColor;

struct TGradDataStore {
  TGradEntry ColorStops[kGradMaxStops];
  TGradEntry AlphaStops[kGradMaxStops];
  TGradEntry ColorMids[kGradMaxStops];
  TGradEntry AlphaMids[kGradMaxStops];
  int32_t ColorCount, AlphaCount, ColorMidCount, AlphaMidCount;
};

void GradParam2GradData(TGradDataStore& store, const TGradColor& gradient);
// Copies back and rebuilds every link. A stored count outside 0..6 is
// clamped, and a midpoint the store lacks is made afresh, so a damaged store
// cannot send the gradient outside its arrays.
void GradData2GradParam(TGradColor& gradient, const TGradDataStore& store);
// Yellow (value 100) to red (value 1), opaque throughout.
void ResetGradData(TGradDataStore& store);
// Teal to dark blue, value 100 throughout, opacity 1 to 0.25; the rest of the
// store is kept.
void ResetSmokeGradData(TGradDataStore& store);

#endif
