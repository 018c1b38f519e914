/*
 * Keeps an editable gradient as two separate stop lists, one for colour with its value and one for
 * opacity, and reads both at a position. The list work is left to the shared Grad functions, which
 * get the arrays and counts of the list concerned. A read asks GradLocate for two entries and
 * their weights, then blends the wanted field from them. The simple gradient has no stops and
 * answers only with a threshold ramp.
 */
#include "host/pixels/GradColor.h"

#include <algorithm>
#include <initializer_list>

#include "host/pixels/GradStops.h"

namespace {

TGradEntry ColorStop(float position, uint8_t r, uint8_t g, uint8_t b, float value) {
  return GradStop(kGradColorStop, position, r, g, b, value, 0.0f);
}

TGradEntry AlphaStop(float position, float opacity) {
  return GradStop(kGradAlphaStop, position, 0, 0, 0, 0.0f, opacity);
}

// Limited before the cast, since a float outside the byte range makes the conversion undefined.
// The result is truncated: 255 and 0 at weights of 0.5 give 127.
uint8_t ChannelAt(const GradSpan& s, uint8_t TGradEntry::*channel) {
  const float v = static_cast<float>(s.a->*channel) * s.wa + static_cast<float>(s.b->*channel) * s.wb;
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

float FloatAt(const GradSpan& s, float TGradEntry::*field) { return s.a->*field * s.wa + s.b->*field * s.wb; }

}  // namespace

void TGradColor::Reset() {
  // The counts drop to 0 first so that the stops added below fill slots 0 and 1, the ones whose
  // selection is cleared at the end.
  ColorCount = AlphaCount = 0;
  GradStopList colour{ColorStops, ColorCount, ColorMids, ColorMidCount};
  GradStopList alpha{AlphaStops, AlphaCount, AlphaMids, AlphaMidCount};
  GradAddStop(colour, ColorStop(0.0f, 255, 0, 0, 100.0f));
  GradAddStop(colour, ColorStop(1.0f, 0, 0, 255, 1.0f));
  GradAddStop(alpha, AlphaStop(0.0f, 1.0f));
  GradAddStop(alpha, AlphaStop(1.0f, 0.0f));
  // An add marks its stop as selected; a fresh gradient starts with none.
  for (TGradEntry* e : {&ColorStops[0], &ColorStops[1], &AlphaStops[0], &AlphaStops[1]}) e->selected = 0;
}

bool TGradColor::Construct(int32_t n, int32_t a, int32_t b) {
  if (n <= 0) return false;
  // In floating point: as integers the ratios truncated to 0.
  StopTolerance = static_cast<float>(a) / static_cast<float>(n);
  MidTolerance = static_cast<float>(b) / static_cast<float>(n);
  return true;
}

float TGradColor::GetValue(float position, float& opacity) {
  // Set before the lookup, so a failed one returns value 0 with opacity 0.
  opacity = 0.0f;
  GradSpan s;
  if (!GradLocate(ColorStops, ColorCount, ColorMids, ColorMidCount, position, s)) return 0.0f;
  GetAlpha(position, opacity);
  return FloatAt(s, &TGradEntry::value);
}

void TGradColor::GetColor(float position, uint8_t& red, uint8_t& green, uint8_t& blue, float& opacity) {
  if (OpacityOnly) {
    red = green = blue = 0;
    GetAlpha(position, opacity);
    return;
  }
  GradSpan s;
  if (!GradLocate(ColorStops, ColorCount, ColorMids, ColorMidCount, position, s)) {
    opacity = 0.0f;
    return;
  }
  red = ChannelAt(s, &TGradEntry::red);
  green = ChannelAt(s, &TGradEntry::green);
  blue = ChannelAt(s, &TGradEntry::blue);
  GetAlpha(position, opacity);
}

void TGradColor::GetAlpha(float position, float& opacity) const {
  GradSpan s;
  opacity = GradLocate(AlphaStops, AlphaCount, AlphaMids, AlphaMidCount, position, s) ? FloatAt(s, &TGradEntry::opacity)
                                                                                         : 0.0f;
}

int32_t TGradColor::AddRGB(float position, uint8_t red, uint8_t green, uint8_t blue, float value) {
  return GradAddStop({ColorStops, ColorCount, ColorMids, ColorMidCount}, ColorStop(position, red, green, blue, value));
}

int32_t TGradColor::AddAlpha(float position, float opacity) {
  return GradAddStop({AlphaStops, AlphaCount, AlphaMids, AlphaMidCount}, AlphaStop(position, opacity));
}

bool TGradColor::DeleteRGB(int32_t index) {
  return GradDeleteStop({ColorStops, ColorCount, ColorMids, ColorMidCount}, index);
}

bool TGradColor::DeleteAlpha(int32_t index) {
  return GradDeleteStop({AlphaStops, AlphaCount, AlphaMids, AlphaMidCount}, index);
}

// Stops and midpoints have tolerances of their own, so their grab ranges can differ in size.
int32_t TGradColor::HitXRGB(float x) const { return GradHitStop(ColorStops, ColorCount, x, StopTolerance); }
int32_t TGradColor::HitXAlpha(float x) const { return GradHitStop(AlphaStops, AlphaCount, x, StopTolerance); }
int32_t TGradColor::HitXRGBCentr(float x) const {
  return GradHitMid(ColorStops, ColorCount, ColorMids, ColorMidCount, x, MidTolerance);
}
int32_t TGradColor::HitXAlphaCentr(float x) const {
  return GradHitMid(AlphaStops, AlphaCount, AlphaMids, AlphaMidCount, x, MidTolerance);
}

uint8_t TGradColorSimple::GetGradient(float x) {
  if (x > th) return 0;
  // The last 0.01 below th is a linear ramp: with th = 0.5, x = 0.495 gives about 127. NaN fails
  // both comparisons above, so the third test catches it before the cast.
  if (x < th - 0.01f) return 255;
  if (!(x <= th)) return 0;  // NaN
  return static_cast<uint8_t>(std::clamp((th - x) / 0.01f * 255.0f, 0.0f, 255.0f));
}
