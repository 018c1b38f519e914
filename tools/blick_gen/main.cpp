// Writes the light picker's sphere picture: 72 x 72 pixels, 8-bit RGB. The
// picker lays its highlight over it, so this is the unlit globe: a cold blue
// ball, darker towards its rim, with a faint six-armed frost star on it.
// Deterministic: the same file on every build.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/png_write/PngWrite.h"

namespace {

constexpr int kSide = 72;
constexpr double kPi = 3.141592653589793;

// Brightness of the frost star at (x, y) from the centre: six arms, each
// with two side branches, fading outwards.
double Frost(double x, double y, double radius) {
  const double r = std::hypot(x, y);
  if (r > radius) return 0;
  double best = 0;
  for (int arm = 0; arm < 6; ++arm) {
    const double a = arm * kPi / 3, ux = std::cos(a), uy = std::sin(a);
    const double along = x * ux + y * uy, across = std::fabs(-x * uy + y * ux);
    if (along > 0) best = std::max(best, std::exp(-across * across / 0.8) * (1 - along / radius));
    for (double at : {0.35, 0.6}) {  // side branches leave the arm at 60 degrees
      const double bx = at * radius * ux, by = at * radius * uy;
      for (int side : {-1, 1}) {
        const double b = a + side * kPi / 3, vx = std::cos(b), vy = std::sin(b);
        const double dx = x - bx, dy = y - by;
        const double t = dx * vx + dy * vy, off = std::fabs(-dx * vy + dy * vx);
        if (t > 0 && t < 0.25 * radius) best = std::max(best, std::exp(-off * off / 0.6) * (1 - t / (0.25 * radius)) * 0.8);
      }
    }
  }
  return best;
}

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(kSide * kSide * 3);
  const double c = (kSide - 1) / 2.0, radius = kSide / 2.0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = x - c, dy = y - c, r = std::min(1.0, std::hypot(dx, dy) / radius);
      const double shade = 0.55 + 0.45 * std::sqrt(std::max(0.0, 1 - r * r));  // a ball, darker at the rim
      const double frost = Frost(dx, dy, radius * 0.9);
      const double base[3] = {52, 92, 150};
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
      for (int k = 0; k < 3; ++k) {
        double v = base[k] * shade + (235 - base[k] * shade) * 0.55 * frost;
        p[k] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blick_gen <output.png>\n");
    return 2;
  }
  if (!WritePng(argv[1], Picture().data(), kSide, kSide, false)) {
    std::fprintf(stderr, "blick_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
