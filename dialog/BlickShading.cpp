/*
 * Derives one unit light vector from the look and then visits each pixel of the bitmap, which must
 * hold three bytes a pixel. Outside the disc it writes the background. Inside, the angle between
 * the sphere's normal and the light gives a highlight strength, which blends the picture towards
 * white or sets a grey level. The cross is drawn last, so the shading cannot cover it.
 */
#include "dialog/BlickShading.h"

#include <algorithm>
#include <cmath>

#include "dialog/BlickGeometry.h"
#include "dialog/BlickPicture.h"

namespace {

double Radians(double degrees) { return degrees * kBlickPi / 180; }

int Clamp255(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }

void DrawCross(ui::BitmapImageRep& bitmap, const BlickLook& look, int cx, int cy, int m) {
  // At elevation 90 the radius is 0 and the cross sits in the centre; at 0 it lies just inside the
  // rim.
  const double r = std::cos(Radians(look.beta)) * 0.99 * m;
  const int x = static_cast<int>(std::cos(Radians(-look.alpha)) * r + cx + 0.5);
  const int y = static_cast<int>(std::sin(Radians(-look.alpha)) * r + cy + 0.5);
  const unsigned int ink[3] = {look.enabled ? 0u : 127u, look.enabled ? 0u : 127u, look.enabled ? 0u : 127u};
  for (int d = -3; d <= 3; ++d) {  // setPixel skips what lies outside
    bitmap.setPixel(ink, x, y + d);
    bitmap.setPixel(ink, x + d, y);
  }
}

}  // namespace

void ShadeBlick(ui::BitmapImageRep& bitmap, const BlickLook& look) {
  const int width = bitmap.pixelsWide(), height = bitmap.pixelsHigh();
  const int cx = width >> 1, cy = height >> 1, m = std::min(cx, cy);
  // Bitmap rows run downwards, which puts the highlight where the user clicked.
  const double b = Radians(look.beta), a = Radians(look.alpha + 90);
  // Azimuth 0 at elevation 0 gives about (1, 0, 0), light from the right; elevation 90 gives (0,
  // 0, 1), light from the viewer.
  double l[3] = {std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)};
  double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  if (len == 0) len = 1;
  for (double& c : l) c /= len;
  // With cx 36 the scale is 0.95, so the rim samples 34.2 pixels from the picture's centre, at
  // columns 1 and 70.
  const double pictureScale = cx > 0 ? 0.95 * 36 / cx : 0;
  const int* bg = look.background;
  uint8_t* row = bitmap.bitmapData();
  for (int y = 0; y < height; ++y, row += bitmap.bytesPerRow()) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = row + static_cast<size_t>(x) * 3;
      const int i = x - cx, j = y - cy;
      const double r2 = double(i) * i + double(j) * j;
      if (r2 > double(m) * m) {
        for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(bg[c], 0, 255));
        continue;
      }
      // On the rim itself z0 is 0; the 1 avoids a division by zero, and w below becomes 0, leaving
      // pure background.
      const double z0 = std::sqrt(double(m) * m - r2), z = z0 == 0 ? 1 : z0;
      double n[3] = {i / z, j / z, 1};
      const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
      const double s = std::max(0.0, (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / nl);
      const double t = s * s * s;
      double d, f;
      if (look.crossHair) {
        // t is already a cube, so these are powers 12 and 18 of s: the highlight is wider while
        // the pointer is over the picker.
        d = look.active ? std::pow(t, 4) : std::pow(t, 6);
        f = 150 * d;
      } else {
        d = std::min(1.0, t + std::pow(t, 20));
        f = 205 * d + 50;
      }
      // Halves the contrast around 128: 50 becomes 89 and 255 becomes 191.
      if (!look.enabled) f = (f - 128) * 0.5 + 128;
      const int g = Clamp255(f);
      // z0 is the sphere's height at this pixel, so with m 36 the fade begins about 34.3 pixels
      // from the centre.
      const double w = z0 / 11;  // the rim fades into the background over 11 pixels
      int out[3];
      if (look.picture) {
        const int pr = std::clamp(static_cast<int>(36 + pictureScale * j), 0, kBlickSide - 1);
        const int pc = std::clamp(static_cast<int>(36 + pictureScale * i), 0, kBlickSide - 1);
        const uint8_t* p = look.picture + (static_cast<size_t>(pr) * kBlickSide + pc) * 3;
        for (int c = 0; c < 3; ++c) {
          // A disabled picker uses the green sample for all three channels, which makes the
          // picture grey.
          const double sample = look.enabled ? p[c] : p[1];
          out[c] = static_cast<int>(sample * (1 - d) + 255 * d);
          if (w < 1) out[c] = std::min(255, static_cast<int>(out[c] * w + bg[c] * (1 - w)));
        }
      } else {
        for (int c = 0; c < 3; ++c) {
          out[c] = g;
          if (w < 1) out[c] = w > 0 ? Clamp255(bg[c] * (1 - w) + g * w) : bg[c];
        }
      }
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(out[c], 0, 255));
    }
  }
  if (look.crossHair) DrawCross(bitmap, look, cx, cy, m);
}
