/*
 * Lights a round spot into an RGBA tile, or writes a radial ramp as a byte mask. The two spot
 * renderers pick a pixel mix from their table by mode; Render limits the light colour and hands
 * the mix to EachLitPixel, which finds the pixels inside the circle and calls it with their
 * falloff. Pixels are changed in place, so a second call adds its light to the first.
 */
#include "host/pixels/FlashHotSpot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/pixels/ChannelBlend.h"

namespace {

// A result of the mix as a byte; the lower limit guards a strength beyond
// 100 %, which can push a mix below 0.
uint8_t ToByte(double v) { return static_cast<uint8_t>(v > 0.0 ? std::min(std::trunc(v), 255.0) : 0.0); }

// The limits are tested before the cast because converting a double beyond the int32_t range is
// undefined; NaN gives 0.
int32_t ClampIndex(double v, int32_t hi) {
  if (!(v > 0.0)) return 0;
  return v >= hi ? hi : static_cast<int32_t>(v);
}

// The pixel c, not the light K, picks the branch: with K = 200, c = 64 gives 25600 / 255 = 100,
// and c = 200 gives 255 - 23 = 232.
int OverlayLight(int K, int c) { return (c <= 127 ? (2 * K * c) / 255 : 255 - (2 * (255 - K) * (255 - c)) / 255) & 0xFF; }

// Runs lit(pixel, f) for every tile pixel inside the spot with its falloff f.
template <typename Lit>
void EachLitPixel(uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H, int32_t X0, int32_t Y0,
                  float scale, int32_t px, int32_t py, int32_t strength, int32_t size, int32_t boost, Lit lit) {
  if (!image || width <= 0 || height <= 0 || !(scale > 0.0f) || !std::isfinite(scale)) return;
  // Every ratio in floating point: the percentages and thousandths are ints.
  const double r = size / 100.0 * (std::max(W, H) / 2) / scale;
  // A radius of 0 has to stop here, because the falloff divides by r.
  if (!(r * r > 0.0) || !std::isfinite(r)) return;
  // Full-size positions are divided by scale to reach tile pixels, then the tile's start is taken
  // off. Dividing py by -2000 turns y upward: py = 500 puts the centre at a quarter of H from the
  // top.
  const double cx = W * (px / 2000.0 + 0.5) / scale - X0;
  const double cy = H * (py / -2000.0 + 0.5) / scale - Y0;
  // The box reaches the last column and row of the tile too.
  const int32_t x0 = ClampIndex(std::trunc(cx - r - 1.0), width), x1 = ClampIndex(std::trunc(cx + r + 1.0), width);
  const int32_t y0 = ClampIndex(std::trunc(cy - r - 1.0), height), y1 = ClampIndex(std::trunc(cy + r + 1.0), height);
  const double gain = strength / 100.0, steep = boost / 50.0 + 1.0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (!(d2 <= r * r)) continue;
      // Steepness widens the fully lit core: boost 50 doubles the ramp, so a pixel at 3/4 of the
      // radius gets 0.5 and the inner half gets 1. Strength is applied after the limit, so 150
      // percent gives f up to 1.5 and the mixes must limit their own results.
      const double f = gain * std::clamp((1.0 - std::sqrt(d2) / r) * steep, 0.0, 1.0);
      lit(image + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4, f);
    }
}

void MixToward(uint8_t* p, const int K[3], double f) {
  for (int ch = 0; ch < 3; ++ch) p[ch] = ToByte(K[ch] * f + p[ch] * (1.0 - f));
}

void Overlay(uint8_t* p, const int K[3], double f) {
  for (int ch = 0; ch < 3; ++ch) p[ch] = ToByte(OverlayLight(K[ch], p[ch]) * f + p[ch] * (1.0 - f));
}

