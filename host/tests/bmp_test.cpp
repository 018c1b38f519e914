// The pattern image reader and the BMP writer, against files built here byte
// by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Bmp.h"
#include "host/ByteOrder.h"
#include "host/Globals.h"
#include "host/tests/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A BMP file: 24-bit pixels are (blue, green, red) = (g / 2, g, g / 3), so the
// grey read back is g; 8-bit pixels index a palette whose entry i has its
// largest byte i in a different channel each time.
std::string MakeBmp(int width, int height, int bits, const std::vector<uint8_t>& grey, int paletteUsed = 0) {
  // bpp counts bytes, and the mask rounds each row up to a multiple of 4: three 24-bit pixels take
  // 9 bytes and are stored as 12.
  size_t bpp = bits / 8, stride = (width * bpp + 3) & ~size_t(3);
  // paletteUsed 0 stands for the full 256 entries of 4 bytes, so 8-bit pixels start at 54 + 1024 =
  // 1078; with 4 entries they start at 70.
  size_t palette = bits == 8 ? 4 * (paletteUsed ? paletteUsed : 256) : 0;
  size_t offset = 54 + palette;
  std::string s(offset + stride * height, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  Put32(s, 10, static_cast<uint32_t>(offset));
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(width));
  Put32(s, 22, static_cast<uint32_t>(height));
  Put16(s, 26, 1);
  Put16(s, 28, static_cast<uint16_t>(bits));
  Put32(s, 46, static_cast<uint32_t>(paletteUsed));
  for (size_t i = 0; i < palette / 4; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    // Entry 5 gets 5 in byte 2 and 5 / 2 = 2 in byte 0, with byte 1 left at 0. Its largest channel
    // thus equals its index, and the grey read back is the pixel value itself.
    s[54 + 4 * i + i % 3] = static_cast<char>(v);
    s[54 + 4 * i + (i + 1) % 3] = static_cast<char>(v / 2);
    s[54 + 4 * i + 3] = static_cast<char>(0xEE);  // the fourth byte is not a colour
  }
  for (int y = 0; y < height; ++y) {
    size_t row = offset + stride * (height - 1 - y);  // bottom row first
    for (int x = 0; x < width; ++x) {
      uint8_t g = grey[y * width + x];
      if (bits == 24) {
        s[row + 3 * x] = static_cast<char>(g / 2);
        s[row + 3 * x + 1] = static_cast<char>(g);
        s[row + 3 * x + 2] = static_cast<char>(g / 3);
      } else {
        s[row + x] = static_cast<char>(g);
      }
    }
    for (size_t pad = width * bpp; pad < stride; ++pad) s[row + pad] = static_cast<char>(0xAB);
  }
  return s;
}

std::vector<uint8_t> Pattern(int width, int height) {
  std::vector<uint8_t> g(static_cast<size_t>(width) * height);
  // As 17 is odd, the values repeat only after 256 pixels, which makes a misplaced pixel show up.
  for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(17 * i + 3);
  return g;
}

// Takes the bytes by value because fmemopen needs a non-const buffer, which must outlive f.
bool Read(std::string bytes, std::vector<uint8_t>& grey, int width, int height) {
  if (bytes.empty()) bytes.push_back(0);  // fmemopen wants at least one byte
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  bool ok = ReadBMPGrey(f, grey.data(), width, height);
  std::fclose(f);
  return ok;
}

TEST(BmpReader, PatternsAndRowPadding) {
  // Widths 1 to 5 go through every padding length: 24-bit rows get 1, 2, 3, 0, 1 bytes and 8-bit
  // rows 3, 2, 1, 0, 3.
  for (int bits : {24, 8})
    for (int width = 1; width <= 5; ++width)
      for (int height : {1, 2, 3}) {
        // 0x5A (90) occurs in none of these patterns, so a pixel the reader skips is noticed.
        std::vector<uint8_t> expected = Pattern(width, height), grey(expected.size(), 0x5A);
        EXPECT_TRUE(Read(MakeBmp(width, height, bits, expected), grey, width, height)) << bits << " " << width;
        EXPECT_EQ(grey, expected) << bits << "-bit " << width << " x " << height;
      }
}

TEST(BmpReader, GreyIsTheLargestChannel) {
  std::string s = MakeBmp(1, 1, 24, {0});
  s[54] = 10;                       // blue
  s[55] = static_cast<char>(200);   // green
  s[56] = 30;                       // red
  std::vector<uint8_t> grey(1);
  ASSERT_TRUE(Read(s, grey, 1, 1));
  EXPECT_EQ(grey[0], 200);
}

