// A picture holder: width x height pixels, three 16-bit samples (R, G, B)
// each and the same picture in 8-bit samples, rows from the first stored.
#ifndef TESSERLACE_DIALOG_TBMPCOLOR_H
#define TESSERLACE_DIALOG_TBMPCOLOR_H

#include <cstdint>
#include <vector>

struct TBmpColor {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> rgb;
  std::vector<uint8_t> rgb8;

  // Largest picture the holder takes.
  static constexpr int32_t kMaxSide = 1 << 15;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  TBmpColor() = default;
  TBmpColor(const TBmpColor&) = default;
  TBmpColor& operator=(const TBmpColor&) = default;
  ~TBmpColor() { FreeData(); }

  // Empties the holder: both buffers and the size.
  void FreeData();
  // Both buffers for w x h pixels, zeroed. False, and the holder empty, for a
  // size that is not positive or too large.
  bool Allocate(int32_t w, int32_t h);
  // Reads a BMP file of 24 bits (rows as the file holds them) or 8 bits with
  // a palette (the file's first row last). False, and the holder empty, when
  // the file cannot be read whole, has another bit count or a bad size.
  bool Construct(const char* path);
  // A w x h checkerboard of 5-pixel cells, white where (x / 5 + y / 5) is
  // even and black where it is odd (16-bit samples the bytes * 256).
  bool ConstructTest(int32_t w, int32_t h);
  // Pixel (x, y) from 8-bit R, G, B: both buffers, the 16-bit samples the
  // bytes * 256.
  void SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
};

#endif
