// One entry of a gradient: a colour stop, an opacity stop or the midpoint
// between two neighbouring stops. The same layout serves the editable
// gradient and its flat copy.
#ifndef TESSERLACE_HOST_PIXELS_GRADENTRY_H
#define TESSERLACE_HOST_PIXELS_GRADENTRY_H

#include <cstdint>

constexpr uint8_t kGradColorStop = 3;
constexpr uint8_t kGradAlphaStop = 2;
constexpr uint8_t kGradMidpoint = 1;
constexpr int32_t kGradMaxStops = 6;

struct TGradEntry {
  uint8_t kind;
  uint8_t selected;  // set on the stop an add created, cleared on entries an edit moved
  float position;    // a stop's place on the axis 0..1; a midpoint's t between its stops
  float opacity;
  uint8_t red, green, blue;
  float value;    // a scalar carried along with the colour
  int32_t first;  // stop: its left midpoint (-1 for the first); midpoint: its left stop
  int32_t second;  // stop: its right midpoint (-1 for the last); midpoint: its right stop
};

#endif
