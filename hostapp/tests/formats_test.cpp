// The host's file formats: PNG in and out, the descriptor and registry text,
// SVG path data.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/ImageFile.h"
#include "hostapp/PngBlocks.h"
#include "hostapp/PngImageData.h"
#include "hostapp/RegistrySuite.h"
#include "hostapp/SvgPath.h"
#include "hostapp/WideInflate.h"
#include "host/tests/TestSupport.h"

namespace {

using namespace hostapp;

// Files of this test program, in one folder removed when the program ends.
std::string Temp(const std::string& name) {
  static testsupport::TempDir dir;
  return dir / name;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Png, EveryLayoutAndDepthComesBackUnchanged) {
  for (int channels = 1; channels <= 4; ++channels) {
    for (int depth : {8, 16}) {
      RasterImage img;
      img.width = 5;
      img.height = 3;
      img.channels = channels;
      img.depth = depth;
      for (int i = 0; i < 15 * channels; ++i) img.samples.push_back(static_cast<uint16_t>((i * 4099 + 7) % (img.maxValue() + 1)));
      const std::string path = Temp("png");
      std::string error;
      ASSERT_TRUE(WritePng(path, img, &error)) << error;
      RasterImage back;
      ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
      EXPECT_EQ(back.channels, channels);
      EXPECT_EQ(back.depth, depth);
      EXPECT_EQ(back.samples, img.samples) << channels << " channels, " << depth << " bits";
    }
  }
}

TEST(Png, BadFilesGiveAMessageNamingTheFile) {
  RasterImage img;
  img.width = 64;
  img.height = 64;
  img.channels = 3;
  for (int i = 0; i < 64 * 64 * 3; ++i) img.samples.push_back(static_cast<uint16_t>(i * 31 % 256));
  std::string error;
  const std::string good = Temp("good.png");
  ASSERT_TRUE(WritePng(good, img, &error)) << error;
  const std::string bytes = Slurp(good);

  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {{"truncated.png", bytes.substr(0, bytes.size() / 2), "cannot read"},
               {"header-only.png", bytes.substr(0, 40), "cannot read"},
               {"text.png", "not an image at all", "is not a PNG file"},
               {"empty.png", "", "is not a PNG file"}};
  for (const Case& c : cases) {
    const std::string path = Temp(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    RasterImage out;
    EXPECT_FALSE(ReadPng(path, &out, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_FALSE(ReadPng(Temp("missing.png"), &img, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(Png, AFailedWriteLeavesNothingBehind) {
  RasterImage img;
  img.width = img.height = 2;
  img.channels = 3;
  img.samples.assign(12, 1);
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", img, &error));
  img.samples.pop_back();  // does not match its size
  const std::string path = Temp("never.png");
  std::remove(path.c_str());
  EXPECT_FALSE(WritePng(path, img, &error));
  EXPECT_FALSE(std::ifstream(path).good());
}

// A PNG decoder's reconstruction of one filtered row, written plainly.
std::vector<uint8_t> Unfilter(int type, const uint8_t* f, const std::vector<uint8_t>* prev, size_t n, size_t bpp) {
  std::vector<uint8_t> r(n);
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? r[i - bpp] : 0, b = prev ? (*prev)[i] : 0, c = prev && i >= bpp ? (*prev)[i - bpp] : 0;
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    const int pred[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
    r[i] = static_cast<uint8_t>(f[i] + pred[type]);
  }
  return r;
}

TEST(PngBlocks, EveryFilterAndTheAdaptiveChoiceDecodeBackToTheRow) {
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, static_cast<uint8_t>(seed >> 24); };
  for (const size_t bpp : {1, 2, 3, 4, 6, 8}) {
    for (const size_t pixels : {1, 5, 33, 257}) {
      const size_t n = bpp * pixels;
      // Rows of noise, of smooth ramps and of extremes, so that each filter wins somewhere.
      std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(n));
      for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i < n; ++i)
          rows[y][i] = y % 3 == 0   ? next()
                       : y % 3 == 1 ? static_cast<uint8_t>(i / bpp * (y + 1) + i % bpp * 40 + (next() & 3))
                                    : static_cast<uint8_t>((i / bpp + y) % 2 ? 255 - (next() & 1) : next() & 1);
      for (size_t y = 0; y < rows.size(); ++y) {
        const std::vector<uint8_t>* prev = y ? &rows[y - 1] : nullptr;
        const uint8_t* above = prev ? prev->data() : nullptr;
        uint64_t bestSum = UINT64_MAX;
        int bestType = -1;
        for (int type = 0; type < 5; ++type) {
          std::vector<uint8_t> f(n);
          FilterPngRow(type, rows[y].data(), above, n, bpp, f.data());
          EXPECT_EQ(Unfilter(type, f.data(), prev, n, bpp), rows[y])
              << "type " << type << ", bpp " << bpp << ", n " << n;
          std::vector<uint8_t> back(n);
          ASSERT_TRUE(UnfilterPngRow(type, f.data(), above, n, bpp, back.data()));
          EXPECT_EQ(back, rows[y]) << "the decoder's unfiltering, type " << type << ", bpp " << bpp << ", n " << n;
          uint64_t sum = 0;
          for (const uint8_t v : f) sum += v < 128 ? v : 256 - v;
          if (sum < bestSum && (prev || (type != kPngUp && type != kPngPaeth))) bestSum = sum, bestType = type;
        }
        // Two rows unfiltered at once, the second against the first as it comes out.
        for (int typeA = 0; y + 1 < rows.size() && typeA < 5; ++typeA) {
          for (int typeB = 0; typeB < 5; ++typeB) {
            std::vector<uint8_t> fA(n), fB(n), backA(n), backB(n);
            FilterPngRow(typeA, rows[y].data(), above, n, bpp, fA.data());
            FilterPngRow(typeB, rows[y + 1].data(), rows[y].data(), n, bpp, fB.data());
            ASSERT_TRUE(UnfilterPngRowPair(typeA, fA.data(), above, typeB, fB.data(), n, bpp, backA.data(), backB.data()));
            EXPECT_TRUE(backA == rows[y] && backB == rows[y + 1])
                << "types " << typeA << " " << typeB << ", bpp " << bpp << ", n " << n << ", row " << y;
          }
        }
        std::vector<uint8_t> out(n + 1), trial(n);
        FilterPngRowAdaptive(rows[y].data(), above, n, bpp, out.data(), trial.data());
        EXPECT_EQ(out[0], bestType) << "bpp " << bpp << ", n " << n << ", row " << y;
        EXPECT_EQ(Unfilter(out[0], out.data() + 1, prev, n, bpp), rows[y]) << "bpp " << bpp << ", n " << n;
      }
    }
  }
}

// A PNG as libpng writes it: every filter tried on every row, the image data
// in IDAT chunks of `piece` bytes.
void WriteWithLibpng(const std::string& path, const RasterImage& img, size_t piece) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), img.depth,
               kTypes[img.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_compression_buffer_size(png, piece);
  png_write_info(png, info);
  const size_t n = static_cast<size_t>(img.width) * static_cast<size_t>(img.channels), bps = img.depth / 8;
  std::vector<uint8_t> row(n * bps);
  for (int32_t y = 0; y < img.height; ++y) {
    for (size_t i = 0; i < n; ++i) {
      const uint16_t v = img.samples[static_cast<size_t>(y) * n + i];
      if (bps == 2) row[2 * i] = static_cast<uint8_t>(v >> 8), row[2 * i + 1] = static_cast<uint8_t>(v);
      else row[i] = static_cast<uint8_t>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// The host reads the image data of these layouts itself: libpng's files of
// every layout, filter and chunk size read back as written, and a damaged
// chunk or a stream cut short is an error naming what is wrong.
TEST(Png, FilesLibpngWroteReadBackWithEveryFilterAndChunkSize) {
  for (int channels = 1; channels <= 4; ++channels) {
    for (int depth : {8, 16}) {
      RasterImage img;
      img.width = 61;
      img.height = 23;
      img.channels = channels;
      img.depth = depth;
      uint32_t seed = 11;
      for (int32_t y = 0; y < img.height; ++y)
        for (int32_t i = 0; i < img.width * channels; ++i) {
          seed = seed * 1664525u + 1013904223u;
          // Noise, ramps and flat runs by turns, so that libpng picks every filter.
          const uint32_t v = y % 3 == 0 ? seed >> 16 : y % 3 == 1 ? static_cast<uint32_t>(i * 977 + y * 131) : 4000;
          img.samples.push_back(static_cast<uint16_t>(v % (img.maxValue() + 1u)));
        }
      for (const size_t piece : {size_t(7), size_t(8192)}) {
        const std::string path = Temp("libpng.png");
        WriteWithLibpng(path, img, piece);
        RasterImage back;
        std::string error;
        ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
        EXPECT_EQ(back.samples, img.samples) << channels << " channels, " << depth << " bits, IDAT of " << piece;
      }
    }
  }
  RasterImage img;
  img.width = 40, img.height = 30, img.channels = 3;
  for (int i = 0; i < 40 * 30 * 3; ++i) img.samples.push_back(static_cast<uint16_t>(i * 7 % 256));
  const std::string good = Temp("chunks.png");
  WriteWithLibpng(good, img, 100);
  const std::string bytes = Slurp(good);
  const size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string flipped = bytes;  // a bit of the first IDAT chunk's CRC
  const size_t length = static_cast<uint8_t>(bytes[idat - 2]) << 8 | static_cast<uint8_t>(bytes[idat - 1]);
  flipped[idat + 4 + length] = static_cast<char>(flipped[idat + 4 + length] ^ 0x10);
  const size_t end = bytes.find("IEND") - 4;  // the length field of IEND
  std::string lastIdatGone = bytes.substr(0, bytes.rfind("IDAT", end) - 4) + bytes.substr(end);
  const struct {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {{"flipped.png", flipped, "IDAT: CRC error"}, {"short.png", lastIdatGone, "Not enough image data"}};
  for (const auto& c : cases) {
    const std::string path = Temp(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    RasterImage out;
    std::string error;
    EXPECT_FALSE(ReadPng(path, &out, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// libpng itself, reading every row: what the host's reader must agree with.
bool ReadWithLibpng(const std::string& path, RasterImage* img) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rows;  // both made before the jump point, so that a longjmp skips no destructor
  std::vector<png_bytep> at;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  rows.resize(rowBytes * h);
  at.resize(h);
  for (uint32_t y = 0; y < h; ++y) at[y] = rows.data() + y * rowBytes;
  png_read_image(png, at.data());
  png_read_end(png, nullptr);
  img->width = int32_t(w), img->height = int32_t(h);
  img->channels = png_get_channels(png, info);
  img->depth = png_get_bit_depth(png, info);
  img->samples.clear();
  for (size_t i = 0; i < rows.size(); i += img->depth / 8)
    img->samples.push_back(static_cast<uint16_t>(img->depth == 16 ? rows[i] << 8 | rows[i + 1] : rows[i]));
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// A chunk's length or CRC in the file's bytes, through libpng's own big-endian helpers.
uint32_t Be32(const std::string& s, size_t at) { return png_get_uint_32(reinterpret_cast<png_const_bytep>(s.data() + at)); }
void PutBe32(std::string* s, size_t at, uint32_t v) { png_save_uint_32(reinterpret_cast<png_bytep>(&(*s)[at]), v); }

// Damaged files, the damage hidden from the chunks' CRCs or not: the host's
// own reader of the image data never crashes or hangs, refuses what libpng
// refuses (and a failed checksum libpng lets pass), and where both read a
// file, reads the same samples. Read, inflated and unfiltered on threads of
// their own, as big images are, each file gives the same samples or error.
TEST(Png, DamagedImageDataIsReadAsLibpngReadsIt) {
  auto readOnThreads = [](const std::string& path, RasterImage* img, std::string* error) {
    setenv("TESSERLACE_THREADS", "4", 1);
    gPngReadAheadBytes = 0;
    const bool read = ReadPng(path, img, error);
    gPngReadAheadBytes = size_t(4) << 20;
    unsetenv("TESSERLACE_THREADS");
    return read;
  };
  for (const int channels : {3, 4}) {
    RasterImage img;
    img.width = 37, img.height = 29, img.channels = channels, img.depth = channels == 3 ? 8 : 16;
    uint32_t seed = 3;
    for (int32_t i = 0; i < img.width * img.height * channels; ++i) {
      seed = seed * 1664525u + 1013904223u;
      img.samples.push_back(static_cast<uint16_t>((i % 97 * 613 + (seed >> 28)) % (img.maxValue() + 1u)));
    }
    const std::string good = Temp("damage-good.png");
    WriteWithLibpng(good, img, 200);
    const std::string bytes = Slurp(good);
    std::vector<size_t> idats;  // offsets of the IDAT chunks' length fields
    for (size_t at = bytes.find("IDAT"); at != std::string::npos; at = bytes.find("IDAT", at + 4)) idats.push_back(at - 4);
    ASSERT_GE(idats.size(), 3u);
    auto fixCrc = [](std::string* s, size_t chunk) {
      const uint32_t length = Be32(*s, chunk);
      if (chunk + 12 + length > s->size()) return;
      PutBe32(s, chunk + 8 + length, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s->data() + chunk + 4), length + 4)));
    };
    for (int round = 0; round < 240; ++round) {
      seed = seed * 1664525u + 1013904223u;
      const size_t chunk = idats[seed % idats.size()];
      const uint32_t length = Be32(bytes, chunk);
      std::string damaged = bytes;
      const uint32_t r = seed >> 8;
      switch (round % 6) {
        case 0:  // a byte of the compressed data, its CRC made good
        case 1:
          damaged[chunk + 8 + r % length] = static_cast<char>(r >> 12);
          fixCrc(&damaged, chunk);
          break;
        case 2:  // a run of zeros in the compressed data
          for (uint32_t i = r % length, n = 0; i < length && n < 9; ++i, ++n) damaged[chunk + 8 + i] = 0;
          fixCrc(&damaged, chunk);
          break;
        case 3:  // a chunk longer or shorter than it is, or absurdly long
          PutBe32(&damaged, chunk, r % 3 == 0 ? 0x7fffffffu : r % 3 == 1 ? length + 1 + r % 50 : r % (length + 1));
          break;
        case 4:  // a chunk left out, the file otherwise whole
          damaged.erase(chunk, length + 12);
          break;
        default:  // the file cut anywhere after its first image data
          damaged.resize(idats[0] + r % (bytes.size() - idats[0]));
          break;
      }
      const std::string path = Temp("damaged.png");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
      RasterImage ours, theirs, threaded;
      std::string error, threadedError;
      const bool read = ReadPng(path, &ours, &error), libpng = ReadWithLibpng(path, &theirs);
      if (round / 6 % 4 == 0) {  // each kind of damage, in turn (a thread costs its memory and start)
        EXPECT_EQ(readOnThreads(path, &threaded, &threadedError), read) << "round " << round;
        EXPECT_EQ(threadedError, error) << "round " << round;
        EXPECT_TRUE(threaded.samples == ours.samples) << "round " << round;
      }
      if (read) {
        EXPECT_TRUE(libpng) << "round " << round;
        EXPECT_TRUE(ours.samples == theirs.samples) << "round " << round;
      } else {
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // libpng only warns of a failed checksum it meets after the last
        // row; the samples may be damaged, so the host refuses the file.
        if (libpng) {
          EXPECT_NE(error.find("incorrect data check"), std::string::npos) << "round " << round << ": " << error;
        }
      }
    }
  }
}

// A big image inflates on a thread of its own ahead of the rows: the same
// samples, and a file cut short or cut in a row is still an error.
TEST(Png, ABigImageReadAheadComesBackAndItsCutsAreErrors) {
  RasterImage img;
  img.width = 1500, img.height = 1100, img.channels = 3;
  uint32_t seed = 5;
  for (int32_t i = 0; i < img.width * img.height * 3; ++i) {
    seed = seed * 1664525u + 1013904223u;
    img.samples.push_back(static_cast<uint16_t>((i % 4500 / 3 + (seed >> 29)) % 256));
  }
  setenv("TESSERLACE_THREADS", "4", 1);
  const std::string path = Temp("big.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, img, &error)) << error;
  RasterImage back;
  ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
  EXPECT_TRUE(back.samples == img.samples);
  const std::string bytes = Slurp(path);
  for (const size_t keep : {bytes.size() / 3, bytes.size() - 20}) {
    std::ofstream(Temp("cut.png"), std::ios::binary) << bytes.substr(0, keep);
    EXPECT_FALSE(ReadPng(Temp("cut.png"), &back, &error)) << keep;
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  }
  unsetenv("TESSERLACE_THREADS");
}

// An 8-bit RGB PNG whose zlib stream is made of pieces of `rowsEach` rows,
// each deflated at `level` (with `strategy`) and ended by a sync flush: with
// no history before it (as the program's own files are cut) or reaching
// back across. The rows' filters go round all five, at level 0 none; the
// IDAT chunks hold `chunk` bytes. Pieces of every row make one uncut stream.
// Damaged where asked: a row's filter type none of the five, the stream's
// checksum wrong, or the block that begins at an offset of the rows (a full
// flush ends the one before) of no type.
struct StreamDamage {
  int32_t filterRow = -1;
  bool check = false;
  size_t blockAt = SIZE_MAX;
};
std::string CutPng(const RasterImage& img, int32_t rowsEach, bool apart, int level, size_t chunk,
                   int strategy = Z_DEFAULT_STRATEGY, const StreamDamage& damage = {}) {
  const size_t n = static_cast<size_t>(img.width) * 3;
  std::vector<uint8_t> rows, row(n), prev(n), f(n);
  for (int32_t y = 0; y < img.height; ++y) {
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(img.samples[static_cast<size_t>(y) * n + i]);
    const int type = level == 0 ? 0 : y % 5;
    FilterPngRow(type, row.data(), y ? prev.data() : nullptr, n, 3, f.data());
    rows.push_back(static_cast<uint8_t>(y == damage.filterRow ? 7 : type));
    rows.insert(rows.end(), f.begin(), f.end());
    prev.swap(row);
  }
  std::string z = "\x78\x01";
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy);
  std::vector<uint8_t> out(rows.size() * 2 + 4096);
  const size_t piece = static_cast<size_t>(rowsEach) * (n + 1);
  size_t badBlock = SIZE_MAX;  // where in z the damaged block begins
  for (size_t at = 0; at < rows.size();) {
    if (apart && at % piece == 0) deflateReset(&s);
    size_t end = std::min((at / piece + 1) * piece, rows.size());
    const bool flushed = damage.blockAt > at && damage.blockAt < end;
    if (flushed) end = damage.blockAt;
    s.next_in = rows.data() + at;
    s.avail_in = static_cast<uInt>(end - at);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, end == rows.size() ? Z_FINISH : flushed ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
    z.append(reinterpret_cast<const char*>(out.data()), out.size() - s.avail_out);
    if (flushed) badBlock = z.size();
    at = end;
  }
  deflateEnd(&s);
  if (badBlock < z.size()) z[badBlock] = static_cast<char>(z[badBlock] | 6);  // block type 3
  const uint32_t adler = static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size()))) ^ (damage.check ? 1u : 0u);
  for (int i = 3; i >= 0; --i) z.push_back(static_cast<char>(adler >> (8 * i)));
  auto chunkOf = [](const std::string& type, const std::string& data) {
    std::string c(4, '\0');
    PutBe32(&c, 0, static_cast<uint32_t>(data.size()));
    c += type + data + std::string(4, '\0');
    PutBe32(&c, c.size() - 4, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(data.size() + 4))));
    return c;
  };
  std::string head(13, '\0');
  PutBe32(&head, 0, static_cast<uint32_t>(img.width));
  PutBe32(&head, 4, static_cast<uint32_t>(img.height));
  head[8] = 8, head[9] = 2;
  std::string file = "\x89PNG\r\n\x1a\n" + chunkOf("IHDR", head);
  for (size_t at = 0; at < z.size(); at += chunk) file += chunkOf("IDAT", z.substr(at, chunk));
  return file + chunkOf("IEND", "");
}

// A file of CutPng's with its image data damaged: cut short (every third
// round) or a byte changed, its chunk's CRC made good where `goodCrc`, so
// that the stream's damage is met.
std::string DamagedStream(const std::string& bytes, int round, bool goodCrc, uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  const size_t idat = bytes.find("IDAT") - 4;
  std::string damaged = bytes;
  const size_t at = idat + 8 + (*seed >> 8) % (bytes.size() - idat - 20);
  if (round % 3 == 2) {
    damaged.resize(at);
    return damaged;
  }
  damaged[at] = static_cast<char>(damaged[at] ^ (1 + (*seed >> 3) % 255));
  size_t chunk = idat;
  while (chunk + 12 + Be32(damaged, chunk) <= at) chunk += 12 + Be32(damaged, chunk);
  const uint32_t length = Be32(damaged, chunk);
  if (goodCrc)
    PutBe32(&damaged, chunk + 8 + length,
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(damaged.data() + chunk + 4), length + 4)));
  return damaged;
}

bool ReadPngOn(const char* threads, const std::string& path, RasterImage* got, std::string* error) {
  setenv("TESSERLACE_THREADS", threads, 1);
  const bool ok = ReadPng(path, got, error);
  unsetenv("TESSERLACE_THREADS");
  return ok;
}

// Rounds of DamagedStream(bytes) at path, every CRC made good where
// `goodCrcs` (else every third round's): read on one thread and on `many`,
// the same outcome, error and samples.
void ExpectDamageReadsAlike(const std::string& bytes, const std::string& path, int rounds, bool goodCrcs,
                            const char* many, uint32_t* seed, const std::string& label) {
  for (int round = 0; round < rounds; ++round) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << DamagedStream(bytes, round, goodCrcs || round % 3 == 0, seed);
    RasterImage a, b;
    std::string errorOne, errorMany;
    const bool readOne = ReadPngOn("1", path, &a, &errorOne);
    EXPECT_EQ(ReadPngOn(many, path, &b, &errorMany), readOne) << label << " round " << round;
    EXPECT_EQ(errorMany, errorOne) << label << " round " << round;
    EXPECT_TRUE(a.samples == b.samples) << label << " round " << round;
  }
}

// An 8-bit RGB image whose i-th sample is sample(i, r), r the next number
// drawn from *seed.
template <typename Sample>
RasterImage RgbImage(int32_t width, int32_t height, uint32_t* seed, Sample sample) {
  RasterImage img;
  img.width = width, img.height = height, img.channels = 3, img.depth = 8;
  for (int32_t i = 0; i < width * height * 3; ++i) {
    *seed = *seed * 1664525u + 1013904223u;
    img.samples.push_back(static_cast<uint16_t>(sample(i, *seed)));
  }
  return img;
}

// Every big stream read wide on several threads, wherever the tests run
// (even pinned to a core or two), the file not read ahead; what was set
// before comes back at the end, also when a test stops early.
struct EveryStreamWide {
  const size_t wideBytes = gPngWideBytes;
  const int wideProcessors = gPngWideProcessors;
  EveryStreamWide() { gPngReadAheadBytes = 0, gPngWideBytes = 0, gPngWideProcessors = 1; }
  ~EveryStreamWide() {
    gPngWideStretchBytes = 0;
    gPngWideBytes = wideBytes, gPngWideProcessors = wideProcessors;
    gPngReadAheadBytes = size_t(4) << 20;
  }
};

// A stream cut into pieces is inflated on several threads, each piece from
// its cut: the same samples as on one thread, whether the pieces reach back
// across their cuts or not, whether a cut's mark (an empty stored block)
// stands only in a stored block's data, and the same error where it is
// damaged or cut short.
TEST(Png, AStreamCutIntoPiecesReadsOnThreadsAsOnOne) {
  uint32_t seed = 11;
  // Runs of 00 00 ff ff in the rows: a stored block holds the marks of a cut.
  const RasterImage img = RgbImage(700, 240, &seed, [](int32_t i, uint32_t r) {
    return i % 613 < 8 ? (i % 613 < 4 ? 0 : 255) : (i % 2100 / 9 + (r >> 28)) % 256;
  });
  struct Case {
    int32_t rowsEach;
    bool apart;
    int level;
    size_t chunk;
  };
  const Case cases[] = {
      {20, true, 6, 1000},   // pieces of 42 KB: taken from the cutters
      {30, true, 1, 70000},
      {2, true, 6, 333},     // pieces too small to pass on their history
      {25, false, 6, 5000},  // pieces reaching back: inflated in turn
      {20, true, 0, 4096},   // stored blocks, a false piece in them
  };
  gPngReadAheadBytes = 0;
  const size_t cutBytes = gPngCutBytes;
  gPngCutBytes = 64;
  // Stored, the rows hold a piece of deflated data between two marks: a
  // piece that inflates on its own, but is no piece of the stream.
  RasterImage stored = img;
  {
    std::vector<uint8_t> pattern(40000), piece(4096);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i % 251 * 7 + i / 3000);
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    s.next_in = pattern.data(), s.avail_in = uInt(pattern.size());
    s.next_out = piece.data(), s.avail_out = uInt(piece.size());
    deflate(&s, Z_SYNC_FLUSH);
    piece.resize(piece.size() - s.avail_out);
    deflateEnd(&s);
    ASSERT_GT(piece.size(), 100u);
    ASSERT_LT(piece.size(), 1500u);
    const uint8_t mark[] = {0, 0, 0xFF, 0xFF};
    piece.insert(piece.begin(), mark, mark + 4);
    for (size_t i = 0; i < piece.size(); ++i) stored.samples[size_t(50) * 2100 + 200 + i] = piece[i];
  }
  for (const Case& c : cases) {
    const std::string bytes = CutPng(c.level == 0 ? stored : img, c.rowsEach, c.apart, c.level, c.chunk);
    const std::string path = Temp("cut-stream.png");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    RasterImage one, many;
    std::string error;
    const RasterImage& want = c.level == 0 ? stored : img;
    ASSERT_TRUE(ReadPngOn("1", path, &one, &error)) << error;
    EXPECT_TRUE(one.samples == want.samples) << c.rowsEach;
    ASSERT_TRUE(ReadPngOn("5", path, &many, &error)) << c.rowsEach << ": " << error;
    EXPECT_TRUE(many.samples == want.samples) << c.rowsEach;
    ExpectDamageReadsAlike(bytes, path, 24, false, "5", &seed, std::to_string(c.rowsEach));
  }
  gPngCutBytes = cutBytes;
  gPngReadAheadBytes = size_t(4) << 20;
}

// A stream no program cut for it, read as a big one is: a stretch a thread,
// each begun at a block its header's look finds, taken only where the
// stretch before it ended there. The same samples as on one thread at any
// stretch (a few bytes: most begin at no block, or at a false one) and for
// stored, fixed and Huffman-only blocks; damaged or cut short, the same error.
TEST(Png, AnUncutStreamReadsOnThreadsAsOnOne) {
  uint32_t seed = 17;
  // Runs that copy from far back, and noise.
  const RasterImage img = RgbImage(700, 240, &seed, [](int32_t i, uint32_t r) {
    return i / 2100 % 7 == 3 ? i % 1400 % 256 : (i % 2100 / 9 + (r >> 28)) % 256;
  });
  struct Case {
    int level, strategy;
    size_t chunk, stretch;
  };
  const Case cases[] = {
      {6, Z_DEFAULT_STRATEGY, 8192, 61},  {1, Z_DEFAULT_STRATEGY, 70000, 1500}, {9, Z_DEFAULT_STRATEGY, 333, 20000},
      {0, Z_DEFAULT_STRATEGY, 4096, 700}, {6, Z_FIXED, 5000, 300},              {6, Z_HUFFMAN_ONLY, 5000, 4000},
      {6, Z_RLE, 9000, 0},
  };
  const EveryStreamWide wide;
  for (const Case& c : cases) {
    gPngWideStretchBytes = c.stretch;
    const std::string bytes = CutPng(img, img.height, false, c.level, c.chunk, c.strategy);
    ASSERT_EQ(bytes.find(std::string("\0\0\xff\xff", 4)), std::string::npos) << "a cut's mark";
    const std::string path = Temp("uncut-stream.png");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    for (const char* threads : {"1", "5", "8"}) {
      RasterImage got;
      std::string error;
      ASSERT_TRUE(ReadPngOn(threads, path, &got, &error)) << c.level << " " << threads << ": " << error;
      EXPECT_TRUE(got.samples == img.samples) << c.level << " " << c.stretch << " on " << threads;
    }
    ExpectDamageReadsAlike(bytes, path, 12, true, "6", &seed, std::to_string(c.level));
  }
}

// A stream damaged twice, in a row's filter type and later in the stream
// (its checksum, or a block of no type just past the rows' piece), read in
// pieces of rows: the fault told is the one met first piece by piece, on
// one thread and on several, where the inflating runs pieces ahead of the
// rows (and one wide a stretch a thread), and however the IDAT chunks split
// the stream (the inflater may look past the room it was given).
TEST(Png, TheFirstFaultOfAStreamIsToldOnAnyThreads) {
  uint32_t seed = 23;  // five pieces of 174 rows
  const RasterImage img =
      RgbImage(1000, 800, &seed, [](int32_t i, uint32_t r) { return (i % 3000 / 7 + (r >> 29)) % 256; });
  const size_t piece = 174 * 3001;
  struct Case {
    StreamDamage damage;
    size_t chunk;
  };
  std::vector<Case> cases;
  for (int32_t row : {0, 300, 600, 690, 700, 799}) cases.push_back({{row, true}, 65536});
  for (size_t chunk : {333, 4096, 65536})
    for (size_t past : {0, 1, 200}) cases.push_back({{173, false, piece + past}, chunk});
  const EveryStreamWide wide;
  const std::string path = Temp("two-faults.png");
  std::set<std::string> told;
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.damage.filterRow) + " " + std::to_string(c.damage.blockAt) + " " +
                              std::to_string(c.chunk);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << CutPng(img, img.height, false, 6, c.chunk, Z_DEFAULT_STRATEGY, c.damage);
    RasterImage got;
    std::string first;
    EXPECT_FALSE(ReadPngOn("1", path, &got, &first)) << label;
    told.insert(first);
    for (const char* threads : {"2", "5", "8"}) {
      std::string error;
      EXPECT_FALSE(ReadPngOn(threads, path, &got, &error)) << label << " on " << threads;
      EXPECT_EQ(error, first) << label << " on " << threads;
    }
  }
  EXPECT_EQ(told.size(), 2u) << "the row's fault, and the checksum's where the row is in the last piece";
}

