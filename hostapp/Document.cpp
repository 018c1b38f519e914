/*
 * Works out what a document's mode implies, how large a layer may be and which rectangle the
 * filter covers. AddLayer takes its planes and depth from the document's mode and its extent from
 * width and height, so these must be set before the first layer is added, as Filled does. The
 * checked byte count comes before any samples are shaped or allocated.
 */
#include "hostapp/Document.h"

#include <algorithm>

namespace hostapp {

bool CheckedImageBytes(int64_t width, int64_t height, int64_t planes, int64_t bytesPerSample, uint64_t limit,
                       size_t* bytes) {
  // Tested before the casts below, which would turn -1 into an enormous unsigned number.
  if (width < 0 || height < 0 || planes < 0 || bytesPerSample < 0) return false;
  uint64_t total = 0;
  // Each product is checked by itself because a wrapped total could slip under the limit: 2^32 by
  // 2^32 would wrap to 0.
  if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height), &total) ||
      __builtin_mul_overflow(total, static_cast<uint64_t>(planes), &total) ||
      __builtin_mul_overflow(total, static_cast<uint64_t>(bytesPerSample), &total))
    return false;
  if (total > limit || total > SIZE_MAX) return false;
  if (bytes) *bytes = static_cast<size_t>(total);
  return true;
}

int ColorChannelsOfMode(int16_t mode) {
  switch (mode) {
    case plugInModeGrayScale:
    case plugInModeGray16:
      return 1;
    case plugInModeRGBColor:
    case plugInModeRGB48:
      return 3;
    case plugInModeCMYKColor:
    case plugInModeCMYK64:
      return 4;
    default:
      return 0;
  }
}

int DepthOfMode(int16_t mode) {
  return mode == plugInModeGray16 || mode == plugInModeRGB48 || mode == plugInModeCMYK64 ? 16 : 8;
}

bool IsCmykMode(int16_t mode) { return mode == plugInModeCMYKColor || mode == plugInModeCMYK64; }

int16_t ModeFor(int colorChannels, int depth) {
  const bool deep = depth == 16;
  switch (colorChannels) {
    case 1:
      return deep ? plugInModeGray16 : plugInModeGrayScale;
    case 4:
      return deep ? plugInModeCMYK64 : plugInModeCMYKColor;
    default:
      return deep ? plugInModeRGB48 : plugInModeRGBColor;
  }
}

Document Document::Filled(int32_t width, int32_t height, int16_t planes, int16_t mode, uint16_t value) {
  Document d;
  d.width = width;
  d.height = height;
  d.mode = mode;
  std::string error;
  // Four planes mean transparency in an RGB mode but none in a CMYK one. If AddLayer refuses, the
  // document comes back with no layers, which is the caller's only sign of failure.
  d.AddLayer("Background", planes > d.colorChannels(), value, &error);
  return d;
}

bool Document::AddLayer(const std::string& name, bool transparency, uint16_t value, std::string* error, bool allocate) {
  Layer l;
  l.name = name;
  l.transparency = transparency;
  size_t bytes = 0;
  if (colorChannels() == 0 || width <= 0 || height <= 0 || width > kMaxDocumentSide || height > kMaxDocumentSide ||
      !CheckedImageBytes(width, height, planes(l), 2, kMaxDocumentBytes, &bytes)) {
    if (error) *error = "the document is too large or of an unknown mode";
    return false;
  }
  if (allocate) l.samples.Reset(width, height, planes(l), depth(), value);
  else l.samples.Shape(width, height, planes(l), depth());
  layers.push_back(std::move(l));
  // The newest layer is the topmost and becomes the filter's target; a refused layer returns
  // earlier and leaves layers and target as they were.
  target = layers.size() - 1;
  return true;
}

VRect Document::FilterRect() const {
  // An absent selection, or one whose size does not match the document, means the whole document.
  if (selection.size() != pixelCount()) return VRect{0, 0, height, width};
  // The bounds start inside out so that the first selected pixel sets all four. Bottom and right
  // are exclusive: a lone pixel at x 3, y 5 gives top 5, left 3, bottom 6, right 4.
  int32_t top = height, left = width, bottom = 0, right = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = selection.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      // Partly selected pixels count too; only 0 is outside.
      if (!row[x]) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
      left = std::min(left, x);
      right = std::max(right, x + 1);
    }
  }
  // A selected pixel makes bottom at least 1, so 0 means nothing was selected, and the inside-out
  // start values must not be returned.
  if (bottom == 0) return VRect{0, 0, 0, 0};
  return VRect{top, left, bottom, right};
}

}  // namespace hostapp
