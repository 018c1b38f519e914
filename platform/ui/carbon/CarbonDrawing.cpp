/*
 * Carries out Carbon-style drawing with the layer's graphics contexts and images. Calls that take
 * a QuickDraw rectangle pass through CGRectFromQD, which flips y using the height of the current
 * port, so SetPort has to come before them; the CGContext calls take y-up coordinates as they are.
 * The port, background and text font are single file-wide values shared by all callers. Picture
 * reading, masking and the off-screen world write straight into cairo image surfaces through
 * PutPixel, between a flush and a mark-dirty call.
 */
#include "platform/ui/carbon/CarbonDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/mac/Bundle.h"
#include "platform/mac/DurableFile.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Text.h"
#include "platform/ui/Theme.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/CarbonWindow.h"

namespace {
GrafPtr gPort = nullptr;
RGBColor gBackColor{0xFFFF, 0xFFFF, 0xFFFF};
Pattern gBackPattern{{0, 0, 0, 0, 0, 0, 0, 0}};  // all background: white
ui::Font gFont = ui::Font::systemFont(13);
// Applies to reading and writing alike, so a picture too large to be read back is never written.
// It also keeps both sides within int16_t.
constexpr int kMaxPictureSide = 4096;

// Straight RGBA into the premultiplied ARGB of a cairo image surface.
void PutPixel(cairo_surface_t* s, int x, int y, const uint8_t rgba[4]) {
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint32_t a = rgba[3];
  const uint32_t r = rgba[0] * a / 255, g = rgba[1] * a / 255, b = rgba[2] * a / 255;
  uint32_t px = (a << 24) | (r << 16) | (g << 8) | b;
  // Rows are found by stride, not width * 4, because cairo may pad them. The pixel is copied as
  // one native-endian 32-bit word, which is how cairo defines ARGB32.
  std::memcpy(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &px, 4);
}

double Luminance(const uint8_t rgba[4]) {
  // Over black: the colour scaled by its coverage.
  const double a = rgba[3] / 255.0;
  // The weights add up to 1, so the result stays within 0..255: opaque white gives 255, white at
  // alpha 128 gives 128.
  return (0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2]) * a;
}
}  // namespace

void BackPat(const Pattern* pattern) {
  if (pattern) gBackPattern = *pattern;
}
void RGBBackColor(const RGBColor* color) {
  if (color) gBackColor = *color;
}
void GetBackColor(RGBColor* color) {
  if (color) *color = gBackColor;
}
void GetBackPattern(Pattern* pattern) {
  if (pattern) *pattern = gBackPattern;
}

GrafPtr GetPort() { return gPort; }
// Callers that switch ports for a while keep the returned port and set it again afterwards.
GrafPtr SetPort(GrafPtr port) {
  GrafPtr old = gPort;
  gPort = port;
  return old;
}
int16_t PortHeight(GrafPtr port) {
  Rect r;
  // The bottom edge serves as the height, which takes the port's top to be 0.
  if (port) return GetWindowPortBounds(port, &r)->bottom;
  // No port: the image being drawn into (an off-screen copy, a test).
  ui::GraphicsContext* c = ui::GraphicsContext::current();
  cairo_surface_t* s = c ? cairo_get_target(c->cairo()) : nullptr;
  // Other surface types have no height to ask for here and give 0, as does having no current
  // context.
  return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE ? int16_t(cairo_image_surface_get_height(s)) : 0;
}

// The bottom edge becomes the origin because y now runs upwards. In a port 200 high, top 10, left
// 20, bottom 30, right 120 becomes x 20, y 170, width 100, height 20.
CGRect CGRectFromQD(const Rect& r) {
  const double h = PortHeight(gPort);
  return CGRectMake(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
}

namespace {
ui::Rect ToUI(const CGRect& r) { return ui::MakeRect(r.origin.x, r.origin.y, r.size.width, r.size.height); }
}  // namespace

// Paints into the current graphics context, and does nothing when there is none or the rectangle
// is null.
void EraseRect(const Rect* r) {
  ui::GraphicsContext* c = ui::GraphicsContext::current();
  if (!c || !r) return;
  c->setFillColor(ui::Color::WindowBackground());
  c->fillRect(ToUI(CGRectFromQD(*r)));
}

void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a) {
  if (c) c->setFillColor(ui::Color::RGB(r, g, b, a));
}
void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a) {
  if (c) c->setStrokeColor(ui::Color::RGB(r, g, b, a));
}
void CGContextFillRect(CGContextRef c, const CGRect& r) {
  if (c) c->fillRect(ToUI(r));
}
void CGContextStrokeRect(CGContextRef c, const CGRect& r) {
  if (c) c->strokeRect(ToUI(r));
}
void CGContextStrokeLine(CGContextRef c, CGPoint a, CGPoint b, double width) {
  if (c) c->strokeLine(ui::Point{a.x, a.y}, ui::Point{b.x, b.y}, width);
}

