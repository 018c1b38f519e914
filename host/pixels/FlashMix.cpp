/*
 * Brightens a colour in place by a light colour: EachChannel takes one weight k from the light's
 * mean brightness, runs the given mix on all three channels with it and caps the results.
 */
#include "host/pixels/FlashMix.h"

#include <algorithm>

namespace {

template <typename Channel>
void EachChannel(float r, float g, float b, float& R, float& G, float& B, Channel mix) {
  const float k = (r + g + b) / 765.0f, k1 = 1.0f - k;
  mix(r, R, k, k1);
  mix(g, G, k, k1);
  mix(b, B, k, k1);
  R = std::min(R, 255.0f);
  G = std::min(G, 255.0f);
  B = std::min(B, 255.0f);
}

}  // namespace

void MixAsEnhancedFlash(float r, float g, float b, float& R, float& G, float& B) {
  EachChannel(r, g, b, R, G, B, [](float c, float& D, float k, float k1) {
    // At k = 1 this gives max(c, D), at k = 0 min(c, D).
    const float t = std::min(c, D) * k1 + c * k;
    D = std::max(t, D) * k + t * k1;
  });
}

void MixAsEnhancedFlashPro(float r, float g, float b, float& R, float& G, float& B) {
  EachChannel(r, g, b, R, G, B,
              [](float c, float& D, float k, float k1) { D = (D + c) * k + c * D * k1 / 255.0f; });
}
