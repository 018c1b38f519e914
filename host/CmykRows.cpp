#include "host/CmykRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The 8-bit value of a suite colour's slot.
inline uint8_t Narrow(uint8_t v) { return v; }
inline uint8_t Narrow(uint16_t v) { return Convert16to8(v); }

#if defined(__SSE2__)
// Four converted colours to four opaque RGBA pixels a step (the slots' bytes
// moved down one; 16-bit slots narrowed first, packus capping v >> 7 at 255
// as Convert16to8 does); how many pixels were done.
ptrdiff_t OpaqueRgbaLanes(const Color8* c, ptrdiff_t cols, uint8_t* d) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  ptrdiff_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_srli_epi32(v, 8), opaque));
  }
  return i;
}
ptrdiff_t OpaqueRgbaLanes(const Color16* c, ptrdiff_t cols, uint8_t* d) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  ptrdiff_t i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i])), 7);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c[i + 2])), 7);
    const __m128i v = _mm_packus_epi16(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_srli_epi32(v, 8), opaque));
  }
  return i;
}
#else
template <typename Color>
ptrdiff_t OpaqueRgbaLanes(const Color*, ptrdiff_t, uint8_t*) { return 0; }
#endif

// A row of converted suite colours (R, G, B in slots 1..3) as RGBA bytes: the
// alpha the host sample at `alpha` (every `pixel` bytes), else 255.
template <typename Color>
void ScatterRgba(const Color* c, ptrdiff_t cols, const uint8_t* alpha, size_t pixel, uint8_t* d) {
  for (ptrdiff_t i = OpaqueRgbaLanes(c, cols, d); i < cols; ++i) {
    for (int k = 0; k < 3; ++k) d[4 * i + k] = Narrow(c[i][k + 1]);
    d[4 * i + 3] = 255;
  }
  if (!alpha) return;
  for (ptrdiff_t i = 0; i < cols; ++i, alpha += pixel) {
    std::remove_cv_t<std::remove_reference_t<decltype(c[i][0])>> a;
    std::memcpy(&a, alpha, sizeof a);
    d[4 * i + 3] = Narrow(a);
  }
}

// Rows [0, rows) of a CMYK host source as 8-bit RGBA rows at dst through the
// colour-space suite (Color8 for 8-bit samples, Color16 for 16-bit ones);
// alpha is plane 4 when asked for, else 255.
template <typename Color>
void CmykRowsToRgba(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, CmykToRgbRun& convert,
                    uint8_t* dst, ptrdiff_t dstRowBytes) {
  const size_t rowBytes = static_cast<size_t>(cols) * (4 + static_cast<size_t>(src.planes * src.SampleBytes()));
  ForColourBlocks<Color>(
      rows, cols, rowBytes,
      [&](ptrdiff_t r, Color* c) {
        const uint8_t* s = src.Pixel(r, 0);
        if (src.planes == 4) {  // a colour is the host's pixel
          std::memcpy(c, s, static_cast<size_t>(cols) * sizeof(Color));
        } else {
          const size_t pixel = static_cast<size_t>(src.planes * src.SampleBytes());
          for (ptrdiff_t i = 0; i < cols; ++i, s += pixel) std::memcpy(c[i], s, sizeof(Color));
        }
        return static_cast<size_t>(cols);
      },
      [&](Color* c, size_t n) { convert.ConvertColours(c, n); },
      [&](ptrdiff_t r, const Color* c, size_t) {
        ScatterRgba(c, cols, alpha ? src.Pixel(r, 0) + 4 * src.SampleBytes() : nullptr,
                    static_cast<size_t>(src.planes * src.SampleBytes()), dst + r * dstRowBytes);
      });
}

}  // namespace

void CmykToRgba(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, CmykToRgbRun& convert,
                uint8_t* dst, ptrdiff_t dstRowBytes) {
  if (src.deep) CmykRowsToRgba<Color16>(src, rows, cols, alpha, convert, dst, dstRowBytes);
  else CmykRowsToRgba<Color8>(src, rows, cols, alpha, convert, dst, dstRowBytes);
}


void CMYKtoRGB(int c, int m, int y, unsigned char k, unsigned char& r, unsigned char& g, unsigned char& b) {
  auto channel = [k](int ink) { return static_cast<unsigned char>(ink + k > 254 ? 0 : std::min(255, 255 - (ink + k))); };
  r = channel(c);
  g = channel(m);
  b = channel(y);
}

