// Sample access to the renderer's interleaved RGBA images: 8-bit samples, or
// 16-bit ones when _Deep is 1. Pixel (x, y) starts at sample y * _rowbytes + 4 x.
#ifndef TESSERLACE_RENDER_PIXELS_H
#define TESSERLACE_RENDER_PIXELS_H

#include <cstddef>
#include <cstdint>

#include "render/Numeric.h"
#include "render/Settings.h"

inline int32_t _GetByte(const uint8_t* buffer, size_t i) {
  return _Deep == 1 ? reinterpret_cast<const uint16_t*>(buffer)[i] : buffer[i];
}

inline void _SetByte(uint8_t* buffer, size_t i, int32_t value) {
  if (_Deep == 1)
    reinterpret_cast<uint16_t*>(buffer)[i] = static_cast<uint16_t>(value);
  else
    buffer[i] = static_cast<uint8_t>(value);
}

// Stores a float sample clamped to 0..MAXVAL (NaN stores 0).
inline void StoreSample(uint8_t* buffer, size_t i, float value) {
  _SetByte(buffer, i, static_cast<int32_t>(tsl::ClampF(value, 0.0f, static_cast<float>(MAXVAL)) + 0.5f));
}

// Bytes of one pixel at the current depth.
inline size_t PixelBytes() { return _Deep == 1 ? 8 : 4; }

// First sample of pixel (x, y) of a Zwidth-wide image; x, y must be inside.
inline size_t SampleIndex(int x, int y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(Zwidth) + static_cast<size_t>(x)) * 4;
}

inline bool InsideTarget(int x, int y) { return x >= 0 && y >= 0 && x < Zwidth && y < Zheight; }

#endif
