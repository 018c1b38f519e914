/*
 * Fills a tile with gradient samples, laid out by mode: single bytes, float values with opacity,
 * or RGB bytes with opacity. Construct allocates the planes for the mode flags set at that time,
 * and the generators write nothing unless the planes fit the current mode. Each shape checks its
 * input, takes the geometry from MakeFrame and gives Fill a profile, which turns a point into a
 * gradient position, 1 at the centre for all shapes but the linear one. Fill then asks the
 * gradient for that position and stores the answer.
 */
#include "host/pixels/GradField.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "host/ImageGlobals.h"
#include "host/pixels/GradColor.h"

namespace {

constexpr double kDegree = 0.017453288659453392;  // pi / 180 in single precision, widened

size_t Pixels(int32_t w, int32_t h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

}  // namespace

// Compares the plane sizes with the current flags, so changing the mode without a new Construct
// makes this false instead of letting a generator write past a plane. ByteMode wins when both
// flags are set.
bool TGradField::HasPlanes() const {
  if (Width <= 0 || Height <= 0) return false;
  const size_t n = Pixels(Width, Height);
  if (ByteMode) return Colour.size() == n;
  if (ValueMode) return Opacity.size() == n && Value.size() == n;
  return Colour.size() == 3 * n && Opacity.size() == n;
}

int TGradField::Construct(int32_t width, int32_t height) {
  // Returns 0 when the planes are kept, with their old contents, 1 when new zeroed ones are made
  // and -1 on failure. Reallocate forces one new allocation and is then cleared.
  if (!Reallocate && width == Width && height == Height && HasPlanes()) return 0;
  ReleaseAll();
  Reallocate = 0;
  // The product is taken in 64 bits: 50000 x 50000 would overflow int32_t before the limit could
  // be tested.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return -1;
  const size_t n = Pixels(width, height);
  try {
    if (ByteMode) {
      Colour.assign(n, 0);
    } else if (ValueMode) {
      Opacity.assign(n, 0.0f);
      Value.assign(n, 0.0f);
    } else {
      Colour.assign(3 * n, 0);
      Opacity.assign(n, 0.0f);
    }
  } catch (const std::bad_alloc&) {
    // A later plane may fail after an earlier one was made, so all are dropped. Width and Height
    // are set only after success and stay 0 here.
    ReleaseAll();
    return -1;
  }
  Width = width;
  Height = height;
  return 1;
}

void TGradField::ReleaseAll() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(Colour);
  std::vector<float>().swap(Opacity);
  std::vector<float>().swap(Value);
  Width = Height = 0;
}

void TGradField::GenerateSolid(uint8_t byte, float value, float opacity, uint8_t red, uint8_t green, uint8_t blue) {
  if (!HasPlanes()) return;
  if (ByteMode) {
    std::fill(Colour.begin(), Colour.end(), byte);
    return;
  }
  // Both remaining modes have an opacity plane; only the second fill differs.
  std::fill(Opacity.begin(), Opacity.end(), opacity);
  if (ValueMode) {
    std::fill(Value.begin(), Value.end(), value);
    return;
  }
  for (size_t i = 0; i < Colour.size(); i += 3) {
    Colour[i] = red;
    Colour[i + 1] = green;
    Colour[i + 2] = blue;
  }
}

void TGradFieldLinear::Generate(int32_t shape, int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                TGradColorBase* gradient, int32_t ox, int32_t oy) {
  switch (shape) {
    case 0: return GenerateLinear(W, H, X0, Y0, scale, angle, gradient, ox, oy);
    case 1: return GenerateRect(W, H, X0, Y0, scale, angle, gradient, ox, oy);
    case 2: return GenerateSquare(W, H, X0, Y0, scale, angle, gradient, ox, oy);
    case 3: return GenerateCircle(W, H, X0, Y0, scale, angle, gradient, ox, oy);
    case 4: return GenerateEllipse(W, H, X0, Y0, scale, angle, gradient, ox, oy);
    default: return;  // an unknown shape leaves the planes as they are
  }
}

bool TGradFieldLinear::Ready(int32_t W, int32_t H, float scale, const TGradColorBase* gradient) const {
  // A zero or unbounded scale would divide the value plane by zero or fill it
  // with NaN.
  return HasPlanes() && W > 0 && H > 0 && gradient && std::isfinite(scale) && scale != 0.0f;
}

TGradFieldLinear::Frame TGradFieldLinear::MakeFrame(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale,
                                                    float angle, int32_t ox, int32_t oy) const {
  Frame f{};
  f.X0 = X0;
  f.Y0 = Y0;
  f.scale = scale;
  if (ValueMode || ByteMode) {  // colour mode ignores the offset
    // The offset is in thousandths of half the input width: ox = 500 with _widthIn = 800 moves the
    // shape by 200 full-size pixels.
    f.offX = static_cast<float>(ox) * static_cast<float>(_widthIn) / 2000.0f;
    f.offY = static_cast<float>(oy) * static_cast<float>(_heightIn) / 2000.0f;
  }
  // Integer halves, so a width of 5 has its centre at 2 and a width of 1 at 0.
  f.cx = static_cast<float>(W / 2);
  f.cy = static_cast<float>(H / 2);
  const float a = static_cast<float>(angle * kDegree);
  f.sinA = std::sin(a);
  f.cosA = std::cos(a);
  return f;
}