TEST(BmpReader, AShortPaletteIsHonoured) {
  std::vector<uint8_t> expected = {0, 1, 2, 3}, grey(4);
  EXPECT_TRUE(Read(MakeBmp(2, 2, 8, expected, 4), grey, 2, 2));
  EXPECT_EQ(grey, expected);
  EXPECT_FALSE(Read(MakeBmp(2, 2, 8, {0, 1, 2, 4}, 4), grey, 2, 2));  // index past the palette
}

TEST(BmpReader, MalformedFilesGiveNoImage) {
  const std::string good24 = MakeBmp(3, 2, 24, Pattern(3, 2)), good8 = MakeBmp(3, 2, 8, Pattern(3, 2));
  // Both helpers work on their own copy, so the good files stay intact and a changed file differs
  // from them in one field.
  auto with = [](std::string s, size_t at, uint32_t v) {
    Put32(s, at, v);
    return s;
  };
  auto with16 = [](std::string s, size_t at, uint16_t v) {
    Put16(s, at, v);
    return s;
  };
  // Cases are read as 3 x 2. Put16 stores the low byte first, so 0x424D comes out as "MB" and
  // 0x4142 as "BA". The last byte cut from either good file is row padding, and even that makes
  // the file unusable. The 8-bit pixels start at 1078, so the offset 54 + 512 = 566 falls inside
  // the palette.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut", good24.substr(0, 53)},
      {"no pixels", good24.substr(0, 54)},
      {"last byte missing", good24.substr(0, good24.size() - 1)},
      {"palette cut", good8.substr(0, 54 + 100)},
      {"pixels of 8-bit cut", good8.substr(0, good8.size() - 1)},
      {"magic MB", with16(good24, 0, 0x424D)},
      {"magic BA", with16(good24, 0, 0x4142)},
      {"wider", with(good24, 18, 4)},
      {"taller", with(good24, 22, 3)},
      {"top-down", with(good24, 22, static_cast<uint32_t>(-2))},
      {"RLE", with(good8, 30, 1)},
      {"bit fields", with(good24, 30, 3)},
      {"16-bit", with16(good24, 28, 16)},
      {"32-bit", with16(good24, 28, 32)},
      {"1-bit", with16(good24, 28, 1)},
      {"offset past the end", with(good24, 10, static_cast<uint32_t>(good24.size() + 1))},
      {"offset far past the end", with(good24, 10, 0xFFFFFFF0u)},
      {"offset into the header", with(good24, 10, 20)},
      {"offset into the palette", with(good8, 10, 54 + 512)},
      {"old core header", with(good24, 14, 12)},
      {"palette of 300", with(good8, 46, 300)},
  };
  for (const Case& c : cases) {
    // The reader has to finish its checks before it writes: a refused file must leave the caller's
    // buffer as it was.
    std::vector<uint8_t> grey(6, 0x77);
    EXPECT_FALSE(Read(c.bytes, grey, 3, 2)) << c.what;
    EXPECT_EQ(grey, std::vector<uint8_t>(6, 0x77)) << c.what << ": the buffer was touched";
  }
  std::vector<uint8_t> grey(6);
  EXPECT_FALSE(LoadMask("/nonexistent/Uzor100.bmp", grey.data(), 3, 2));
  EXPECT_FALSE(LoadMask(nullptr, grey.data(), 3, 2));
  EXPECT_FALSE(Read(good24, grey, 0, 2));
  EXPECT_FALSE(Read(good24, grey, -3, 2));
  EXPECT_FALSE(ReadBMPGrey(nullptr, grey.data(), 3, 2));
}

// The magic is two bytes, not a value in the processor's order: a file that
// starts "MB" is refused and leaves the process's byte order alone, so the
// next good file still reads.
TEST(BmpReader, MagicDoesNotDecideTheByteOrder) {
  // _UsePPC is global and outlives the call. 255 is neither 0 nor 1, the values expected after a
  // good read, so a change made by the refused file would show.
  _UsePPC = 255;
  const std::string good = MakeBmp(2, 1, 24, {7, 9});
  std::string swapped = good;
  swapped[0] = 'M';
  swapped[1] = 'B';
  std::vector<uint8_t> grey(2);
  EXPECT_FALSE(Read(swapped, grey, 2, 1));
  EXPECT_EQ(_UsePPC, 255);
  EXPECT_TRUE(Read(good, grey, 2, 1));
  EXPECT_EQ(_UsePPC, kBigEndianBuild ? 1 : 0);
  EXPECT_EQ(grey, (std::vector<uint8_t>{7, 9}));
}

