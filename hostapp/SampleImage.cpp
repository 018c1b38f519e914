#include "hostapp/SampleImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// Columns x0 <= x < x1 of a shape's box widened by a pixel, clipped to the row.
struct Span {
  int32_t x0, x1;
};
Span Columns(double cx, double half, int32_t width) {
  return {std::max<int32_t>(0, static_cast<int32_t>(std::floor(cx - half - 1))),
          std::min<int32_t>(width, static_cast<int32_t>(std::ceil(cx + half + 1)))};
}
bool RowNear(double py, double cy, double half) { return std::fabs(py - cy) <= half + 1; }

uint16_t Sample(double v) { return static_cast<uint16_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

// The picture is drawn shape by shape over rows, each shape only over the
// pixels its box reaches; the sun's glow and the hill's edge come from
// tables per column and per row, so no pixel calls a transcendental.
RasterImage MakeSampleImage(int32_t width, int32_t height) {
  RasterImage img;
  img.width = std::max(width, 1);
  img.height = std::max(height, 1);
  img.channels = 3;
  img.depth = 8;
  img.samples.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3);
  const double w = img.width, h = img.height, s = std::min(w, h);
  const Colour top{38, 52, 110}, middle{196, 120, 150}, bottom{250, 204, 140};
  const double sunX = 0.68 * w, sunY = 0.42 * h, sunR = 0.09 * s, glow = 0.02 * s * s;
  // exp(-(dx^2 + dy^2) / glow) = exp(-dx^2 / glow) exp(-dy^2 / glow).
  std::vector<double> glowX(static_cast<size_t>(img.width)), hillY(static_cast<size_t>(img.width));
  for (int32_t x = 0; x < img.width; ++x) {
    const double px = x + 0.5, dx = px - sunX;
    glowX[static_cast<size_t>(x)] = std::exp(-dx * dx / glow);
    hillY[static_cast<size_t>(x)] = 0.78 * h - 0.06 * h * std::sin(px / w * 5.0);
  }
  const double frameX = 0.27 * w, frameY = 0.35 * h, frameW = 0.14 * s, frameH = 0.1 * s, frameR = 0.03 * s;
  const double frameLine = 0.006 * s, discX = 0.2 * w, discY = 0.66 * h, discR = 0.07 * s;
  const double boxY = 0.88 * h, boxHalf = 0.02 * s, boxR = 0.006 * s;
  std::vector<Colour> row(static_cast<size_t>(img.width));
  for (int32_t y = 0; y < img.height; ++y) {
    const double py = y + 0.5, t = py / h, dy = py - sunY;
    const Colour sky = t < 0.6 ? Mix(top, middle, t / 0.6) : Mix(middle, bottom, (t - 0.6) / 0.4);
    const double glowRow = 0.45 * std::exp(-dy * dy / glow);
    for (int32_t x = 0; x < img.width; ++x) {
      const double px = x + 0.5, dx = px - sunX, d2 = dx * dx + dy * dy;
      Colour c = Mix(sky, Colour{255, 230, 180}, glowRow * glowX[static_cast<size_t>(x)]);
      // The sun's disc: a square root only on its soft edge.
      const double inner = std::max(0.0, sunR - 0.5), outer = sunR + 0.5;
      if (d2 <= inner * inner)
        c = Colour{255, 244, 214};
      else if (d2 < outer * outer)
        c = Mix(c, Colour{255, 244, 214}, Cover(std::sqrt(d2) - sunR));
      // A hill across the bottom.
      c = Mix(c, Colour{52, 84, 92}, Cover(hillY[static_cast<size_t>(x)] - py) * 0.9);
      row[static_cast<size_t>(x)] = c;
    }
    // A frame, a disc and a band of small squares, each over its own box.
    if (RowNear(py, frameY, frameH + frameLine)) {
      const Span span = Columns(frameX, frameW + frameLine, img.width);
      for (int32_t x = span.x0; x < span.x1; ++x) {
        const double d = RoundedBox(x + 0.5, py, frameX, frameY, frameW, frameH, frameR);
        Colour& c = row[static_cast<size_t>(x)];
        c = Mix(c, Colour{240, 240, 250}, 0.8 * Cover(std::fabs(d) - frameLine));
      }
    }
    if (RowNear(py, discY, discR)) {
      const Span span = Columns(discX, discR, img.width);
      for (int32_t x = span.x0; x < span.x1; ++x) {
        const double ex = x + 0.5 - discX, ey = py - discY;
        Colour& c = row[static_cast<size_t>(x)];
        c = Mix(c, Colour{90, 160, 200}, Cover(std::sqrt(ex * ex + ey * ey) - discR));
      }
    }
    if (RowNear(py, boxY, boxHalf))
      for (int i = 0; i < 5; ++i) {
        const double cx = (0.42 + 0.08 * i) * w;
        const Span span = Columns(cx, boxHalf, img.width);
        for (int32_t x = span.x0; x < span.x1; ++x) {
          Colour& c = row[static_cast<size_t>(x)];
          c = Mix(c, Colour{230, 190 - 20.0 * i, 120 + 25.0 * i},
                  Cover(RoundedBox(x + 0.5, py, cx, boxY, boxHalf, boxHalf, boxR)));
        }
      }
    uint16_t* p = &img.samples[static_cast<size_t>(y) * static_cast<size_t>(img.width) * 3];
    for (const Colour& c : row) *p++ = Sample(c.r), *p++ = Sample(c.g), *p++ = Sample(c.b);
  }
  return img;
}

}  // namespace hostapp
