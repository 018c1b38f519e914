#include "host/pixels/BSplineRegion.h"

#include <algorithm>
#include <cstddef>

#include "host/pixels/BSplineBasis.h"
#include "host/pixels/BSplineTables.h"

namespace {

// Runs sample(gx, gy, s, r, index) over every computed cell of an enlarged
// output, index being the sample's entry in the W * sx wide output.
template <typename Sample>
void EachEnlarged(int32_t W, int32_t H, int32_t sx, int32_t sy, Sample sample) {
  const size_t stride = static_cast<size_t>(W) * static_cast<size_t>(sx);
  for (int32_t gy = 2; gy <= H - 3; ++gy)
    for (int32_t r = 0; r < sy; ++r) {
      const size_t row = (static_cast<size_t>(gy) * sy + r) * stride;
      for (int32_t gx = 2; gx <= W - 3; ++gx)
        for (int32_t s = 0; s < sx; ++s) sample(gx, gy, s, r, row + static_cast<size_t>(gx) * sx + s);
    }
}

// The 4 x 4 window of cell (gx, gy): the sum of weight(i, j) * coef at knot
// (gx + i, gy + j) for i, j = -1 .. 2.
template <typename Weight>
float Window(const float* coef, int32_t W, int32_t gx, int32_t gy, Weight weight) {
  float sum = 0.0f;
  for (int32_t j = -1; j <= 2; ++j)
    for (int32_t i = -1; i <= 2; ++i)
      sum += weight(i, j) * coef[static_cast<size_t>(gy + j) * W + static_cast<size_t>(gx + i)];
  return sum;
}

float Clamp255(float v) { return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v; }

// Truncates toward zero, but a sum that misses a whole value only by the f32
// rounding of its weights (a constant 255 summing to 254.99997) keeps it.
uint8_t TruncatedByte(float v) {
  constexpr float kSlack = 1.0f / 1024.0f;  // far above the rounding, far below a level
  return static_cast<uint8_t>(std::min(Clamp255(v) + kSlack, 255.0f));
}

bool Enlargeable(int32_t sx, int32_t sy, const void* coef, const void* out) { return sx > 0 && sy > 0 && coef && out; }

// The position of sample s of cell g. Taken as g + s / n rather than by
// repeated addition of 1 / n, whose drift moves the samples of a large
// enlargement off their places, and far from the origin past the cell's end
// into the next window.
float At(int32_t g, int32_t s, int32_t n) { return static_cast<float>(g) + static_cast<float>(s) / static_cast<float>(n); }

float KnotFactor(const float* grid, int32_t W, int32_t x, int32_t y) {
  return grid ? grid[static_cast<size_t>(y) * W + static_cast<size_t>(x)] : 1.0f;
}

}  // namespace

bool RSplineRegion(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef, const float* cx,
                   const float* cy, float* out) {
  if (!Enlargeable(sx, sy, coef, out)) return false;
  EachEnlarged(W, H, sx, sy, [&](int32_t gx, int32_t gy, int32_t s, int32_t r, size_t e) {
    const float X = At(gx, s, sx), Y = At(gy, r, sy);
    // A missing cy stands for 1 like a missing cx; 0 made the y axis quadratic.
    out[e] = Clamp255(Window(coef, W, gx, gy, [&](int32_t i, int32_t j) {
      return Bi(gx + i, X, KnotFactor(cx, W, gx + i, gy + j)) * Bi(gy + j, Y, KnotFactor(cy, W, gx + i, gy + j));
    }));
  });
  return true;
}

bool RSplineRegionVar(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef, const float*,
                      const float*, float* out, int32_t flag) {
  if (!Enlargeable(sx, sy, coef, out)) return false;
  EachEnlarged(W, H, sx, sy, [&](int32_t gx, int32_t gy, int32_t s, int32_t r, size_t e) {
    const float X = At(gx, s, sx), Y = At(gy, r, sy);
    out[e] = Window(coef, W, gx, gy, [&](int32_t i, int32_t j) {
      return flag == 0 ? Bi1(gx + i, X) * BiVar1(gy + j, Y) : BiVar1(gx + i, X) * Bi1(gy + j, Y);
    });
  });
  return true;
}

namespace {
// RSplineRegionQuick's weight tables while a call runs, and the last value it
// clamped (one call at a time; nothing reads them afterwards).
float* BSX = nullptr;
float* BSY = nullptr;
float FORIJ = 0.0f;
}  // namespace

bool RSplineRegionQuick(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef, float c,
                        uint8_t* out) {
  if (!Enlargeable(sx, sy, coef, out)) return false;
  const BsMass bsx(CreateBMass(sx, c)), bsy(CreateBMass(sy, c));
  BSX = bsx.get(), BSY = bsy.get();
  if (BSX && BSY)
    EachEnlarged(W, H, sx, sy, [&](int32_t gx, int32_t gy, int32_t s, int32_t r, size_t e) {
      FORIJ = Clamp255(Window(coef, W, gx, gy, [&](int32_t i, int32_t j) {
        return BSX[static_cast<size_t>(i + 1) * sx + s] * BSY[static_cast<size_t>(j + 1) * sy + r];
      }));
      out[e] = TruncatedByte(FORIJ);
    });
  const bool made = BSX && BSY;
  BSX = BSY = nullptr;  // the tables go with bsx and bsy
  return made;
}

