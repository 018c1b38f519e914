// A rectangle of pixels filled from a gradient along a linear, rectangular,
// square, circular or elliptical profile, rotated and offset. Planes are
// row-major, width x height. Byte mode fills only the byte plane, value mode
// the value and opacity planes, colour mode (neither flag) the colour plane
// (red, green, blue) and the opacity plane.
#ifndef TESSERLACE_HOST_PIXELS_GRADFIELD_H
#define TESSERLACE_HOST_PIXELS_GRADFIELD_H

#include <cstdint>
#include <vector>

class TGradColorBase;

class TGradField {
 public:
  virtual ~TGradField() = default;

  // 1 when the planes were (re)made for this size and the current mode, 0
  // when they were kept; -1, with no planes left, for a size that is not
  // positive, beyond kMaxPixels, or for which memory ran out.
  int Construct(int32_t width, int32_t height);
  void ReleaseAll();
  virtual void Generate(int32_t shape, int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                        TGradColorBase* gradient, int32_t ox, int32_t oy) = 0;
  void GenerateSolid(uint8_t byte, float value, float opacity, uint8_t red, uint8_t green, uint8_t blue);

  // True when the current mode's planes are there for the current size.
  bool HasPlanes() const;

  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  int32_t Width = 0, Height = 0;
  uint8_t Reallocate = 1;
  std::vector<uint8_t> Colour;  // 3 bytes a pixel, or 1 in byte mode
  std::vector<float> Opacity;
  std::vector<float> Value;
  uint8_t ValueMode = 0;
  uint8_t ByteMode = 0;
};

class TGradFieldLinear : public TGradField {
 public:
  // shape 0 linear, 1 rectangle, 2 square, 3 circle, 4 ellipse; others do
  // nothing. (W, H) is the shape's box, (X0, Y0) the field's origin in it.
  void Generate(int32_t shape, int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                TGradColorBase* gradient, int32_t ox, int32_t oy) override;

  void GenerateLinear(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle, TGradColorBase* gradient,
                      int32_t ox, int32_t oy);
  void GenerateRect(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle, TGradColorBase* gradient,
                    int32_t ox, int32_t oy);
  void GenerateSquare(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle, TGradColorBase* gradient,
                      int32_t ox, int32_t oy);
  void GenerateCircle(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle, TGradColorBase* gradient,
                      int32_t ox, int32_t oy);
  void GenerateEllipse(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle,
                       TGradColorBase* gradient, int32_t ox, int32_t oy);

 private:
  // Field pixel (i, j) samples ((i + X0) * scale - offX, (j + Y0) * scale +
  // offY), measured from the box centre (cx, cy) and turned by the angle.
  struct Frame {
    int32_t X0, Y0;
    float scale, offX, offY, cx, cy, sinA, cosA;
  };
  template <typename Profile>
  void Fill(const Frame& frame, TGradColorBase* gradient, Profile profile);
  bool Ready(int32_t W, int32_t H, float scale, const TGradColorBase* gradient) const;
  Frame MakeFrame(int32_t W, int32_t H, int32_t X0, int32_t Y0, float scale, float angle, int32_t ox,
                  int32_t oy) const;
};

#endif
