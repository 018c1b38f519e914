/*
 * Reverses the byte order of 32-bit and 16-bit integers and of floats, whatever the machine's own
 * order.
 */
#include "carbon/PPCMirror.h"

#include <cstdint>
#include <cstring>

namespace carbon {

unsigned int PPCMirror(unsigned int v) {
  uint32_t x = v;
  // 0x11223344 becomes 0x44332211.
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

// The shift is done in int, and the cast drops the surplus high byte: 0x1234 becomes 0x3412.
unsigned short PPCMirror(unsigned short v) { return static_cast<unsigned short>((v >> 8) | (v << 8)); }

float PPCMirror(float v) {
  // The bits are copied with memcpy, since reading a float through an integer pointer would break
  // the aliasing rules.
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = PPCMirror(static_cast<unsigned int>(bits));
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

}  // namespace carbon