// Several blocks' worth of rows: the blocks join up as one stream, and the
// file's bytes depend neither on the threads nor on where the rows come from.
TEST(Png, ManyBlocksGiveTheSameBytesOnAnyThreadsAndFromRowsInPlace) {
  struct Case {
    int32_t width, height;
    int channels, depth;
  } cases[] = {{700, 1100, 3, 8}, {333, 1000, 4, 16}};
  for (const Case& c : cases) {
    RasterImage img;
    img.width = c.width, img.height = c.height, img.channels = c.channels, img.depth = c.depth;
    uint32_t seed = 3;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width * c.channels; ++x) {
        seed = seed * 1664525u + 1013904223u;
        img.samples.push_back(static_cast<uint16_t>((x * 37 + y * 11 + (seed >> 27)) % (img.maxValue() + 1u)));
      }
    const size_t bps = static_cast<size_t>(c.depth / 8), rowBytes = static_cast<size_t>(c.width * c.channels) * bps;
    std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(c.height));
    for (size_t i = 0; i < img.samples.size(); ++i) {
      const uint16_t v = img.samples[i];
      if (bps == 2) bytes[2 * i] = static_cast<uint8_t>(v >> 8), bytes[2 * i + 1] = static_cast<uint8_t>(v);
      else bytes[i] = static_cast<uint8_t>(v);
    }
    PngRows rows;
    rows.width = c.width, rows.height = c.height, rows.channels = c.channels, rows.depth = c.depth;
    rows.fill = [&](int32_t first, int32_t end, uint8_t* out) {
      const size_t at = static_cast<size_t>(first) * rowBytes;
      std::memcpy(out, bytes.data() + at, static_cast<size_t>(end - first) * rowBytes);
    };
    for (const int level : {1, 2}) {  // ISA-L's deflate where it is built in, zlib's
      std::string first;
      const struct {
        const char* threads;
        bool inPlace;
      } runs[] = {{"1", false}, {"4", false}, {"4", true}};
      for (const auto& run : runs) {
        PngRows given = rows;
        if (run.inPlace) given.row = [&](int32_t y) { return bytes.data() + static_cast<size_t>(y) * rowBytes; };
        setenv("TESSERLACE_THREADS", run.threads, 1);
        const std::string path = Temp("blocks.png");
        StagedFile staged;
        std::string error;
        ASSERT_TRUE(StagePngRows(path, given, &staged, &error, level) && staged.Commit(&error)) << error;
        const std::string file = Slurp(path);
        if (first.empty()) {
          first = file;
          RasterImage back;
          ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
          EXPECT_EQ(back.samples, img.samples) << c.width << " x " << c.height << ", level " << level;
        }
        EXPECT_TRUE(file == first) << run.threads << " threads, in place " << run.inPlace << ", " << c.width << " x "
                                   << c.height << ", level " << level;
      }
      unsetenv("TESSERLACE_THREADS");
    }
  }
}