TEST(BmpWriter, WritesWhatTheReaderReadsBack) {
  TempDir dir;
  for (int width : {1, 2, 3, 4, 5, 300}) {  // 300: header fields of more than one byte
    const int height = 3;
    std::vector<uint8_t> grey = Pattern(width, height), rgb;
    for (uint8_t g : grey) rgb.insert(rgb.end(), {g, g, g});
    std::string path = dir / ("w" + std::to_string(width) + ".bmp");
    ASSERT_EQ(SaveBMP(rgb.data(), width, height, 0, path.c_str()), 1);
    // Compares all 54 header bytes with the ones built here, so the fields MakeBmp leaves at zero
    // must be zero in the written file too.
    EXPECT_EQ(testsupport::ReadAll(path).substr(0, 54), MakeBmp(width, height, 24, grey).substr(0, 54));
    std::vector<uint8_t> back(grey.size());
    ASSERT_TRUE(LoadMask(path.c_str(), back.data(), width, height));
    EXPECT_EQ(back, grey) << width;
  }
  // Colours are stored blue, green, red with the top row last.
  const uint8_t two[] = {1, 2, 3, 4, 5, 6};
  std::string path = dir / "two.bmp";
  ASSERT_EQ(SaveBMP(two, 1, 2, 0, path.c_str()), 1);
  std::string bytes = testsupport::ReadAll(path);
  ASSERT_EQ(bytes.size(), 62u);
  // The explicit length is needed because the text contains zero bytes, the padding the writer
  // adds after each row.
  EXPECT_EQ(bytes.substr(54), std::string("\x06\x05\x04\0\x03\x02\x01\0", 8));
}

TEST(BmpWriter, ReportsFailure) {
  TempDir dir;
  const uint8_t px[3] = {1, 2, 3};
  // The writer does not create missing folders; null pixels, a null path and sizes below 1 also
  // give 0.
  EXPECT_EQ(SaveBMP(px, 1, 1, 0, (dir / "missing/folder/x.bmp").c_str()), 0);
  EXPECT_EQ(SaveBMP(nullptr, 1, 1, 0, (dir / "x.bmp").c_str()), 0);
  EXPECT_EQ(SaveBMP(px, 0, 1, 0, (dir / "x.bmp").c_str()), 0);
  EXPECT_EQ(SaveBMP(px, 1, -1, 0, (dir / "x.bmp").c_str()), 0);
  EXPECT_EQ(SaveBMP(px, 1, 1, 0, nullptr), 0);
}

TEST(BmpFiles, SizeKeepsThePosition) {
  std::string bytes = "0123456789";
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  std::fseek(f, 3, SEEK_SET);
  // A caller in the middle of reading can ask for the size and go on from byte 3; a null file
  // gives -1.
  EXPECT_EQ(filesize(f), 10);
  EXPECT_EQ(std::ftell(f), 3);
  std::fclose(f);
  EXPECT_EQ(filesize(nullptr), -1);
}

}  // namespace

#ifdef TESSERLACE_UZOR  // a generated resource: not in a core-only build
namespace {

// The pattern image the build generates: readable, and soft enough to bump-shade smoothly.
TEST(GeneratedPattern, IsASoftSeamlessRelief) {
  std::vector<uint8_t> grey(100 * 100);
  ASSERT_TRUE(LoadMask(TESSERLACE_UZOR, grey.data(), 100, 100));
  int largest = 0, lo = 255, hi = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Comparing each pixel with its right and lower neighbour covers every adjacent pair; at x =
      // 99 the index (99 + 1) % 100 leads back to column 0.
      int v = grey[y * 100 + x];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      // Across the tile's edges as well: it repeats without a seam.
      largest = std::max({largest, std::abs(v - grey[y * 100 + (x + 1) % 100]), std::abs(v - grey[((y + 1) % 100) * 100 + x])});
    }
  // The two limits work together: a flat image would pass the first with a step of 0, and the
  // second demands a relief of at least 100 grey levels.
  EXPECT_LE(largest, 24);
  EXPECT_GE(hi - lo, 100);
}

}  // namespace
#endif
