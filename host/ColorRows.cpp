/*
 * Converts runs of colours between inverted host CMYK and RGB in two tiers. ConvertColours offers
 * the array to the colour-space suite through SuiteInRuns, which returns how many leading colours
 * it finished, and the plain rule completes the tail from that index. Convert wraps this for
 * packed samples: unpack into a work array, convert in place, pack three bytes a pixel. The work
 * arrays belong to the object, so two threads must not call Convert on one object at once.
 */
#include "host/ColorRows.h"

#include <algorithm>

#include "host/HostPixels.h"
#include "host/PixelUtils.h"
#include "host/Staging.h"

namespace {

constexpr int16_t kRGB = plugIncolorServicesRGBSpace;
constexpr int16_t kCMYK = plugIncolorServicesCMYKSpace;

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

namespace {

// Colours given to a suite proc in runs of kMaxColours; how many it
// converted before it was found missing or refused a run.
template <typename Color, typename Proc>
size_t SuiteInRuns(Proc proc, int16_t from, int16_t to, Color* colours, size_t n) {
  if (!proc) return 0;
  size_t done = 0;
  while (done < n) {
    // The proc takes an int16_t count, so a run stops at 32767: 70000 colours go as 32767, 32767
    // and 4466, and a refusal of the second run returns 32767.
    const size_t count = std::min(n - done, kMaxColours);
    if (proc(from, to, colours + done, static_cast<int16_t>(count)) != kSPNoError) break;
    done += count;
  }
  return done;
}

}  // namespace

CmykToRgbRun::CmykToRgbRun(bool deep, CmykFallback fallback)
    : suite_(kPSColorSpaceSuite, 1), deep_(deep), fallback_(fallback) {}

void CmykToRgbRun::ConvertColours(Color8* colours, size_t n) {
  // The suite is asked only when the element width matches the run; 8-bit colours given to a deep
  // run all take the fallback.
  const size_t done = suite_ && !deep_ ? SuiteInRuns(suite_->Convert8, kCMYK, kRGB, colours, n) : 0;
  // No suite, or it refused the rest: the fallback rule, never colours left unset.
  for (size_t i = done; i < n; ++i) {
    // Input and output share slots 1 to 3, so the result waits in rgb until the fallback has read
    // all four inks.
    uint8_t rgb[3];
    fallback_(colours[i], rgb);
    for (int k = 0; k < 3; ++k) colours[i][k + 1] = rgb[k];
  }
}

void CmykToRgbRun::ConvertColours(Color16* colours, size_t n) {
  const size_t done = suite_ && deep_ ? SuiteInRuns(suite_->Convert16, kCMYK, kRGB, colours, n) : 0;
  for (size_t i = done; i < n; ++i) {
    uint8_t c[4], rgb[3];
    for (int k = 0; k < 4; ++k) c[k] = Convert16to8(colours[i][k]);
    fallback_(c, rgb);
    for (int k = 0; k < 3; ++k) colours[i][k + 1] = Widen8to16(rgb[k]);
  }
}

void CmykToRgbRun::Convert(const uint16_t* cmyk, uint8_t* rgb, size_t n) {
  // The work arrays hold kMaxColours entries, so a longer run is split; a pixel is 4 samples in
  // but 3 bytes out, hence the two offsets.
  if (n > kMaxColours) {
    Convert(cmyk, rgb, kMaxColours);
    Convert(cmyk + 4 * kMaxColours, rgb + 3 * kMaxColours, n - kMaxColours);
    return;
  }
  if (deep_) {
    if (!c16_) c16_.reset(new Color16[kMaxColours]);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) c16_[i][k] = cmyk[4 * i + k];
    ConvertColours(c16_.get(), n);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) rgb[3 * i + k] = Convert16to8(c16_[i][k + 1]);
    return;
  }
  if (!c8_) c8_.reset(new Color8[kMaxColours]);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) c8_[i][k] = static_cast<uint8_t>(cmyk[4 * i + k]);
  ConvertColours(c8_.get(), n);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = c8_[i][k + 1];
}

RgbToCmykRun::RgbToCmykRun(bool deep) : suite_(kPSColorSpaceSuite, 1), deep_(deep) {}

void RgbToCmykRun::ConvertColours(Color8* colours, size_t n) {
  const size_t done = suite_ && !deep_ ? SuiteInRuns(suite_->Convert8, kRGB, kCMYK, colours, n) : 0;
  for (size_t i = done; i < n; ++i) {
    // Copied out first, because the CMYK result overwrites the slots that hold R, G and B.
    const uint8_t rgb[3] = {colours[i][1], colours[i][2], colours[i][3]};
    PlainRgbToHostCmyk(rgb, colours[i]);
  }
}

void RgbToCmykRun::ConvertColours(Color16* colours, size_t n) {
  const size_t done = suite_ && deep_ ? SuiteInRuns(suite_->Convert16, kRGB, kCMYK, colours, n) : 0;
  for (size_t i = done; i < n; ++i) {
    const uint8_t rgb[3] = {Convert16to8(colours[i][1]), Convert16to8(colours[i][2]), Convert16to8(colours[i][3])};
    uint8_t c[4];
    PlainRgbToHostCmyk(rgb, c);
    for (int k = 0; k < 4; ++k) colours[i][k] = Widen8to16(c[k]);
  }
}
