// Pictures: ARGB images (loaded from PNG, or drawn into off-screen) and RGB
// bitmaps with direct pixel access.
#ifndef TESSERLACE_PLATFORM_UI_IMAGE_H
#define TESSERLACE_PLATFORM_UI_IMAGE_H

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Graphics.h"

struct PluginBundle;

namespace ui {

constexpr int kMaxImageSide = 16384;

class Image {
 public:
  // A transparent image; each side is clamped to 1..kMaxImageSide (NaN: 1).
  explicit Image(Size size);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Null when the file is missing or not a readable PNG.
  static std::shared_ptr<Image> FromPNGFile(const std::string& path);
  // The bundle's resource "<name>.<type>" (type "png"); null when missing.
  static std::shared_ptr<Image> FromBundle(const PluginBundle* bundle, const std::string& name,
                                           const std::string& type = "png");

  Size size() const { return Size{static_cast<double>(width_), static_cast<double>(height_)}; }
  int pixelsWide() const { return width_; }
  int pixelsHigh() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

  // Drawing into the image: a flipped image draws with y growing downwards.
  void setFlipped(bool flipped) { flipped_ = flipped; }
  bool isFlipped() const { return flipped_; }

  // Draws the part `from` (image points, y up; empty = all of it) into `in`
  // of the current context, scaled, with `op` and alpha `fraction`. Without
  // anti-aliasing the pixels are sampled nearest, not interpolated.
  void drawInRect(const Rect& in, const Rect& from, CompositingOperation op, double fraction) const;
  void drawAtPoint(Point at, const Rect& from, CompositingOperation op, double fraction) const;

  bool writePNG(const std::string& path) const;
  // Straight (not premultiplied) RGBA of one pixel, row 0 at the top.
  void pixelAt(int x, int y, uint8_t rgba[4]) const;

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 1, height_ = 1;
  bool flipped_ = false;
};

// Draws into an image for as long as it lives; its context is current.
class ImageFocus {
 public:
  explicit ImageFocus(Image& image);
  ~ImageFocus();
  ImageFocus(const ImageFocus&) = delete;
  ImageFocus& operator=(const ImageFocus&) = delete;
  GraphicsContext& context() { return *context_; }

 private:
  cairo_t* cr_;
  std::unique_ptr<GraphicsContext> context_;
};

// 8 bits a sample, 3 samples (R, G, B), no alpha, rows top-down.
class BitmapImageRep {
 public:
  // Each side is clamped to 1..kMaxImageSide.
  BitmapImageRep(int pixelsWide, int pixelsHigh);
  int pixelsWide() const { return width_; }
  int pixelsHigh() const { return height_; }
  size_t bytesPerRow() const { return static_cast<size_t>(width_) * 3; }
  uint8_t* bitmapData() { return data_.get(); }
  const uint8_t* bitmapData() const { return data_.get(); }
  // Out-of-range coordinates are ignored (set) or read as black (get).
  void setPixel(const unsigned int rgb[3], int x, int y);
  void getPixel(unsigned int rgb[3], int x, int y) const;
  // Draws the bitmap, pixel for point, into `in` of the current context.
  void drawInRect(const Rect& in) const;
  std::shared_ptr<Image> toImage() const;

 private:
  int width_, height_;
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace ui

#endif
