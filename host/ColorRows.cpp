#include "host/ColorRows.h"

#include "host/HostPixels.h"
#include "host/PixelUtils.h"
#include "host/Staging.h"

namespace {

constexpr int16_t kRGB = plugIncolorServicesRGBSpace;
constexpr int16_t kCMYK = plugIncolorServicesCMYKSpace;

bool SuiteConverts8(const PSColorSpaceSuite1* s) { return s && s->Convert8; }
bool SuiteConverts16(const PSColorSpaceSuite1* s) { return s && s->Convert16; }

}  // namespace

void PlainHostCmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]) {
  CMYKtoRGB(255 - cmyk[0], 255 - cmyk[1], 255 - cmyk[2], static_cast<unsigned char>(255 - cmyk[3]), rgb[0], rgb[1],
            rgb[2]);
}

void PlainRgbToHostCmyk(const uint8_t rgb[3], uint8_t cmyk[4]) {
  short c, m, y, k;
  RGBtoCMYK(rgb[0], rgb[1], rgb[2], c, m, y, k);
  cmyk[0] = static_cast<uint8_t>(255 - c);
  cmyk[1] = static_cast<uint8_t>(255 - m);
  cmyk[2] = static_cast<uint8_t>(255 - y);
  cmyk[3] = static_cast<uint8_t>(255 - k);
}

CmykToRgbRun::CmykToRgbRun(bool deep, CmykFallback fallback)
    : suite_(kPSColorSpaceSuite, 1), deep_(deep), fallback_(fallback) {}

void CmykToRgbRun::Convert(const uint16_t* cmyk, uint8_t* rgb, size_t n) {
  if (n > kMaxColours) {
    Convert(cmyk, rgb, kMaxColours);
    Convert(cmyk + 4 * kMaxColours, rgb + 3 * kMaxColours, n - kMaxColours);
    return;
  }
  const int16_t count = static_cast<int16_t>(n);
  if (deep_ && SuiteConverts16(suite_.get())) {
    if (!c16_) c16_.reset(new Color16[kMaxColours]);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) c16_[i][k] = cmyk[4 * i + k];
    if (suite_->Convert16(kCMYK, kRGB, c16_.get(), count) == kSPNoError) {
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = Convert16to8(c16_[i][k + 1]);
      return;
    }
  } else if (!deep_ && SuiteConverts8(suite_.get())) {
    if (!c8_) c8_.reset(new Color8[kMaxColours]);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) c8_[i][k] = static_cast<uint8_t>(cmyk[4 * i + k]);
    if (suite_->Convert8(kCMYK, kRGB, c8_.get(), count) == kSPNoError) {
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = c8_[i][k + 1];
      return;
    }
  }
  // No suite, or it refused this run: never leave the colours unset.
  for (size_t i = 0; i < n; ++i) {
    uint8_t c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = deep_ ? Convert16to8(cmyk[4 * i + k]) : static_cast<uint8_t>(cmyk[4 * i + k]);
    fallback_(c, rgb + 3 * i);
  }
}

RgbToCmykRun::RgbToCmykRun(bool deep) : suite_(kPSColorSpaceSuite, 1), deep_(deep) {}

void RgbToCmykRun::Convert(const uint8_t* rgb, uint16_t* cmyk, size_t n) {
  if (n > kMaxColours) {
    Convert(rgb, cmyk, kMaxColours);
    Convert(rgb + 3 * kMaxColours, cmyk + 4 * kMaxColours, n - kMaxColours);
    return;
  }
  const int16_t count = static_cast<int16_t>(n);
  if (deep_ && SuiteConverts16(suite_.get())) {
    if (!c16_) c16_.reset(new Color16[kMaxColours]);
    for (size_t i = 0; i < n; ++i) {
      c16_[i][0] = 32768;  // carries no colour
      for (int k = 0; k < 3; ++k) c16_[i][k + 1] = Widen8to16(rgb[3 * i + k]);
    }
    if (suite_->Convert16(kRGB, kCMYK, c16_.get(), count) == kSPNoError) {
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) cmyk[4 * i + k] = c16_[i][k];
      return;
    }
  } else if (!deep_ && SuiteConverts8(suite_.get())) {
    if (!c8_) c8_.reset(new Color8[kMaxColours]);
    for (size_t i = 0; i < n; ++i) {
      c8_[i][0] = 255;  // carries no colour
      for (int k = 0; k < 3; ++k) c8_[i][k + 1] = rgb[3 * i + k];
    }
    if (suite_->Convert8(kRGB, kCMYK, c8_.get(), count) == kSPNoError) {
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) cmyk[4 * i + k] = c8_[i][k];
      return;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t c[4];
    PlainRgbToHostCmyk(rgb + 3 * i, c);
    for (int k = 0; k < 4; ++k) cmyk[4 * i + k] = deep_ ? Widen8to16(c[k]) : c[k];
  }
}
