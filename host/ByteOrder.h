// Byte order of the values kept in files. Preset keys and bitmap headers are
// little-endian whatever processor wrote them. PPCMirror turns such a value,
// loaded into memory as it lies in the file, into the processor's own order
// and back: it swaps on a big-endian build and returns its argument on a
// little-endian one, so one calling code serves both builds.
#ifndef TESSERLACE_HOST_BYTEORDER_H
#define TESSERLACE_HOST_BYTEORDER_H

#include <cstdint>
#include <cstring>

constexpr bool kBigEndianBuild = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// The reversals themselves, on either build.
constexpr uint32_t ReverseBytes(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
constexpr uint16_t ReverseBytes(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline float ReverseBytes(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = ReverseBytes(bits);
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

constexpr unsigned int PPCMirror(unsigned int v) { return kBigEndianBuild ? ReverseBytes(uint32_t(v)) : v; }
constexpr unsigned short PPCMirror(unsigned short v) { return kBigEndianBuild ? ReverseBytes(uint16_t(v)) : v; }
inline float PPCMirror(float v) { return kBigEndianBuild ? ReverseBytes(v) : v; }

// Little-endian values at p, read or written through PPCMirror.
inline uint32_t GetLE32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return PPCMirror(v);
}
inline uint16_t GetLE16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return PPCMirror(v);
}
inline void PutLE32(void* p, uint32_t v) {
  v = PPCMirror(v);
  std::memcpy(p, &v, sizeof v);
}
inline void PutLE16(void* p, uint16_t v) {
  v = PPCMirror(v);
  std::memcpy(p, &v, sizeof v);
}

#endif
