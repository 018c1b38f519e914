// Drawing for Carbon controls: the current port, Core Graphics calls in the
// port's coordinates (y up from the bottom of the content), theme buttons,
// pictures of our own small format (standing in for "pct" resources), image
// masks and an off-screen world with a copy step.
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONDRAWING_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONDRAWING_H

#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/carbon/CarbonTypes.h"

struct PluginBundle;

typedef std::shared_ptr<ui::Image> CGImageRef;
inline void CGImageRelease(CGImageRef& image) { image.reset(); }
inline size_t CGImageGetWidth(const CGImageRef& i) { return i ? static_cast<size_t>(i->pixelsWide()) : 0; }
inline size_t CGImageGetHeight(const CGImageRef& i) { return i ? static_cast<size_t>(i->pixelsHigh()) : 0; }

// The port drawing calls go to; SetPort returns the previous one.
GrafPtr GetPort();
GrafPtr SetPort(GrafPtr port);
// The port's height, for turning QuickDraw y into Core Graphics y.
int16_t PortHeight(GrafPtr port);

// The background the port erases with, as QuickDraw keeps it: a colour and
// an 8 x 8 pattern (one state for all ports, as the text font). Control
// background routines set them.
struct Pattern {
  uint8_t pat[8];
};
void BackPat(const Pattern* pattern);
void RGBBackColor(const RGBColor* color);
void GetBackColor(RGBColor* color);
void GetBackPattern(Pattern* pattern);
// What a control background routine is told about the device it draws on.
struct ControlBackgroundRec {
  int16_t depth;
  Boolean colorDevice;
};
typedef ControlBackgroundRec* ControlBackgroundPtr;

// A QuickDraw rectangle of the current port as a Core Graphics one.
CGRect CGRectFromQD(const Rect& r);
// Fills the rectangle with the window background.
void EraseRect(const Rect* r);

void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a);
void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a);
void CGContextFillRect(CGContextRef c, const CGRect& r);
void CGContextStrokeRect(CGContextRef c, const CGRect& r);
void CGContextStrokeLine(CGContextRef c, CGPoint a, CGPoint b, double width = 1);
// Interpolation off samples the nearest pixel.
void CGContextDrawImage(CGContextRef c, const CGRect& r, const CGImageRef& image, bool interpolate = true);
// Mac Roman bytes at the baseline point; returns the point after the text.
void CGContextSelectFont(CGContextRef c, const char* family, double size);
CGPoint CGContextShowTextAtPoint(CGContextRef c, double x, double y, const char* text, size_t length);

// A rounded bevel or bevel button face in a QuickDraw rectangle of the port.
OSStatus DrawThemeButton(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info);

// Pictures: the file "<name>.pct" of a bundle's resources: "TPCT", width and
// height (16-bit little-endian, 1..4096), then width x height RGBA pixels,
// rows from the top. Null for a missing, short or malformed file.
struct QDPicture {
  int16_t width = 0, height = 0;
  std::shared_ptr<ui::Image> image;
};
typedef std::shared_ptr<QDPicture> PicHandle;
PicHandle ReadPictureFile(const std::string& path);
PicHandle GetPictureFromBundle(const PluginBundle* bundle, const std::string& name);
bool WritePictureFile(const std::string& path, const ui::Image& image);
Rect QDGetPictureBounds(const PicHandle& pict);
void KillPicture(PicHandle& pict);
void CGContextDrawPicture(CGContextRef c, const CGRect& r, const PicHandle& pict);

// The first image of a PNG resource of a bundle; null when missing.
CGImageRef CGImageFromBundle(const PluginBundle* bundle, const std::string& fileName);

// An 8-bit grey bitmap without alpha (starts black), and a mask made from it.
struct GreyBitmap {
  int width = 0, height = 0;
  std::unique_ptr<uint8_t[]> data;  // width bytes a row, rows from the top
};
// Draws `image` into a new grey bitmap of its size (luminance over black).
std::unique_ptr<GreyBitmap> DrawIntoGreyBitmap(const CGImageRef& image);
// `image` with the grey samples of `mask` as its coverage, read through an
// inverted decode: white keeps a pixel, black removes it. Null when the
// sizes differ or an argument is missing.
CGImageRef CGImageCreateWithGreyMask(const CGImageRef& image, const GreyBitmap& mask);
// A copy whose pixels inside the colour ranges (min, max for red, green,
// blue; 0..255) are transparent; null for bad ranges.
CGImageRef CGImageCreateWithMaskingColors(const CGImageRef& image, const float ranges[6]);

// An off-screen 32-bit world: erase and set pixels in it, then copy a part of
// it into the current context at a port rectangle.
class GWorld {
 public:
  explicit GWorld(const Rect& bounds);
  const Rect& bounds() const { return bounds_; }
  void erase(const Rect& r, const RGBColor& background);
  void setPixel(int h, int v, const RGBColor& c);
  void pixel(int h, int v, uint8_t rgba[4]) const;
  void copyTo(CGContextRef c, const Rect& from) const;

 private:
  Rect bounds_;
  ui::Image image_;
};

#endif