bool RSplineRegionQuickB2(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t* data, uint8_t* out,
                          const float* table) {
  // One table serves both axes; differing sizes would read past it.
  if (!Enlargeable(sx, sy, data, out) || !table || sx != sy) return false;
  EachEnlarged(W, H, sx, sy, [&](int32_t gx, int32_t gy, int32_t s, int32_t r, size_t e) {
    float sum = 0.0f;
    for (int32_t j = 0; j <= 2; ++j)
      for (int32_t i = 0; i <= 2; ++i)
        sum += table[static_cast<size_t>(i + 1) * sx + s] * table[static_cast<size_t>(j + 1) * sy + r] *
               static_cast<float>(data[static_cast<size_t>(gy + j) * W + static_cast<size_t>(gx + i)]);
    out[e] = TruncatedByte(sum);
  });
  return true;
}

bool RSplineRegionQuickAiBi(int32_t W, int32_t H, int32_t sx, int32_t sy, const uint8_t*, const float* coef,
                            const float* cx, const float* cy, float* out) {
  if (!Enlargeable(sx, sy, coef, out)) return false;
  const BsMass b2x(CreateBMass2(sx)), ax(CreateBMassA(sx)), b2y(CreateBMass2(sy)), ay(CreateBMassA(sy));
  if (!b2x || !ax || !b2y || !ay) return false;
  EachEnlarged(W, H, sx, sy, [&](int32_t gx, int32_t gy, int32_t s, int32_t r, size_t e) {
    out[e] = Window(coef, W, gx, gy, [&](int32_t i, int32_t j) {
      return fBSX2(i + 1, s, sx, b2x.get(), ax.get(), KnotFactor(cx, W, gx + i, gy + j)) *
             fBSX2(j + 1, r, sy, b2y.get(), ay.get(), KnotFactor(cy, W, gx + i, gy + j));
    });
  });
  return true;
}

namespace {

// The cubic's weights at a knot for the offsets -1 .. 2: values (1/6, 2/3,
// 1/6, 0) and slopes (-1/2, 0, 1/2, 0), each the sum of two knot tables.
struct KnotWeights {
  float value[4], slope[4];
  bool ok = false;
  KnotWeights() {
    const BsMass b2(CreateBMass21()), a(CreateBMassA1()), b2v(CreateBMass2Var1()), av(CreateBMassAVar1());
    if (!b2 || !a || !b2v || !av) return;
    for (int32_t k = 0; k < 4; ++k) {
      value[k] = fBSX21(k, 0, b2.get(), a.get());
      slope[k] = fBSX21(k, 0, b2v.get(), av.get());
    }
    ok = true;
  }
};

// Runs knot(gx, gy, index) over the knots from..W - 1 - until (and likewise
// in y) of a knot output.
template <typename Knot>
void EachKnot(int32_t W, int32_t H, int32_t from, int32_t until, Knot knot) {
  for (int32_t gy = from; gy <= H - 1 - until; ++gy)
    for (int32_t gx = from; gx <= W - 1 - until; ++gx) knot(gx, gy, static_cast<size_t>(gy) * W + static_cast<size_t>(gx));
}

}  // namespace

bool RSplineRegionQuickAiBiVar(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef,
                               const float*, const float*, float* out, int32_t flag) {
  const KnotWeights kw;
  if (!coef || !out || !kw.ok) return false;
  const float* wx = flag == 1 ? kw.slope : kw.value;
  const float* wy = flag == 1 ? kw.value : kw.slope;
  EachKnot(W, H, 2, 2, [&](int32_t gx, int32_t gy, size_t e) {
    out[e] = Window(coef, W, gx, gy, [&](int32_t i, int32_t j) { return wx[i + 1] * wy[j + 1]; });
  });
  return true;
}

bool RSplineRegionQuickAiBi2(int32_t W, int32_t H, const uint8_t*, const float* coef, float* out) {
  const KnotWeights kw;
  if (!coef || !out || !kw.ok) return false;
  EachKnot(W, H, 2, 2, [&](int32_t gx, int32_t gy, size_t e) {
    out[e] = Window(coef, W, gx, gy, [&](int32_t i, int32_t j) { return kw.value[i + 1] * kw.value[j + 1]; });
  });
  return true;
}

bool RSplineRegionQuickAiBi1(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef, const float*,
                             const float*, float* out) {
  if (!coef || !out) return false;
  constexpr float w[4] = {1.0f, 1.0f, -5.0f, 9.0f};  // offsets -2 .. 1
  EachKnot(W, H, 2, 2, [&](int32_t gx, int32_t gy, size_t e) {
    float sum = 0.0f;
    for (int32_t j = -2; j <= 1; ++j) {
      const float* row = coef + static_cast<size_t>(gy + j) * W + gx;
      sum += w[j + 2] * (w[0] * row[-2] + w[1] * row[-1] + w[2] * row[0] + w[3] * row[1]);
    }
    out[e] = sum / 36.0f;
  });
  return true;
}

bool RSplineRegionQuickAiBiVar1(int32_t W, int32_t H, int32_t, int32_t, const uint8_t*, const float* coef,
                                const float*, const float*, float* out, int32_t flag) {
  if (!coef || !out) return false;
  const size_t back = flag != 0 ? 1 : static_cast<size_t>(W > 0 ? W : 0);
  EachKnot(W, H, 1, 0, [&](int32_t, int32_t, size_t e) { out[e] = coef[e] - coef[e - back]; });
  return true;
}
