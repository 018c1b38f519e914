// The host's colour engine: conversions among RGB, HSB, CMYK, Lab, Gray and
// HSL (the colour-services space numbers). RGB and CMYK convert by integer
// rules that make RGB -> CMYK -> RGB exact. CMYK components follow the
// document's stored convention: full scale = no ink.
#ifndef TESSERLACE_HOSTAPP_COLORENGINE_H
#define TESSERLACE_HOSTAPP_COLORENGINE_H

#include <cstdint>

namespace hostapp {

bool IsKnownColorSpace(int space);

// The integer rules between RGB and stored CMYK at full scale `scale`, for
// components already within 0..scale: red = cyan's stored value plus black's
// minus the scale (at least 0); black's stored value is the brightest channel.
inline int32_t StoredCmykToRgbChannel(int32_t ink, int32_t k, int32_t scale) {
  const int32_t v = ink + k - scale;
  return v < 0 ? 0 : v;
}
inline void RgbToStoredCmyk(int32_t r, int32_t g, int32_t b, int32_t scale, int32_t out[4]) {
  const int32_t k = r > g ? (r > b ? r : b) : (g > b ? g : b);
  out[0] = r + scale - k, out[1] = g + scale - k, out[2] = b + scale - k, out[3] = k;
}

// The same on runs of colours in the colour-space suite's layout, in place:
// stored C, M, Y, K in slots 0..3; R, G, B in slots 1..3 (slot 0 left as it
// was). 8-bit colours at full scale 255, 16-bit ones at 32768 (larger
// components clamped as ConvertScaled clamps them).
void StoredCmykToRgbColors(uint8_t (*colors)[4], int32_t count);
void StoredCmykToRgbColors(uint16_t (*colors)[4], int32_t count);
void RgbToStoredCmykColors(uint8_t (*colors)[4], int32_t count);
void RgbToStoredCmykColors(uint16_t (*colors)[4], int32_t count);

// 8-bit RGB pixels of three bytes to stored CMYK colours, and back.
void RgbPixelsToStoredCmyk8(const uint8_t* rgb, int32_t count, uint8_t (*cmyk)[4]);
void StoredCmykToRgbPixels8(const uint8_t (*cmyk)[4], int32_t count, uint8_t* rgb);

// Components scaled to 0..scale (255 or 32768). RGB, HSB, HSL and Lab use
// components 0..2 (hue as a fraction of a turn, Lab's L as 0..100 % of scale,
// a and b offset by half the scale); Gray uses component 0; CMYK all four.
// Components that a space does not use are left as they were.
bool ConvertScaled(int from, int to, int32_t scale, int32_t c[4]);

// The colour-space suite's 4-byte colours: RGB-like spaces keep byte 0 free
// and put their components in bytes 1..3, Gray in byte 1, CMYK in bytes 0..3.
bool ConvertColor8(int from, int to, uint8_t c[4]);
bool ConvertColor16(int from, int to, uint16_t c[4]);

// The colour services' components: RGB, CMYK and Gray 0..255; HSB and HSL
// hue 0..359 degrees with the other two 0..255; Lab L 0..100, a and b -128..127.
bool ConvertServiceColor(int from, int to, int16_t c[4]);

}  // namespace hostapp

#endif
