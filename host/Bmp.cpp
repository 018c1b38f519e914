/*
 * Reads 24-bit or 8-bit palette bitmaps into a grey plane and writes RGB pixels as 24-bit bitmaps,
 * flipping rows between top-first memory and bottom-first files. The reader checks the header
 * against the caller's dimensions, then the palette and pixel range against the file's length,
 * before it decodes any row. Header fields pass through the little-endian helpers in both
 * directions. The writer builds its header in memory, streams one padded row at a time into a
 * DurableFile and commits it last.
 */
#include "host/Bmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/ByteOrder.h"
#include "host/Globals.h"
#include "platform/mac/DurableFile.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

// Bytes of one stored row: the pixel bytes rounded up to a multiple of 4.
size_t RowStride(size_t width, size_t bytesPerPixel) { return (width * bytesPerPixel + 3) & ~size_t(3); }

bool ReadExact(FILE* file, void* out, size_t n) { return std::fread(out, 1, n, file) == n; }

bool SideOk(int side) { return side > 0 && side <= kBmpMaxSide; }

}  // namespace

long filesize(FILE* file) {
  if (!file) return -1;
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0) return -1;
  return size;
}

bool ReadBMPGrey(FILE* file, uint8_t* grey, int width, int height) {
  if (!file || !grey || !SideOk(width) || !SideOk(height)) return false;
  uint8_t h[kHeadersSize];
  // The magic is two bytes, not a 16-bit value: read as one it would tell the
  // processor's byte order apart from the file's, and a file starting "MB"
  // could make a little-endian run swap every later value.
  if (!ReadExact(file, h, sizeof h) || h[0] != 'B' || h[1] != 'M') return false;
  DetectPPC();
  const uint32_t offset = GetLE32(h + 10), infoSize = GetLE32(h + 14), compression = GetLE32(h + 30);
  const int32_t fileWidth = static_cast<int32_t>(GetLE32(h + 18)), fileHeight = static_cast<int32_t>(GetLE32(h + 22));
  const uint16_t bits = GetLE16(h + 28);
  // The caller's height is positive, so a file with a negative stored height fails here too. A
  // longer information header is accepted, and dataStart skips its extra bytes.
  if (infoSize < kInfoHeaderSize || compression != 0 || fileWidth != width || fileHeight != height) return false;
  if (bits != 24 && bits != 8) return false;

  const size_t w = static_cast<size_t>(width), rows = static_cast<size_t>(height);
  // For width 5 at 24 bits, 15 pixel bytes become a stride of 16.
  const size_t stride = RowStride(w, bits / 8);
  const long size = filesize(file);
  if (size < 0) return false;

  // The palette follows the information header; the pixels must lie after it.
  size_t dataStart = kFileHeaderSize + infoSize;
  std::vector<uint8_t> paletteGrey;
  if (bits == 8) {
    uint32_t used = GetLE32(h + 46);
    // A stored count of zero means the full 256 entries.
    size_t entries = used ? used : 256;
    if (entries > 256) return false;
    std::vector<uint8_t> palette(entries * 4);
    if (std::fseek(file, static_cast<long>(dataStart), SEEK_SET) != 0 || !ReadExact(file, palette.data(), palette.size()))
      return false;
    // Only the first three bytes of each four-byte entry count: 10, 200, 30, 0 gives grey 200.
    for (size_t i = 0; i < entries; ++i)
      paletteGrey.push_back(std::max({palette[4 * i], palette[4 * i + 1], palette[4 * i + 2]}));
    dataStart += palette.size();
  }
  // The offset is compared with the size first, so the unsigned subtraction that follows cannot
  // wrap.
  if (offset < dataStart || offset > static_cast<unsigned long>(size) ||
      stride * rows > static_cast<unsigned long>(size) - offset)
    return false;
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;

  // Rows are decoded into a scratch buffer, so a failure halfway leaves the caller's grey
  // untouched.
  std::vector<uint8_t> out(w * rows), row(stride);
  for (size_t k = 0; k < rows; ++k) {
    if (!ReadExact(file, row.data(), stride)) return false;
    uint8_t* dst = out.data() + (rows - 1 - k) * w;  // stored bottom row first
    for (size_t x = 0; x < w; ++x) {
      if (bits == 24) {
        const uint8_t* px = row.data() + 3 * x;
        dst[x] = std::max({px[0], px[1], px[2]});
      } else {
        // A palette may hold fewer than 256 entries, so each index is checked before the lookup.
        if (row[x] >= paletteGrey.size()) return false;
        dst[x] = paletteGrey[row[x]];
      }
    }
  }
  std::memcpy(grey, out.data(), out.size());
  return true;
}

bool LoadMask(const char* path, uint8_t* grey, int width, int height) {
  if (!path) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool ok = ReadBMPGrey(file, grey, width, height);
  std::fclose(file);
  return ok;
}

int SaveBMP(const uint8_t* rgb, int width, int height, int16_t, const char* path) {
  if (!rgb || !path || !SideOk(width) || !SideOk(height)) return 0;
  const size_t w = static_cast<size_t>(width), rows = static_cast<size_t>(height);
  const size_t stride = RowStride(w, 3);
  uint8_t h[kHeadersSize] = {'B', 'M'};
  // A 5 x 2 picture gives 16 * 2 + 54 = 86 bytes.
  PutLE32(h + 2, static_cast<uint32_t>(stride * rows + kHeadersSize));
  PutLE32(h + 10, kHeadersSize);
  PutLE32(h + 14, kInfoHeaderSize);
  PutLE32(h + 18, static_cast<uint32_t>(width));
  PutLE32(h + 22, static_cast<uint32_t>(height));
  PutLE16(h + 26, 1);
  PutLE16(h + 28, 24);

  DurableFile out;
  FILE* file = out.Open(path, 0666) == 0 ? out.Stream() : nullptr;
  if (!file) return 0;
  bool ok = std::fwrite(h, 1, sizeof h, file) == sizeof h;
  // The bytes past 3 * w are never assigned in the loop, so the row padding is written as zeros.
  std::vector<uint8_t> row(stride, 0);
  for (size_t k = 0; ok && k < rows; ++k) {
    const uint8_t* src = rgb + (rows - 1 - k) * w * 3;  // bottom row first, as readers expect
    for (size_t x = 0; x < w; ++x) {
      row[3 * x] = src[3 * x + 2];  // stored blue, green, red
      row[3 * x + 1] = src[3 * x + 1];
      row[3 * x + 2] = src[3 * x];
    }
    ok = std::fwrite(row.data(), 1, stride, file) == stride;
  }
  // Commit runs only when every write succeeded, and its own failure also gives 0.
  return ok && out.Commit() == 0 ? 1 : 0;
}
