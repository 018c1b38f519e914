// Sample access to the renderer's interleaved RGBA images: 8-bit samples, or
// 16-bit ones when _Deep is 1. Pixel (x, y) starts at sample y * _rowbytes + 4 x.
#ifndef TESSERLACE_RENDER_PIXELS_H
#define TESSERLACE_RENDER_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/Numeric.h"
#include "render/Settings.h"

// Typed access for loops specialised on the sample type S (uint8_t, or
// uint16_t when _Deep is 1), which then neither test _Deep per sample nor
// reload it after every store.
template <typename S>
inline int32_t GetSample(const uint8_t* buffer, size_t i) {
  return reinterpret_cast<const S*>(buffer)[i];
}
template <typename S>
inline void SetSample(uint8_t* buffer, size_t i, int32_t value) {
  reinterpret_cast<S*>(buffer)[i] = static_cast<S>(value);
}
// The four samples of one pixel as one vector of the sample type.
template <typename S>
struct PixelSamples;
template <>
struct PixelSamples<uint8_t> {
  using Lanes = uint8_t __attribute__((vector_size(4)));
};
template <>
struct PixelSamples<uint16_t> {
  using Lanes = uint16_t __attribute__((vector_size(8)));
};

// A pixel's samples from int lanes already within 0..MAXVAL: in 8 bits by
// two saturating packs where SSE2 has them (lane by lane, the compiler
// takes each lane out on its own).
template <typename S>
inline typename PixelSamples<S>::Lanes SamplesOf(tsl::I4 v) {
  return __builtin_convertvector(v, typename PixelSamples<S>::Lanes);
}
#if defined(__SSE2__)
template <>
inline PixelSamples<uint8_t>::Lanes SamplesOf<uint8_t>(tsl::I4 v) {
  const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v));
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  PixelSamples<uint8_t>::Lanes out;
  std::memcpy(&out, &bytes, sizeof out);
  return out;
}
#endif

// A float sample clamped to 0..maxVal (NaN gives 0) and rounded.
inline int32_t RoundSample(float value, float maxVal) {
  return static_cast<int32_t>(tsl::ClampF(value, 0.0f, maxVal) + 0.5f);
}

inline int32_t _GetByte(const uint8_t* buffer, size_t i) {
  return _Deep == 1 ? GetSample<uint16_t>(buffer, i) : GetSample<uint8_t>(buffer, i);
}

inline void _SetByte(uint8_t* buffer, size_t i, int32_t value) {
  if (_Deep == 1)
    SetSample<uint16_t>(buffer, i, value);
  else
    SetSample<uint8_t>(buffer, i, value);
}

// Stores a float sample clamped to 0..MAXVAL (NaN stores 0).
inline void StoreSample(uint8_t* buffer, size_t i, float value) {
  _SetByte(buffer, i, RoundSample(value, static_cast<float>(MAXVAL)));
}

// Bytes of one pixel at the current depth.
inline size_t PixelBytes() { return _Deep == 1 ? 8 : 4; }

// First sample of pixel (x, y) of a Zwidth-wide image; x, y must be inside.
inline size_t SampleIndex(int x, int y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(Zwidth) + static_cast<size_t>(x)) * 4;
}

// Whether pixel (x, y) is one this thread draws: inside the target and in its band of rows.
inline bool InsideTarget(int x, int y) {
  return x >= 0 && x < Zwidth && y >= DrawTop() && y < DrawBottom();
}
// Whether pixel (x, y) lies in the image at all (for reads).
inline bool InsideImage(int x, int y) { return x >= 0 && y >= 0 && x < Zwidth && y < Zheight; }

#endif
