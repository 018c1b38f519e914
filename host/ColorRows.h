// Runs of pixels converted between the host's CMYK samples and 8-bit RGB:
// through the host's colour-space suite when it is there, else through the
// plain conversions (inverted host CMYK, 255 = no ink).
#ifndef TESSERLACE_HOST_COLORROWS_H
#define TESSERLACE_HOST_COLORROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/ScopedSuite.h"
#include "platform/pluginapi/PluginAPI.h"

// The suite converts at most this many colours in one call.
constexpr size_t kMaxColours = 32767;

// 8-bit host CMYK <-> RGB; each is the exact inverse of the other on RGB.
void PlainHostCmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]);
void PlainRgbToHostCmyk(const uint8_t rgb[3], uint8_t cmyk[4]);
using CmykFallback = void (*)(const uint8_t cmyk[4], uint8_t rgb[3]);

class CmykToRgbRun {
 public:
  // deep: the CMYK samples are 16-bit host values.
  CmykToRgbRun(bool deep, CmykFallback fallback = PlainHostCmykToRgb);
  bool HasSuite() const { return static_cast<bool>(suite_); }
  // n pixels (given to the suite in runs of kMaxColours): 4 host samples a pixel in, 3 bytes a pixel out.
  void Convert(const uint16_t* cmyk, uint8_t* rgb, size_t n);

 private:
  ScopedSuite<PSColorSpaceSuite1> suite_;
  bool deep_;
  CmykFallback fallback_;
  std::unique_ptr<Color8[]> c8_;  // work arrays of kMaxColours, made on first use
  std::unique_ptr<Color16[]> c16_;
};

class RgbToCmykRun {
 public:
  explicit RgbToCmykRun(bool deep);
  bool HasSuite() const { return static_cast<bool>(suite_); }
  // n pixels, in runs as above: 3 bytes a pixel in, 4 host samples a pixel out
  // (16-bit values for a deep run).
  void Convert(const uint8_t* rgb, uint16_t* cmyk, size_t n);

 private:
  ScopedSuite<PSColorSpaceSuite1> suite_;
  bool deep_;
  std::unique_ptr<Color8[]> c8_;  // work arrays of kMaxColours, made on first use
  std::unique_ptr<Color16[]> c16_;
};

#endif
