// Samples of the host's interleaved buffers, 8 or 16 bits (16-bit samples run
// 0..32768), and the two maps between those ranges.
#ifndef TESSERLACE_HOST_HOSTPIXELS_H
#define TESSERLACE_HOST_HOSTPIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// 0..32768 to 8 bits: 255 when bit 15 is set, else the value shifted right
// by 7; as the shifted value capped at 255 (the same for every v), without a
// branch, so that loops of it run several samples a register.
inline uint8_t Convert16to8(unsigned short v) {
  const unsigned shifted = static_cast<unsigned>(v) >> 7;
  return static_cast<uint8_t>(shifted < 255u ? shifted : 255u);
}
// 8 bits to 0..32768, rounded; Convert16to8 takes every result back to v.
inline uint16_t Widen8to16(uint8_t v) { return static_cast<uint16_t>((v * 32768u + 127u) / 255u); }

// One interleaved host buffer. 16-bit samples are read and written through
// memcpy: the host's row bytes need not keep them aligned.
struct HostPixels {
  uint8_t* data = nullptr;
  ptrdiff_t rowBytes = 0;
  ptrdiff_t planes = 0;
  bool deep = false;

  ptrdiff_t SampleBytes() const { return deep ? 2 : 1; }
  uint8_t* Pixel(ptrdiff_t row, ptrdiff_t col) const { return data + row * rowBytes + col * planes * SampleBytes(); }
  uint16_t At(ptrdiff_t row, ptrdiff_t col, ptrdiff_t plane) const {
    const uint8_t* p = Pixel(row, col);
    if (!deep) return p[plane];
    uint16_t v;
    std::memcpy(&v, p + 2 * plane, 2);
    return v;
  }
  uint8_t At8(ptrdiff_t row, ptrdiff_t col, ptrdiff_t plane) const {
    return deep ? Convert16to8(At(row, col, plane)) : Pixel(row, col)[plane];
  }
  void Set(ptrdiff_t row, ptrdiff_t col, ptrdiff_t plane, uint16_t v) const {
    uint8_t* p = Pixel(row, col);
    if (deep) std::memcpy(p + 2 * plane, &v, 2);
    else p[plane] = static_cast<uint8_t>(v);
  }
  // An 8-bit value, widened for a 16-bit buffer.
  void Set8(ptrdiff_t row, ptrdiff_t col, ptrdiff_t plane, uint8_t v) const {
    if (deep) Set(row, col, plane, Widen8to16(v));
    else Pixel(row, col)[plane] = v;
  }
};

// A host buffer whose rows hold `width` pixels of `planes` samples; false for
// missing data or rows too short to hold them.
inline bool TakeHostPixels(void* data, int32_t rowBytes, int32_t planes, bool deep, int32_t width,
                           HostPixels* out) {
  if (!data || planes <= 0 || width < 0 || rowBytes < 0) return false;
  const int64_t need = static_cast<int64_t>(width) * planes * (deep ? 2 : 1);
  if (need > rowBytes) return false;
  *out = HostPixels{static_cast<uint8_t*>(data), rowBytes, planes, deep};
  return true;
}

#endif