// A PAM of several pieces of rows: every row once, in order, after the header.
TEST(Pam, ManyPiecesHoldEveryRowInOrder) {
  struct Case {
    int32_t width, height;
    int channels, depth;
  } cases[] = {{301, 260, 4, 8}, {150, 301, 5, 16}};
  for (const Case& c : cases) {
    RasterImage img;
    img.width = c.width, img.height = c.height, img.channels = c.channels, img.depth = c.depth;
    std::string want = "P7\nWIDTH " + std::to_string(c.width) + "\nHEIGHT " + std::to_string(c.height) + "\nDEPTH " +
                       std::to_string(c.channels) + "\nMAXVAL " + (c.depth == 16 ? "65535" : "255") + "\nTUPLTYPE " +
                       (c.channels == 5 ? "CMYK_ALPHA" : "CMYK") + "\nENDHDR\n";
    for (int32_t i = 0; i < c.width * c.height * c.channels; ++i) {
      const uint16_t v = static_cast<uint16_t>((i * 2654435761u >> 7) % (img.maxValue() + 1u));
      img.samples.push_back(v);
      if (c.depth == 16) want += static_cast<char>(v >> 8);
      want += static_cast<char>(v & 0xFF);
    }
    const std::string path = Temp("pieces.pam");
    std::string error;
    ASSERT_TRUE(WriteCmykPam(path, img, &error)) << error;
    EXPECT_TRUE(Slurp(path) == want) << c.width << " x " << c.height << ", " << c.depth << " bits";
  }
}

