/*
 * Holds pixel images on cairo surfaces, loads and saves them as PNG, and draws them scaled into
 * the current graphics context. Image keeps premultiplied ARGB32 pixels with row 0 at the top, and
 * ImageFocus makes such a surface the current drawing target for as long as it lives.
 * BitmapImageRep keeps plain RGB bytes instead and is converted to an Image to be drawn. Sides are
 * held between 1 and kMaxImageSide.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/mac/Bundle.h"

namespace ui {

namespace {

// Fractions are cut off, so 12.9 gives 12. Infinity gives 1 like NaN, not the maximum.
int ClampSide(double v) {
  if (!std::isfinite(v) || v < 1) return 1;
  return v > kMaxImageSide ? kMaxImageSide : static_cast<int>(v);
}

}  // namespace

Image::Image(Size size) : width_(ClampSide(size.width)), height_(ClampSide(size.height)) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
}

Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::FromPNGFile(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns an error surface, not null, so it is destroyed on this path as well.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // The PNG may load in another pixel format, so it is copied into an ARGB32 surface, which
  // pixelAt() depends on. The SOURCE operator copies alpha as it is instead of blending.
  auto img = std::make_shared<Image>(Size{static_cast<double>(w), static_cast<double>(h)});
  cairo_t* cr = cairo_create(img->surface_);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return img;
}

std::shared_ptr<Image> Image::FromBundle(const PluginBundle* bundle, const std::string& name,
                                         const std::string& type) {
  if (!bundle || name.empty()) return nullptr;
  std::string file = type.empty() ? name : name + "." + type;
  return FromPNGFile(BundleResourcePath(bundle, file.c_str()));
}

void Image::drawInRect(const Rect& in, const Rect& from, CompositingOperation op, double fraction) const {
  GraphicsContext* g = GraphicsContext::current();
  if (!g || IsEmptyRect(in)) return;
  Rect src = IsEmptyRect(from) ? MakeRect(0, 0, width_, height_) : from;
  if (!std::isfinite(in.width()) || !std::isfinite(in.height()) || !std::isfinite(src.width()) ||
      !std::isfinite(src.height()))
    return;
  cairo_t* cr = g->cairo();
  const bool nearest = !g->shouldAntialias();
  CompositingOperation saved = g->compositingOperation();
  // composite() reads the operation from the context, so op is set there for this call and the
  // caller's is put back afterwards.
  g->setCompositingOperation(op);
  g->composite(in, fraction, [&] {
    cairo_rectangle(cr, in.origin.x, in.origin.y, in.size.width, in.size.height);
    cairo_clip(cr);
    // Maps src onto in: cairo applies these from the last to the first, moving src's corner to
    // zero, scaling, then moving to in's corner. A 20 wide src in a 40 wide in is scaled by 2. In
    // a y-up context src is measured from the image's bottom edge, in a flipped one from its top.
    cairo_translate(cr, in.origin.x, in.origin.y);
    cairo_scale(cr, in.width() / src.width(), in.height() / src.height());
    cairo_translate(cr, -src.origin.x, -src.origin.y);
    if (!g->isFlipped()) {  // image rows run downwards
      cairo_translate(cr, 0, height_);
      cairo_scale(cr, 1, -1);
    }
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (op == CompositingOperation::SourceOver)  // no group: the fraction applies here
      cairo_paint_with_alpha(cr, std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0);
    else
      cairo_paint(cr);
  });
  g->setCompositingOperation(saved);
}

void Image::drawAtPoint(Point at, const Rect& from, CompositingOperation op, double fraction) const {
  Rect src = IsEmptyRect(from) ? MakeRect(0, 0, width_, height_) : from;
  drawInRect(MakeRect(at.x, at.y, src.width(), src.height()), src, op, fraction);
}

bool Image::writePNG(const std::string& path) const {
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Undoes the premultiplication, rounding to nearest: a stored 64 with alpha 128 gives (64 * 255 +
// 64) / 128 = 128. Row 0 is the top one, and positions outside the image read as transparent
// black.
void Image::pixelAt(int x, int y, uint8_t rgba[4]) const {
  std::memset(rgba, 0, 4);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  uint32_t a = p >> 24;
  rgba[3] = static_cast<uint8_t>(a);
  if (a == 0) return;
  for (int c = 0; c < 3; ++c) {
    uint32_t v = (p >> (16 - 8 * c)) & 255;  // ARGB32: R in bits 16..23
    rgba[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
  }
}

ImageFocus::ImageFocus(Image& image) : cr_(cairo_create(image.surface())) {
  context_ = std::make_unique<GraphicsContext>(cr_, image.pixelsHigh(), image.isFlipped());
}

ImageFocus::~ImageFocus() {
  // The context goes first: it draws through cr_, and its destructor makes the previous context
  // current again.
  context_.reset();
  cairo_destroy(cr_);
}

// The pixels start black. The buffer is sized from the clamped sides, so width_ and height_ must
// be declared before data_. The size_t cast keeps the product out of int arithmetic.
BitmapImageRep::BitmapImageRep(int w, int h)
    : width_(ClampSide(w)), height_(ClampSide(h)), data_(new uint8_t[static_cast<size_t>(width_) * 3 * height_]()) {}

// Writes outside the bitmap are ignored, and components above 255 saturate, so 300 is stored as
// 255.
void BitmapImageRep::setPixel(const unsigned int rgb[3], int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = data_.get() + static_cast<size_t>(y) * bytesPerRow() + static_cast<size_t>(x) * 3;
  for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(rgb[c], 255u));
}

void BitmapImageRep::getPixel(unsigned int rgb[3], int x, int y) const {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const uint8_t* p = data_.get() + static_cast<size_t>(y) * bytesPerRow() + static_cast<size_t>(x) * 3;
  for (int c = 0; c < 3; ++c) rgb[c] = p[c];
}

// Every pixel becomes opaque, so the colours need no premultiplying.
std::shared_ptr<Image> BitmapImageRep::toImage() const {
  auto img = std::make_shared<Image>(Size{static_cast<double>(width_), static_cast<double>(height_)});
  cairo_surface_t* s = img->surface();
  cairo_surface_flush(s);
  unsigned char* base = cairo_image_surface_get_data(s);
  const ptrdiff_t stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + y * stride);
    const uint8_t* p = data_.get() + static_cast<size_t>(y) * bytesPerRow();
    for (int x = 0; x < width_; ++x, p += 3)
      row[x] = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  cairo_surface_mark_dirty(s);
  return img;
}

void BitmapImageRep::drawInRect(const Rect& in) const {
  // Builds a new Image on each call; the empty source rectangle stands for the whole image.
  toImage()->drawInRect(in, Rect{}, CompositingOperation::SourceOver, 1);
}

}  // namespace ui