void CGContextDrawImage(CGContextRef c, const CGRect& r, const CGImageRef& image, bool interpolate) {
  if (!c || !image) return;
  // The save and restore keep the antialias setting from leaking into the caller's later drawing.
  c->saveGraphicsState();
  c->setShouldAntialias(interpolate);
  image->drawInRect(ToUI(r), ui::Rect{}, ui::CompositingOperation::SourceOver, 1);
  c->restoreGraphicsState();
}

// The context is ignored: the font is shared and stays in force for text in every context until
// the next call. A zero, negative, NaN or infinite size falls back to 13.
void CGContextSelectFont(CGContextRef, const char* family, double size) {
  gFont = ui::Font::named(family ? family : "", size > 0 && std::isfinite(size) ? size : 13);
}

// The text takes the context's fill colour. The length is explicit, so the bytes need no
// terminator. The returned x adds the width of the sanitized text, letting a caller continue on
// the same baseline; y is unchanged.
CGPoint CGContextShowTextAtPoint(CGContextRef c, double x, double y, const char* text, size_t length) {
  if (!c || !text) return CGPoint{x, y};
  const std::string s(text, length);
  ui::TextStyle style{gFont, c->fillColor(), ui::TextAlignment::Left};
  ui::DrawString(s, ui::Point{x, y}, style);
  return CGPoint{x + ui::StringWidth(ui::SanitizeUtf8(s), gFont), y};
}

OSStatus DrawThemeButton(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info) {
  if (!bounds || !info || !ui::GraphicsContext::current()) return paramErr;
  const bool pressed = info->state == kThemeStatePressedDown || info->state == kThemeStatePressed;
  const bool on = info->value == kThemeButtonOn;
  // Only this one state draws as disabled. A button that is on gets the same face as a pressed
  // one.
  const bool enabled = info->state != kThemeStateUnavailableInactive;
  const int bezel = kind == kThemeBevelButton ? ui::kRegularSquareBezelStyle : ui::kRoundRectBezelStyle;
  ui::DrawBezel(ToUI(CGRectFromQD(*bounds)), bezel, pressed || on, enabled);
  return noErr;
}

PicHandle ReadPictureFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return nullptr;
  unsigned char head[8];
  if (!f.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "TPCT", 4) != 0) return nullptr;
  // Low byte first: 0x2C, 0x01 is 0x012C, or 300.
  const int w = head[4] | (head[5] << 8), h = head[6] | (head[7] << 8);
  // Checked before the buffer is allocated, so a bad header can ask for at most 4096 x 4096 x 4
  // bytes, 64 MiB.
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) return nullptr;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (!f.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) return nullptr;
  auto pict = std::make_shared<QDPicture>();
  pict->width = static_cast<int16_t>(w);
  pict->height = static_cast<int16_t>(h);
  pict->image = std::make_shared<ui::Image>(ui::Size{double(w), double(h)});
  cairo_surface_t* s = pict->image->surface();
  // Cairo needs a flush before its pixels are touched directly and a mark-dirty afterwards, or it
  // may go on using stale contents.
  cairo_surface_flush(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PutPixel(s, x, y, &pixels[(static_cast<size_t>(y) * w + x) * 4]);
  cairo_surface_mark_dirty(s);
  return pict;
}

PicHandle GetPictureFromBundle(const PluginBundle* bundle, const std::string& name) {
  if (!bundle) return nullptr;
  return ReadPictureFile(BundleResourcePath(bundle, (name + ".pct").c_str()));
}

// Writes the layout ReadPictureFile expects, header bytes low first and rows from the top. False
// means the image is too large or the write failed.
bool WritePictureFile(const std::string& path, const ui::Image& image) {
  const int w = image.pixelsWide(), h = image.pixelsHigh();
  if (w > kMaxPictureSide || h > kMaxPictureSide) return false;
  std::vector<uint8_t> out = {'T', 'P', 'C', 'T', uint8_t(w & 0xFF), uint8_t(w >> 8), uint8_t(h & 0xFF), uint8_t(h >> 8)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t px[4];
      image.pixelAt(x, y, px);
      out.insert(out.end(), px, px + 4);
    }
  return WriteFileDurably(path, std::string(out.begin(), out.end()), 0666) == 0;
}

Rect QDGetPictureBounds(const PicHandle& pict) {
  return pict ? Rect{0, 0, pict->height, pict->width} : Rect{0, 0, 0, 0};
}
void KillPicture(PicHandle& pict) { pict.reset(); }

void CGContextDrawPicture(CGContextRef c, const CGRect& r, const PicHandle& pict) {
  if (pict) CGContextDrawImage(c, r, pict->image, false);
}

CGImageRef CGImageFromBundle(const PluginBundle* bundle, const std::string& fileName) {
  if (!bundle || fileName.empty()) return nullptr;
  return ui::Image::FromPNGFile(BundleResourcePath(bundle, fileName.c_str()));
}

std::unique_ptr<GreyBitmap> DrawIntoGreyBitmap(const CGImageRef& image) {
  if (!image) return nullptr;
  auto g = std::make_unique<GreyBitmap>();
  g->width = image->pixelsWide();
  g->height = image->pixelsHigh();
  g->data = std::make_unique<uint8_t[]>(static_cast<size_t>(g->width) * static_cast<size_t>(g->height));
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x) {
      uint8_t px[4];
      image->pixelAt(x, y, px);
      // Rounds to nearest, since a plain cast would turn 254.99 into 254.
      g->data[static_cast<size_t>(y) * g->width + x] = static_cast<uint8_t>(std::lround(Luminance(px)));
    }
  return g;
}