TEST(Descriptor, TextFormRoundTripsEveryValueExactly) {
  ActionDescriptor d;
  d.Put(PLUGIN_FOURCC('W', 'd', 't', 'h'), DescriptorValue::Float(0.1));
  d.Put(PLUGIN_FOURCC('T', 'i', 'n', 'y'), DescriptorValue::Float(-1e-300));
  d.Put(PLUGIN_FOURCC('B', 'k', 'C', 'l'), DescriptorValue::Integer(-2147483647 - 1));
  d.Put(PLUGIN_FOURCC('N', 'm', ' ', ' '), DescriptorValue::Text("two\nlines \\ and 'quotes'"));
  d.Put(PLUGIN_FOURCC('V', 's', 'b', 'l'), DescriptorValue::Boolean(true));
  d.Put(0x00010203, DescriptorValue::Integer(5));  // a key with unprintable bytes
  DescriptorValue e;
  e.type = kTypeEnumerated;
  e.enumType = PLUGIN_FOURCC('e', 'n', 'u', 'm');
  e.enumValue = PLUGIN_FOURCC('T', 'r', 'g', 't');
  d.Put(PLUGIN_FOURCC('E', 'n', 'u', 'm'), e);
  d.Put(PLUGIN_FOURCC('W', 'd', 't', 'h'), DescriptorValue::Float(1.5));  // replaces in place

  const std::string text = FormatDescriptor(d);
  ActionDescriptor back;
  std::string error;
  ASSERT_TRUE(ParseDescriptor(text, &back, &error)) << error << "\n" << text;
  ASSERT_EQ(back.items().size(), 7u);
  EXPECT_EQ(back.items()[0].key, PLUGIN_FOURCC('W', 'd', 't', 'h'));
  EXPECT_EQ(back.Find(PLUGIN_FOURCC('W', 'd', 't', 'h'))->number, 1.5);
  EXPECT_EQ(back.Find(PLUGIN_FOURCC('T', 'i', 'n', 'y'))->number, -1e-300);
  EXPECT_EQ(back.Find(PLUGIN_FOURCC('B', 'k', 'C', 'l'))->integer, INT32_MIN);
  EXPECT_EQ(back.Find(PLUGIN_FOURCC('N', 'm', ' ', ' '))->text, "two\nlines \\ and 'quotes'");
  EXPECT_TRUE(back.Find(PLUGIN_FOURCC('V', 's', 'b', 'l'))->boolean);
  EXPECT_EQ(back.Find(0x00010203)->integer, 5);
  EXPECT_EQ(back.Find(PLUGIN_FOURCC('E', 'n', 'u', 'm'))->enumValue, PLUGIN_FOURCC('T', 'r', 'g', 't'));
  EXPECT_EQ(FormatDescriptor(back), text);
}