template <typename Profile>
void TGradFieldLinear::Fill(const Frame& f, TGradColorBase* gradient, Profile profile) {
  for (int32_t j = 0; j < Height; ++j)
    for (int32_t i = 0; i < Width; ++i) {
      // Tile pixels become full-size ones: i = 10 with X0 = 90 and scale 2 is 200. offX is
      // subtracted but offY added, so a positive oy moves the shape up.
      const float x = static_cast<float>(int64_t{i} + f.X0) * f.scale - f.offX;
      const float y = static_cast<float>(int64_t{j} + f.Y0) * f.scale + f.offY;
      const float dx = x - f.cx, dy = y - f.cy;
      // u and v are the point in axes turned by the angle; a profile that uses only dx and dy is
      // free to ignore the turn.
      const float u = f.cosA * dx - f.sinA * dy, v = f.sinA * dx + f.cosA * dy;
      // The position is not limited here and drops below 0 outside the shape, so the gradient must
      // cope with it.
      const float p = profile(dx, dy, u, v);
      const size_t e = static_cast<size_t>(j) * static_cast<size_t>(Width) + static_cast<size_t>(i);
      float opacity = 0.0f;
      if (ByteMode) {
        Colour[e] = gradient->GetGradient(p);
      } else if (ValueMode) {
        // Values shrink with the preview: 100 at scale 4 is stored as 25. Ready has already turned
        // away a scale of 0.
        Value[e] = gradient->GetValue(p, opacity) / f.scale;
        Opacity[e] = opacity;
      } else {
        gradient->GetColor(p, Colour[3 * e], Colour[3 * e + 1], Colour[3 * e + 2], opacity);
        Opacity[e] = opacity;
      }
    }
}

// With a box of width or height 1 a half-size is 0: such a shape is skipped
// where its profile would divide by it.

void TGradFieldLinear::GenerateLinear(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                      TGradColorBase* gradient, int32_t ox, int32_t oy) {
  // The linear profile divides only by H, so W is not checked.
  if (!Ready(1, H, scale, gradient)) return;
  const Frame f = MakeFrame(W, H, X0, Y0, scale, angle, ox, oy);
  const float h = static_cast<float>(H);
  // At angle 0 this is 1 - y / H, 1 at the top edge and 0 at the bottom: with H = 100, y = 25
  // gives 0.75.
  Fill(f, gradient, [&](float dx, float dy, float, float) { return 1.0f - (dx * f.sinA + dy * f.cosA + f.cy) / h; });
}

void TGradFieldLinear::GenerateRect(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                    TGradColorBase* gradient, int32_t ox, int32_t oy) {
  if (!Ready(W, H, scale, gradient)) return;
  const Frame f = MakeFrame(W, H, X0, Y0, scale, angle, ox, oy);
  if (f.cx == 0.0f || f.cy == 0.0f) return;
  // The nearer edge decides: with half-sizes 200 and 100, u = 100 and v = 25 give 1 - max(0.5,
  // 0.25) = 0.5, and the box edge gives 0.
  Fill(f, gradient,
       [&](float, float, float u, float v) { return 1.0f - std::max(std::fabs(u) / f.cx, std::fabs(v) / f.cy); });
}

void TGradFieldLinear::GenerateSquare(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                      TGradColorBase* gradient, int32_t ox, int32_t oy) {
  if (!Ready(W, H, scale, gradient)) return;
  const Frame f = MakeFrame(W, H, X0, Y0, scale, angle, ox, oy);
  // The larger half-size serves both axes, so contours stay square: with half-sizes 200 and 100,
  // the middle of the top edge is still at 0.5.
  const float side = std::max(f.cx, f.cy);
  if (side == 0.0f) return;
  Fill(f, gradient,
       [&](float, float, float u, float v) { return 1.0f - std::max(std::fabs(u), std::fabs(v)) / side; });
}

void TGradFieldLinear::GenerateCircle(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                      TGradColorBase* gradient, int32_t ox, int32_t oy) {
  if (!Ready(W, H, scale, gradient)) return;
  const Frame f = MakeFrame(W, H, X0, Y0, scale, angle, ox, oy);
  // Squared half-diagonal, so position 0 falls on the corners. The profile uses the unturned dx
  // and dy, and the angle has no effect.
  const float reach = f.cx * f.cx + f.cy * f.cy;
  if (reach == 0.0f) return;
  Fill(f, gradient, [&](float dx, float dy, float, float) { return 1.0f - (dx * dx + dy * dy) / reach; });
}

void TGradFieldLinear::GenerateEllipse(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                                       TGradColorBase* gradient, int32_t ox, int32_t oy) {
  if (!Ready(W, H, scale, gradient)) return;
  const Frame f = MakeFrame(W, H, X0, Y0, scale, angle, ox, oy);
  const float w = static_cast<float>(W), h = static_cast<float>(H);
  // The aspect ratio in floating point: as an integer quotient it was 0.
  const float fx = W > H ? 1.0f : w / h, fy = W > H ? h / w : 1.0f;
  const float reach = f.cx * f.cx + f.cy * f.cy;
  if (!(fx > 0.0f) || !(fy > 0.0f) || reach == 0.0f) return;
  Fill(f, gradient, [&](float, float, float u, float v) {
    // The shorter axis is stretched to match the longer: 200 x 100 has fy = 0.5 and reach 12500,
    // so u = 100 and v = 50 both give 1 - 10000 / 12500 = 0.2.
    const float a = u / fx, b = v / fy;
    return 1.0f - (a * a + b * b) / reach;
  });
}