CGImageRef CGImageCreateWithGreyMask(const CGImageRef& image, const GreyBitmap& mask) {
  // The loops index the mask and the image with the same x and y, so their sizes must match
  // exactly.
  if (!image || !mask.data || mask.width != image->pixelsWide() || mask.height != image->pixelsHigh()) return nullptr;
  auto out = std::make_shared<ui::Image>(image->size());
  cairo_surface_t* s = out->surface();
  cairo_surface_flush(s);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      uint8_t px[4];
      image->pixelAt(x, y, px);
      // Decoded 1 -> 0, a mask sample is an inverse alpha: white keeps the pixel.
      const double decoded = 1.0 - mask.data[static_cast<size_t>(y) * mask.width + x] / 255.0;
      // Works out as alpha * sample / 255, so the mask scales existing transparency and doesn't
      // replace it: alpha 128 under sample 128 becomes 64.
      px[3] = static_cast<uint8_t>(std::lround(px[3] * (1.0 - decoded)));
      PutPixel(s, x, y, px);
    }
  cairo_surface_mark_dirty(s);
  return out;
}

CGImageRef CGImageCreateWithMaskingColors(const CGImageRef& image, const float ranges[6]) {
  if (!image || !ranges) return nullptr;
  // Stated as a negated condition so that a NaN bound, which fails every comparison, is rejected
  // too.
  for (int i = 0; i < 6; i += 2)
    if (!(ranges[i] >= 0 && ranges[i + 1] <= 255 && ranges[i] <= ranges[i + 1])) return nullptr;
  auto out = std::make_shared<ui::Image>(image->size());
  cairo_surface_t* s = out->surface();
  cairo_surface_flush(s);
  for (int y = 0; y < image->pixelsHigh(); ++y)
    for (int x = 0; x < image->pixelsWide(); ++x) {
      uint8_t px[4];
      image->pixelAt(x, y, px);
      bool inside = true;
      // Both ends are inclusive and all three channels must match. With ranges 250..255, a pixel
      // of 255, 255, 249 stays visible.
      for (int i = 0; i < 3; ++i) inside = inside && px[i] >= ranges[2 * i] && px[i] <= ranges[2 * i + 1];
      if (inside) px[3] = 0;
      PutPixel(s, x, y, px);
    }
  cairo_surface_mark_dirty(s);
  return out;
}

// The image is at least 1 x 1 even for empty or inverted bounds. The bounds themselves are kept as
// given, so setPixel then rejects every point.
GWorld::GWorld(const Rect& b)
    : bounds_(b), image_(ui::Size{double(std::max(1, b.right - b.left)), double(std::max(1, b.bottom - b.top))}) {}

void GWorld::erase(const Rect& r, const RGBColor& c) {
  for (int v = std::max(r.top, bounds_.top); v < std::min(r.bottom, bounds_.bottom); ++v)
    for (int h = std::max(r.left, bounds_.left); h < std::min(r.right, bounds_.right); ++h) setPixel(h, v, c);
}

// Takes world coordinates and ignores points outside the bounds; right and bottom are exclusive.
// The high byte of each 16-bit channel is kept, so 0x8000 becomes 128, and the pixel is always
// opaque.
void GWorld::setPixel(int h, int v, const RGBColor& c) {
  if (h < bounds_.left || h >= bounds_.right || v < bounds_.top || v >= bounds_.bottom) return;
  const uint8_t px[4] = {uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 255};
  cairo_surface_t* s = image_.surface();
  cairo_surface_flush(s);
  PutPixel(s, h - bounds_.left, v - bounds_.top, px);
  cairo_surface_mark_dirty(s);
}

void GWorld::pixel(int h, int v, uint8_t rgba[4]) const {
  image_.pixelAt(h - bounds_.left, v - bounds_.top, rgba);
}

// World coordinates double as port coordinates: the part clipped to the bounds lands at the same
// rectangle in the current port.
void GWorld::copyTo(CGContextRef c, const Rect& from) const {
  if (!c) return;
  const Rect r{std::max(from.top, bounds_.top), std::max(from.left, bounds_.left), std::min(from.bottom, bounds_.bottom),
               std::min(from.right, bounds_.right)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The image's own points are y up: its top row is at the largest y.
  const double imageH = image_.pixelsHigh();
  // In a world 100 high with top 0, rows 10 to 30 start at y 100 - 30 = 70.
  const ui::Rect src = ui::MakeRect(r.left - bounds_.left, imageH - (r.bottom - bounds_.top), r.right - r.left,
                                    r.bottom - r.top);
  c->saveGraphicsState();
  c->setShouldAntialias(false);
  // Copy replaces what lies underneath and doesn't blend with it.
  image_.drawInRect(ToUI(CGRectFromQD(r)), src, ui::CompositingOperation::Copy, 1);
  c->restoreGraphicsState();
}