TEST(Descriptor, MalformedLinesAreRefusedWithTheirLine) {
  const char* bad[] = {"Wdth float 1",        "'Wdth' float 1,5",   "'Wdth' float nan",  "'Wdth' int 2147483648",
                       "'Wdth' int 12abc",    "'Wdth' bool yes",    "'Wdth' colour 3",   "'Wdth' int 1 2",
                       "'Wdth' text bad\\q",  "0x1234 int 1",       "'Wd' int 1",        "'Wdth' enum 'enum'"};
  for (const char* line : bad) {
    ActionDescriptor d;
    std::string error;
    EXPECT_FALSE(ParseDescriptor(std::string("# comment\n\n") + line + "\n", &d, &error)) << line;
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
  }
}

TEST(Descriptor, IntegersAndFloatsReadAcrossKindsOnlyWhenExact) {
  int32_t i = 0;
  double f = 0;
  EXPECT_TRUE(DescriptorValue::Integer(7).TryFloat(&f));
  EXPECT_EQ(f, 7);
  EXPECT_TRUE(DescriptorValue::Float(8).TryInteger(&i));
  EXPECT_EQ(i, 8);
  EXPECT_FALSE(DescriptorValue::Float(8.5).TryInteger(&i));
  EXPECT_FALSE(DescriptorValue::Float(3e9).TryInteger(&i));
  EXPECT_FALSE(DescriptorValue::Text("1").TryFloat(&f));
}

