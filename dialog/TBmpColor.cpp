/*
 * Fills a picture from a BMP file or with a checkerboard. Construct and ConstructTest both go
 * through Allocate, which checks the size and zeroes the buffers, and then write their pixels with
 * SetPixel, which keeps the 8-bit and 16-bit copies in step.
 */
#include "dialog/TBmpColor.h"

#include <cstdio>
#include <memory>

#include "host/ByteOrder.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The offset stops at 2^31 - 1 because fseek takes a long, which has only 32 bits on some
// platforms. A short read counts as a failure.
bool ReadAt(std::FILE* f, uint64_t offset, void* out, size_t bytes) {
  return offset <= 0x7FFFFFFF && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, bytes, f) == bytes;
}

}  // namespace

void TBmpColor::FreeData() {
  // Swapping with an empty temporary gives up the storage, where clear() would keep the capacity.
  std::vector<uint16_t>().swap(rgb);
  std::vector<uint8_t>().swap(rgb8);
  width = height = 0;
}

bool TBmpColor::Allocate(int32_t w, int32_t h) {
  FreeData();
  // Two sides of 32768 pass the side test but make 2^30 pixels, so the area has its own limit of
  // 2^26.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || static_cast<int64_t>(w) * h > kMaxPixels) return false;
  const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  rgb.assign(samples, 0);
  rgb8.assign(samples, 0);
  width = w;
  height = h;
  return true;
}

void TBmpColor::SetPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  const uint8_t v[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    rgb8[i + c] = v[c];
    rgb[i + c] = static_cast<uint16_t>(v[c] * 256);
  }
}

bool TBmpColor::Construct(const char* path) {
  FreeData();
  if (!path) return false;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
  if (!f) return false;
  uint8_t header[30];
  if (!ReadAt(f.get(), 0, header, sizeof header)) return false;
  const uint32_t offset = GetLE32(header + 10);
  const int32_t w = static_cast<int32_t>(GetLE32(header + 18));
  const int32_t h = static_cast<int32_t>(GetLE32(header + 22));
  const uint16_t bits = GetLE16(header + 28);
  if ((bits != 24 && bits != 8) || !Allocate(w, h)) return false;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 16 bytes at 24 bits (15 used) and
  // 8 bytes at 8 bits (5 used).
  const size_t rowBytes = bits == 24 ? (static_cast<size_t>(w) * 24 + 31) / 32 * 4 : (static_cast<size_t>(w) + 3) / 4 * 4;
  uint8_t palette[1024] = {};
  // The palette is expected right after the 14-byte file header and a 40-byte info header, with
  // all 256 four-byte entries present.
  if (bits == 8 && !ReadAt(f.get(), 54, palette, sizeof palette)) return FreeData(), false;
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < h; ++y) {
    if (!ReadAt(f.get(), offset + static_cast<uint64_t>(y) * rowBytes, row.data(), rowBytes)) return FreeData(), false;
    for (int32_t x = 0; x < w; ++x) {
      if (bits == 24) {
        const uint8_t* p = &row[static_cast<size_t>(x) * 3];
        // BMP stores blue first, so the bytes are turned round to R, G, B.
        SetPixel(x, y, p[2], p[1], p[0]);
      } else {
        const uint8_t* e = &palette[4 * static_cast<size_t>(row[static_cast<size_t>(x)])];
        // With h = 10, file row 0 lands in row 9.
        SetPixel(x, h - 1 - y, e[2], e[1], e[0]);
      }
    }
  }
  return true;
}

bool TBmpColor::ConstructTest(int32_t w, int32_t h) {
  if (!Allocate(w, h)) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = (x / 5 + y / 5) % 2 ? 0 : 255;
      SetPixel(x, y, v, v, v);
    }
  return true;
}
