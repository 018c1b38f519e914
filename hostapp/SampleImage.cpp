#include "hostapp/SampleImage.h"

#include <algorithm>
#include <cmath>

namespace hostapp {

namespace {

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of a shape from its signed distance (negative inside), one pixel of soft edge.
double Cover(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

double RoundedBox(double x, double y, double cx, double cy, double hw, double hh, double r) {
  const double qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

RasterImage MakeSampleImage(int32_t width, int32_t height) {
  RasterImage img;
  img.width = std::max(width, 1);
  img.height = std::max(height, 1);
  img.channels = 3;
  img.depth = 8;
  img.samples.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3);
  const double w = img.width, h = img.height, s = std::min(w, h);
  const Colour top{38, 52, 110}, middle{196, 120, 150}, bottom{250, 204, 140};
  for (int32_t y = 0; y < img.height; ++y) {
    for (int32_t x = 0; x < img.width; ++x) {
      const double px = x + 0.5, py = y + 0.5, t = py / h;
      Colour c = t < 0.6 ? Mix(top, middle, t / 0.6) : Mix(middle, bottom, (t - 0.6) / 0.4);
      // Sun with a glow.
      const double sun = std::hypot(px - 0.68 * w, py - 0.42 * h);
      c = Mix(c, Colour{255, 230, 180}, 0.45 * std::exp(-sun * sun / (0.02 * s * s)));
      c = Mix(c, Colour{255, 244, 214}, Cover(sun - 0.09 * s));
      // A hill across the bottom.
      const double hill = py - (0.78 * h - 0.06 * h * std::sin(px / w * 5.0));
      c = Mix(c, Colour{52, 84, 92}, Cover(-hill) * 0.9);
      // A frame, a disc and a band of small squares.
      c = Mix(c, Colour{240, 240, 250}, 0.8 * Cover(std::fabs(RoundedBox(px, py, 0.27 * w, 0.35 * h, 0.14 * s, 0.1 * s, 0.03 * s)) - 0.006 * s));
      c = Mix(c, Colour{90, 160, 200}, Cover(std::hypot(px - 0.2 * w, py - 0.66 * h) - 0.07 * s));
      for (int i = 0; i < 5; ++i) {
        const double cx = (0.42 + 0.08 * i) * w, cy = 0.88 * h;
        c = Mix(c, Colour{230, 190 - 20.0 * i, 120 + 25.0 * i}, Cover(RoundedBox(px, py, cx, cy, 0.02 * s, 0.02 * s, 0.006 * s)));
      }
      uint16_t* p = &img.samples[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint16_t>(std::clamp(std::lround(c.r), 0L, 255L));
      p[1] = static_cast<uint16_t>(std::clamp(std::lround(c.g), 0L, 255L));
      p[2] = static_cast<uint16_t>(std::clamp(std::lround(c.b), 0L, 255L));
    }
  }
  return img;
}

}  // namespace hostapp