TEST(Registry, FileKeepsPersistentEntriesOnly) {
  const std::string path = Temp("registry-dir/sub/registry");
  std::remove(path.c_str());
  DescriptorSuite descriptors;
  std::string error;
  {
    RegistrySuite reg(&descriptors);
    ASSERT_TRUE(reg.UseFile(path, &error)) << "a missing file is a first run";
    ActionDescriptor d;
    d.Put(PLUGIN_FOURCC('M', 'x', 'I', 't'), DescriptorValue::Integer(5));
    PIActionDescriptor live = descriptors.Adopt(d);
    EXPECT_EQ(reg.Register("keep", live, true), kSPNoError);
    EXPECT_EQ(reg.Register("forget", live, false), kSPNoError);
    EXPECT_NE(reg.Register("bad]key", live, true), kSPNoError);
    descriptors.Free(live);
    EXPECT_TRUE(reg.saveError().empty()) << reg.saveError();
  }
  RegistrySuite again(&descriptors);
  ASSERT_TRUE(again.UseFile(path, &error)) << error;
  ASSERT_NE(again.Entry("keep"), nullptr);
  EXPECT_EQ(again.Entry("keep")->Find(PLUGIN_FOURCC('M', 'x', 'I', 't'))->integer, 5);
  EXPECT_EQ(again.Entry("forget"), nullptr);
  PIActionDescriptor got = reinterpret_cast<PIActionDescriptor>(1);
  EXPECT_EQ(again.Get("absent", &got), kSPNoError);
  EXPECT_EQ(got, nullptr) << "no entry: no descriptor";

  for (const char* text : {"'MxIt' int 5\n", "[ok]\n'MxIt' int x\n", "[a]b\n"}) {
    std::ofstream(path) << text;
    RegistrySuite broken(&descriptors);
    EXPECT_FALSE(broken.UseFile(path, &error)) << text;
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(broken.Entry("ok"), nullptr);
  }
}

