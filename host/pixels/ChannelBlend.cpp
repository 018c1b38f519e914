/*
 * Works out one mixed channel from a base and a blend channel, with one small integer formula for
 * each mode. The header's mode list is expanded twice here, into the public functions and into the
 * name table, so both follow one order and a new mode needs a formula named F plus the mode's
 * name. Each public function passes its formula to Mix, which limits the inputs, runs the formula
 * and fades its result in by alpha.
 */
#include "host/pixels/ChannelBlend.h"

#include <algorithm>
#include <cstdlib>

namespace {

int LowByte(int v) { return v & 0xFF; }

// Values from outside 0..255 would overflow the products below.
int Channel(int v) { return std::clamp(v, 0, 255); }

// A = 200, B = 64 gives 255 - 14080 / 128 = 145; A = 100, B = 192 gives 25600 / 127 = 201. Neither
// divisor can be 0: B = 0 is answered apart, and 511 - 2 * B is still 1 at B = 255.
int VividLight(int A, int B) {
  int v;
  if (B < 128)
    v = B == 0 ? 0 : std::max(0, 255 - (256 * (255 - A)) / (2 * B));
  else
    v = std::min(255, (256 * A) / (511 - 2 * B));
  return std::min(v, 255);
}

// This is A + B - 255 with a floor of 0, as adding 1 and dropping 256 takes off 255: 200 and 100
// give 301, then 45.
int Substract(int A, int B) { return A + B <= 254 ? 0 : LowByte(A + B + 1); }

int FNormal(int, int B) { return B; }
int FDark(int A, int B) { return LowByte(std::min(A, B)); }
int FMult(int A, int B) { return LowByte(A * B / 255); }
int FAverage(int A, int B) { return LowByte((A + B) / 2); }
int FSubstract(int A, int B) { return Substract(A, B); }
int FDifference(int A, int B) { return LowByte(std::abs(A - B)); }
// The low byte of ~x is 255 - x, so 200 and 100 give 255 - 45 = 210.
int FNegation(int A, int B) { return LowByte(~std::abs(255 - A - B)); }
int FExclusion(int A, int B) { return LowByte(A + B - (2 * A * B) / 255); }
int FLinearBurn(int A, int B) { return Substract(A, B); }
int FSmoke(int A, int B) {
  const float b = static_cast<float>(B) / 255.0f;
  return static_cast<int>(static_cast<float>(A * B / 255) * b + static_cast<float>(B) * (1.0f - b));
}
int FAdd(int A, int B) { return std::clamp(A + B, 0, 255); }
int FScreen(int A, int B) { return LowByte(255 - (((255 - A) * (255 - B)) >> 8)); }
int FOverlay(int A, int B) {
  return LowByte(B < 128 ? (2 * A * B) / 255 : 255 - LowByte((2 * (255 - A) * (255 - B)) / 255));
}
int FColorDodge(int A, int B) { return LowByte(B == 255 ? 255 : std::min(255, (256 * A) / (255 - B))); }
int FColorBurn(int A, int B) { return LowByte(B == 0 ? 0 : std::max(0, 255 - (256 * (255 - A)) / B)); }
int FSoftLight(int A, int B) {
  const float m = static_cast<float>((A >> 1) + 64);
  const float f = B < 128 ? 2.0f * m * (static_cast<float>(B) / 255.0f)
                          : 255.0f - 2.0f * (255.0f - m) * static_cast<float>(255 - B) / 255.0f;
  return LowByte(static_cast<int>(f));
}
int FLinearLight(int A, int B) {
  if (B < 128) return LowByte(A + 2 * B <= 254 ? 0 : A + 2 * B - 255);
  return LowByte(std::min(255, A + 2 * B - 256));
}
int FVividLight(int A, int B) { return LowByte(VividLight(A, B)); }
int FPinLight(int A, int B) { return LowByte(A < 128 ? std::min(2 * A, B) : std::max(2 * A - 256, B)); }
int FHardMix(int A, int B) { return VividLight(A, B) <= 127 ? 0 : 255; }
int FGlow(int A, int B) { return LowByte(A == 255 ? 255 : std::min(255, (B * B) / (255 - A))); }
int FReflect(int A, int B) { return LowByte(B == 255 ? 255 : std::min(255, (A * A) / (255 - B))); }
// The negative difference wraps to 255 - |A - B|: 200 and 100 give -101, then 155.
int FPhoenix(int A, int B) { return LowByte(std::min(A, B) - std::max(A, B) - 1); }

// The inputs are limited even at alpha 0, so a base of 300 comes back as 255. The sum is
// truncated: base 100 with blend value 201 at alpha 0.5 gives 150.
void Mix(int& A, int B, float alpha, int (*blend)(int, int)) {
  const int a = Channel(A), b = Channel(B);
  const float op = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;  // NaN gives 0
  const float f = static_cast<float>(blend(a, b));
  A = static_cast<int>(f * op + static_cast<float>(a) * (1.0f - op));
}

}  // namespace

#define TESSERLACE_DEFINE_BLEND(mode) \
  void ChannelBlend_##mode##WithAlpha(int& A, int B, float alpha) { Mix(A, B, alpha, F##mode); }
TESSERLACE_CHANNEL_BLEND_MODES(TESSERLACE_DEFINE_BLEND)
#undef TESSERLACE_DEFINE_BLEND

#define TESSERLACE_BLEND_ROW(mode) {#mode, ChannelBlend_##mode##WithAlpha},
const ChannelBlendMode kChannelBlendModes[23] = {TESSERLACE_CHANNEL_BLEND_MODES(TESSERLACE_BLEND_ROW)};
#undef TESSERLACE_BLEND_ROW

int ChannelBlend_SoftLight(int A, int B) {
  const int a = Channel(A), b = Channel(B);
  const int m = LowByte(a * b / 255);
  return LowByte(255 - (((255 - m) * (255 - b)) >> 8));
}
