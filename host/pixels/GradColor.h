// An editable colour gradient: up to six colour stops and six opacity stops
// on a 0..1 axis, each two neighbours joined by an adjustable midpoint.
#ifndef TESSERLACE_HOST_PIXELS_GRADCOLOR_H
#define TESSERLACE_HOST_PIXELS_GRADCOLOR_H

#include <cstdint>

#include "host/pixels/GradEntry.h"

class TGradColorBase {
 public:
  virtual float GetValue(float position, float& opacity) = 0;
  virtual void GetColor(float position, uint8_t& red, uint8_t& green, uint8_t& blue, float& opacity) = 0;
  virtual uint8_t GetGradient(float position) = 0;

 protected:
  ~TGradColorBase() = default;  // never deleted through the base
};

// Stops are kept sorted; n stops have n - 1 midpoints; a midpoint's colour is
// the halved sum of its stops' channels, its value and opacity their mean.
class TGradColor : public TGradColorBase {
 public:
  TGradColor() { Reset(); }

  // Red (value 100) to blue (value 1), opaque to clear.
  void Reset();
  // Hit tolerances in axis units from a and b pixels of an n-pixel axis;
  // false (nothing changed) for n <= 0.
  bool Construct(int32_t n, int32_t a, int32_t b);

  float GetValue(float position, float& opacity) override;
  // With fewer than two colour stops the colour is left and opacity is 0.
  void GetColor(float position, uint8_t& red, uint8_t& green, uint8_t& blue, float& opacity) override;
  uint8_t GetGradient(float) override { return 0; }
  void GetAlpha(float position, float& opacity) const;

  // The new stop's index, or -1 (list full, position not finite or at the
  // last stop's).
  int32_t AddRGB(float position, uint8_t red, uint8_t green, uint8_t blue, float value);
  int32_t AddAlpha(float position, float opacity);
  // False for an index outside the stops or when two stops are left.
  bool DeleteRGB(int32_t index);
  bool DeleteAlpha(int32_t index);

  int32_t HitXRGB(float x) const;
  int32_t HitXAlpha(float x) const;
  int32_t HitXRGBCentr(float x) const;
  int32_t HitXAlphaCentr(float x) const;

  uint8_t OpacityOnly = 0;  // GetColor gives black and only the opacity
  float StopTolerance = 0.0f;
  float MidTolerance = 0.0f;
  int32_t ColorCount = 0, AlphaCount = 0, ColorMidCount = 0, AlphaMidCount = 0;
  TGradEntry ColorStops[kGradMaxStops] = {};
  TGradEntry AlphaStops[kGradMaxStops] = {};
  TGradEntry ColorMids[kGradMaxStops] = {};
  TGradEntry AlphaMids[kGradMaxStops] = {};
};

// A step from 255 below th - 0.01 down to 0 above th.
class TGradColorSimple : public TGradColorBase {
 public:
  explicit TGradColorSimple(float threshold = 0.5f) : th(threshold) {}
  float GetValue(float, float&) override { return 0.0f; }
  void GetColor(float, uint8_t&, uint8_t&, uint8_t&, float&) override {}
  uint8_t GetGradient(float x) override;

  float th;
};

#endif