TEST(Settings, SetPresetAndParameterList) {
  std::vector<ParameterSpec> specs;
  std::string error;
  ASSERT_TRUE(ParseParameterList("BkCl:int Wdth:float", &specs, &error));
  EXPECT_FALSE(ParseParameterList("BkCl:long", &specs, &error));
  ActionDescriptor d;
  EXPECT_TRUE(ApplySetting("BkCl=0xFF0000", specs, &d, &error)) << error;
  EXPECT_EQ(d.Find(PLUGIN_FOURCC('B', 'k', 'C', 'l'))->integer, 0xFF0000);
  EXPECT_TRUE(ApplySetting("Wdth=-2.5e1", specs, &d, &error));
  EXPECT_EQ(d.Find(PLUGIN_FOURCC('W', 'd', 't', 'h'))->number, -25);
  EXPECT_FALSE(ApplySetting("Nope=1", specs, &d, &error));
  EXPECT_NE(error.find("unknown key 'Nope'"), std::string::npos);
  EXPECT_FALSE(ApplySetting("Wdth=wide", specs, &d, &error));
  EXPECT_NE(error.find("is not a number"), std::string::npos);
  EXPECT_FALSE(ApplySetting("BkCl=1.5", specs, &d, &error));
  EXPECT_FALSE(ApplySetting("BkCl", specs, &d, &error));

  const std::string preset = Temp("p.tslset");
  std::ofstream(preset) << "TESSERLACE PRESET;\nVersion 1;\n;------Emitter------\nlCkB 16711680\nhtdW 1,5 \t\t\t\t;Width \n"
                        << "XXXX 3\n;------The End------\n";
  ActionDescriptor p;
  ASSERT_TRUE(ReadPresetFile(preset, "Tesserlace", specs, &p, &error)) << error;
  EXPECT_EQ(p.Find(PLUGIN_FOURCC('B', 'k', 'C', 'l'))->integer, 16711680);
  EXPECT_EQ(p.Find(PLUGIN_FOURCC('W', 'd', 't', 'h'))->number, 1) << "a comma ends the number";
  EXPECT_FALSE(ReadPresetFile(preset, "Other", specs, &p, &error));
}

