/*
 * Stateless helpers for the fit factor of an image in a view, for rectangle arithmetic done in
 * place, and for four-byte colours.
 */
#include "host/RectHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The larger ratio wins, so that the whole image fits: 1000 x 500 in a 200 x 200 view gives max(5,
// 2.5) = 5. With both view sides empty the factor is 1.
void CalcProxyScaleFactor(const Rect* image, Rect* view, float* factor) {
  if (!image || !view || !factor) return;
  const float iw = static_cast<float>(image->right - image->left), ih = static_cast<float>(image->bottom - image->top);
  const float vw = static_cast<float>(view->right - view->left), vh = static_cast<float>(view->bottom - view->top);
  // An empty view side says nothing about the scale.
  const float across = vw > 0 ? iw / vw : 0, down = vh > 0 ? ih / vh : 0;
  *factor = vw > 0 || vh > 0 ? std::max(across, down) : 1.0f;
}

void ScaleRect(VRect& r, short a, short b) {
  if (b == 0) return;
  // Multiplying first, in 64 bits, keeps the precision and cannot overflow; the division cuts
  // toward zero, so 1/3 of -100 is -33.
  auto scale = [a, b](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(int64_t{a} * v / b)); };
  r = VRect{scale(r.top), scale(r.left), scale(r.bottom), scale(r.right)};
}

void ShrinkRect(VRect& r, short dx, short dy) {
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right - dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom - dy);
}

void CopyRect(VRect& dst, const VRect& src) { dst = src; }

VRect SetRect(Rect r) { return VRect{r.top, r.left, r.bottom, r.right}; }

void CopyColor(unsigned char dst[4], const unsigned char src[4]) { std::memcpy(dst, src, 4); }

void SetColor(unsigned char colour[4], unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  colour[3] = a;
}
