/*
 * Repacks images between padded rows of 1 to 4 samples and tight RGBA rows, and changes sample
 * buffers between 8 and 16 bits. The 16-bit scale runs to 32768, not 65535. The depth converters
 * allocate the new buffer before freeing the old one, so a failure leaves the caller's data as it
 * was. __ConvertText picks the direction from _Deep and the texture's converted flag.
 */
#include "render/Convert.h"

#include <cstdlib>
#include <cstring>

#include "render/Settings.h"

namespace {
// rows * perRow as size_t, false when not positive or absurd.
bool TryCount(int rows, int perRow, size_t& n) {
  // Both factors are positive ints, so their 64-bit product cannot overflow, and the cap leaves
  // room for the later factors of 2 and 4 in a 64-bit size_t.
  if (rows <= 0 || perRow <= 0) return false;
  const unsigned long long c = static_cast<unsigned long long>(rows) * static_cast<unsigned long long>(perRow);
  if (c > (1ull << 40)) return false;
  n = static_cast<size_t>(c);
  return true;
}
}  // namespace

// The caller owns out and releases it with free. Bad sizes leave out unchanged, while a failed
// allocation sets it to null.
bool Convert_byte_byte4(uint8_t*& out, const uint8_t* src, int width, int height, int srcRowBytes,
                        int srcPixelSize) {
  size_t pixels = 0;
  if (!src || !TryCount(width, height, pixels) || srcPixelSize < 1 || srcPixelSize > 4) return false;
  if (srcRowBytes < width * srcPixelSize) return false;
  out = static_cast<uint8_t*>(std::malloc(pixels * 4));
  if (!out) return false;
  for (int y = 0; y < height; ++y) {
    // Source rows may carry padding, so they step by srcRowBytes; output rows are packed.
    const uint8_t* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcRowBytes);
    uint8_t* d = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    if (srcPixelSize == 4) {
      std::memcpy(d, s, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x, s += srcPixelSize, d += 4) {
      // Missing colour samples repeat the last one present: a single 90 becomes 90, 90, 90.
      for (int c = 0; c < 3; ++c) d[c] = s[c < srcPixelSize ? c : srcPixelSize - 1];
      d[3] = 255;
    }
  }
  return true;
}

void Convert_byte4_byte(uint8_t*& dst, const uint8_t* src, int width, int height, int dstRowBytes,
                        int dstPixelSize) {
  size_t pixels = 0;
  if (!dst || !src || !TryCount(width, height, pixels) || (dstPixelSize != 3 && dstPixelSize != 4)) return;
  if (dstRowBytes < width * dstPixelSize) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstRowBytes);
    if (dstPixelSize == 4) {
      std::memcpy(d, s, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x, s += 4, d += 3)
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] * s[3] / 255);
  }
}

bool __ConvertBYTE8TO16(uint8_t*& buffer, int, int rows, int samplesPerRow) {
  size_t n = 0;
  if (!buffer || !TryCount(rows, samplesPerRow, n)) return false;
  auto* wide = static_cast<uint16_t*>(std::malloc(n * 2));
  if (!wide) return false;
  // Adding 128 rounds to nearest: 255 becomes 32768 and 128 becomes 16448, which the way back
  // turns into 128 again.
  for (size_t i = 0; i < n; ++i) wide[i] = static_cast<uint16_t>((buffer[i] * 32768u + 128u) / 255u);
  std::free(buffer);
  buffer = reinterpret_cast<uint8_t*>(wide);
  return true;
}

bool __ConvertBYTE16TO8(uint8_t*& buffer, int, int rows, int samplesPerRow) {
  size_t n = 0;
  if (!buffer || !TryCount(rows, samplesPerRow, n)) return false;
  auto* narrow = static_cast<uint8_t*>(std::malloc(n));
  if (!narrow) return false;
  const auto* wide = reinterpret_cast<const uint16_t*>(buffer);
  for (size_t i = 0; i < n; ++i) {
    // 16384 is half of the divisor 32768, for rounding. Samples above full scale exceed 255 here
    // (65535 gives 510), hence the clamp.
    const uint32_t v = (wide[i] * 255u + 16384u) >> 15;
    narrow[i] = static_cast<uint8_t>(v > 255u ? 255u : v);
  }
  std::free(buffer);
  buffer = narrow;
  return true;
}

void __ConvertText(__Texture* t) {
  if (!t || !t->present || !t->pixels) return;
  // The width limit keeps 4 * width within an int.
  if (t->width <= 0 || t->height <= 0 || t->width > (1 << 28) / 4) return;
  if (_Deep == 1 && !t->converted) {
    // The flag changes only on success, so it keeps describing the buffer, and a failed conversion
    // is tried again at the next call.
    if (__ConvertBYTE8TO16(t->pixels, 0, t->height, 4 * t->width)) t->converted = 1;
  } else if (_Deep == 0 && t->converted) {
    if (__ConvertBYTE16TO8(t->pixels, 0, t->height, 4 * t->width)) t->converted = 0;
  }
}