TEST(SvgPath, SubsetParsesAbsoluteAndRelative) {
  DocumentPath p;
  std::string error;
  ASSERT_TRUE(ParseSvgPath("M10,20 30 40 c 1 2 3 4 5 6 Z m 1 1 l 2 0 L5 5", &p, &error)) << error;
  ASSERT_EQ(p.subpaths.size(), 2u);
  const SubPath& a = p.subpaths[0];
  EXPECT_TRUE(a.closed);
  ASSERT_EQ(a.knots.size(), 3u);
  EXPECT_EQ(a.knots[1].x, 30);  // an implicit line after the move
  EXPECT_EQ(a.knots[1].outX, 31) << "the curve's first control, relative to (30, 40)";
  EXPECT_EQ(a.knots[2].inY, 44);
  EXPECT_EQ(a.knots[2].x, 35);
  const SubPath& b = p.subpaths[1];
  EXPECT_FALSE(b.closed);
  EXPECT_EQ(b.knots[0].x, 11) << "a move after Z is relative to the closed subpath's start";
  EXPECT_EQ(b.knots[1].x, 13);
  EXPECT_EQ(b.knots[2].y, 5);

  const char* bad[] = {"", "L 1 2", "M 1", "M 1 2 Q 3 4 5 6", "M 1 2 L 3 x", "M 1e400 2", "Z", "M 1 2 L"};
  for (const char* s : bad) EXPECT_FALSE(ParseSvgPath(s, &p, &error)) << s;
  ParseSvgPath("M 1 2 Q 3 4", &p, &error);
  EXPECT_NE(error.find("unsupported path command 'Q' at character 7"), std::string::npos) << error;
}

}  // namespace

namespace {

// The filtered layer's file rows, worked out plainly sample by sample.
std::vector<uint8_t> PlainFileRows(const Document& doc, bool ink) {
  const Layer& l = doc.targetLayer();
  const bool deep = doc.depth() == 16, cmyk = IsCmykMode(doc.mode);
  const uint32_t scale = doc.maxSample();
  const int planes = l.samples.planes(), colours = doc.colorChannels();
  auto toFile = [&](uint32_t v) { return deep ? (std::min<uint32_t>(v, kMax16) * 65535u + 16384) / 32768 : v; };
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    if (deep) out.push_back(static_cast<uint8_t>(toFile(v) >> 8));
    out.push_back(static_cast<uint8_t>(toFile(v)));
  };
  for (int32_t y = 0; y < doc.height; ++y)
    for (int32_t x = 0; x < doc.width; ++x) {
      auto at = [&](int p) { return static_cast<uint32_t>(l.samples.At(x, y, p)); };
      if (ink) {
        for (int p = 0; p < colours; ++p) put(scale - std::min(at(p), scale));
      } else {
        for (int k = 0; k < 3; ++k) {
          const uint32_t c = std::min(at(colours >= 3 ? k : 0), scale);
          put(cmyk ? static_cast<uint32_t>(std::max<int64_t>(0, int64_t{c} + std::min(at(3), scale) - scale)) : c);
        }
      }
      if (l.transparency) put(ink ? std::min(at(planes - 1), scale) : at(planes - 1));
    }
  return out;
}

}  // namespace

TEST(DocumentFiles, TheFilteredLayersFileRowsMatchThePlainConversion) {
  // Rows wider than the runs some conversions take at a time too.
  for (const int16_t mode : {plugInModeRGBColor, plugInModeRGB48, plugInModeCMYKColor, plugInModeCMYK64,
                             plugInModeGrayScale, plugInModeGray16})
    for (const int32_t width : {37, 1031})
      for (const bool alpha : {false, true}) {
        Document doc = Document::Filled(width, 5, static_cast<int16_t>(ColorChannelsOfMode(mode) + (alpha ? 1 : 0)), mode, 0);
        SampleBuffer& s = doc.targetLayer().samples;
        uint32_t seed = 9;
        for (int32_t y = 0; y < doc.height; ++y)
          for (int32_t x = 0; x < doc.width; ++x)
            for (int p = 0; p < s.planes(); ++p) {
              seed = seed * 1664525u + 1013904223u;
              // Some 16-bit samples above 32768, which are no colour.
              s.Put(x, y, p, static_cast<uint16_t>(doc.depth() == 16 ? (seed >> 16) % 40000 : (seed >> 24)));
            }
        for (const bool ink : {false, true}) {
          if (ink && !IsCmykMode(mode)) continue;
          const PngRows rows = ink ? TargetLayerInkRows(doc) : TargetLayerRows(doc);
          std::vector<uint8_t> got(static_cast<size_t>(rows.width * rows.channels * rows.height) * (rows.depth / 8));
          rows.fill(0, rows.height, got.data());
          EXPECT_EQ(got, PlainFileRows(doc, ink)) << "mode " << mode << ", width " << width << ", alpha " << alpha
                                                  << ", ink " << ink;
        }
      }
}