// The light is dimmed by f first, then soft-lit with the pixel, and added again with weight q. For
// a black result L is -0.25 and q 0.4125, for a white one 0.9125; q is lowest, 0.35, at a quarter
// of full brightness.
void SoftFlash(uint8_t* p, const int K[3], double f) {
  int kf[3], s[3];
  for (int ch = 0; ch < 3; ++ch) {
    kf[ch] = static_cast<int>(std::trunc(K[ch] * f));
    s[ch] = ChannelBlend_SoftLight(kf[ch], p[ch]);
  }
  const float L = static_cast<float>(s[0] + s[1] + s[2]) / 765.0f - 0.25f;
  const float q = std::min(1.0f, L * L + 0.35f);
  for (int ch = 0; ch < 3; ++ch) p[ch] = ToByte(static_cast<float>(kf[ch]) * q + static_cast<float>(s[ch]));
}

using PixelMix = void (*)(uint8_t*, const int*, double);

void Render(PixelMix mix, uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H, int32_t X0, int32_t Y0,
            float scale, int32_t px, int32_t py, int32_t strength, int32_t size, int32_t boost, int32_t R, int32_t G,
            int32_t B) {
  const int K[3] = {std::clamp(R, 0, 255), std::clamp(G, 0, 255), std::clamp(B, 0, 255)};
  EachLitPixel(image, width, height, W, H, X0, Y0, scale, px, py, strength, size, boost,
               [&](uint8_t* p, double f) { mix(p, K, f); });
}

}  // namespace

void RenderFlashHotSpotSimple(uint8_t mode, uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H,
                              int32_t X0, int32_t Y0, float scale, int32_t px, int32_t py, int32_t strength,
                              int32_t size, int32_t boost, int32_t R, int32_t G, int32_t B) {
  static const PixelMix kModes[7] = {nullptr, MixToward, MixToward, Overlay, Overlay, MixToward, MixToward};
  // The mode is checked before the table is read: it has seven slots, and slot 0 holds no
  // function.
  if (mode == 0 || mode > 6) return;
  Render(kModes[mode], image, width, height, W, H, X0, Y0, scale, px, py, strength, size, boost, R, G, B);
}

void RenderFlashHotSpot(uint8_t mode, uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H,
                        int32_t X0, int32_t Y0, float scale, int32_t px, int32_t py, int32_t strength, int32_t size,
                        int32_t boost, int32_t R, int32_t G, int32_t B) {
  static const PixelMix kModes[7] = {nullptr, SoftFlash, SoftFlash, Overlay, Overlay, SoftFlash, SoftFlash};
  if (mode == 0 || mode > 6) return;
  Render(kModes[mode], image, width, height, W, H, X0, Y0, scale, px, py, strength, size, boost, R, G, B);
}

void GenerateFlashGradient(uint8_t* mask, int32_t width, int32_t height, int32_t W, int32_t H, int32_t X0,
                           int32_t Y0, float scale, int32_t ox, int32_t oy) {
  if (!mask || width <= 0 || height <= 0) return;
  const int32_t cx = W / 2, cy = H / 2;
  // The squared half-diagonal, so the ramp follows the squared distance and needs no root: in a
  // 200 x 200 image a pixel 100 right of the centre gets 1 - 10000 / 20000 = 0.5, stored as 127.
  const float reach = static_cast<float>(cx) * cx + static_cast<float>(cy) * cy;
  if (!(reach > 0.0f)) return;  // an image of 1 x 1 has no ramp to divide by
  const float offX = static_cast<float>(W) / 2000.0f * ox, offY = static_cast<float>(H) / 2000.0f * oy;
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      // Here tile pixels are multiplied up to full size, the reverse of the hot spot's geometry.
      // The sum is made in 64 bits so that a large X0 cannot overflow it.
      const float x = static_cast<float>(int64_t{i} + X0) * scale - offX - static_cast<float>(cx);
      const float y = static_cast<float>(int64_t{j} + Y0) * scale + offY - static_cast<float>(cy);
      float p = 1.0f - (x * x + y * y) / reach;
      p = p > 0.0f ? std::min(p, 1.0f) : 0.0f;
      mask[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] =
          static_cast<uint8_t>(p * 255.0f);
    }
}

void AddFlash(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t&, int32_t&, int32_t&) {}
