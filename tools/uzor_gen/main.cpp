// Writes the plug-in's pattern image: a 100 x 100 grey relief that tiles
// seamlessly and changes softly from texel to texel, so that the bump map
// shades like frost on glass. Deterministic: the same file on every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/Bmp.h"

namespace {

constexpr int kSize = 100;
constexpr double kTwoPi = 6.283185307179586;

// A small fixed generator, so the picture does not depend on the C library.
struct Lcg {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
};

std::vector<double> Relief() {
  std::vector<double> h(kSize * kSize, 0.0);
  Lcg rng{0x7E55E7u};
  // Whole cycles across the tile keep every wave periodic; ridged waves
  // (1 - |sin|) give the crystalline creases, smooth ones the slow swell.
  for (int wave = 0; wave < 48; ++wave) {
    int fx = static_cast<int>(rng.Next() * 11) - 5, fy = static_cast<int>(rng.Next() * 11) - 5;
    if (fx == 0 && fy == 0) continue;
    double phase = rng.Next() * kTwoPi, amplitude = std::pow(fx * fx + fy * fy, -0.65);
    bool ridged = wave % 3 != 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        double s = std::sin(kTwoPi * (fx * x + fy * y) / kSize + phase);
        h[y * kSize + x] += amplitude * (ridged ? 1.0 - std::fabs(s) : 0.5 * s);
      }
  }
  // Two wrap-around box blurs round off the ridges' creases.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> b(h.size());
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += h[((y + dy + kSize) % kSize) * kSize + (x + dx + kSize) % kSize];
        b[y * kSize + x] = sum / 9;
      }
    h.swap(b);
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uzor_gen <output.bmp>\n");
    return 2;
  }
  std::vector<double> h = Relief();
  double lo = h[0], hi = h[0];
  for (double v : h) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
  std::vector<uint8_t> rgb;
  rgb.reserve(h.size() * 3);
  for (double v : h) {
    // Mid-grey with a moderate swing: the bump amount comes from the filter.
    auto g = static_cast<uint8_t>(std::lround(40 + 175 * (v - lo) / (hi - lo)));
    rgb.insert(rgb.end(), {g, g, g});
  }
  if (!SaveBMP(rgb.data(), kSize, kSize, 0, argv[1])) {
    std::fprintf(stderr, "uzor_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
