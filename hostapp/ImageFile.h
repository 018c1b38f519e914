// Image files the host reads and writes: PNG (grey, grey + alpha, RGB, RGBA,
// 8 or 16 bits) and, for CMYK documents, a Netpbm PAM file. A PNG is read
// once from its start as a stream (a pipe works, its waits bounded as
// InputFile.h says), and memory grows only with the rows that have arrived;
// libpng reads its header, and its image data where a transform is needed
// (PngImageData.h reads the rest). A PNG is written in blocks of rows
// compressed on every core. Files are staged (StagedFile.h) and put in place
// whole, so a failed or killed write never leaves half a file.
#ifndef TESSERLACE_HOSTAPP_IMAGEFILE_H
#define TESSERLACE_HOSTAPP_IMAGEFILE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/StagedFile.h"

namespace hostapp {

struct RasterImage {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (or 4 CMYK, 5 CMYK + alpha for PAM)
  int depth = 8;     // 8: samples 0..255; 16: samples 0..65535
  std::vector<uint16_t> samples;  // rows of width * channels

  uint16_t maxValue() const { return depth == 16 ? 65535 : 255; }
  bool hasAlpha() const { return channels == 2 || channels == 4; }
};

// Images with at least this many bytes of rows are read, inflated and
// unfiltered on threads of their own (when the host has threads); tests
// lower it to take that way with small files.
extern size_t gPngReadAheadBytes;

// A PNG file read row by row: the header when opened, then each row once, in
// order. Palette and low-depth grey images come out as 8-bit samples.
class PngReader {
 public:
  PngReader();
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Opens `path` and reads its header; the size is checked against the
  // largest document before anything of the image's size is allocated.
  bool Open(const std::string& path, std::string* error);
  int32_t width() const;
  int32_t height() const;
  int channels() const;  // 1..4
  int depth() const;     // 8 or 16
  bool hasAlpha() const { return channels() == 2 || channels() == 4; }
  // The next row: width * channels samples, one byte each or, at 16 bits, two
  // (most significant first). Null with *error at the end of good data.
  const uint8_t* ReadRow(std::string* error);
  // The same into out (rowBytes() of it); prev is the row this reader put
  // out before (ignored for the first), which the unfiltering reads.
  bool ReadRowInto(uint8_t* out, const uint8_t* prev, std::string* error);
  size_t rowBytes() const;
  // After the last row: the chunks that follow it, checked.
  bool Finish(std::string* error);

  struct State;

 private:
  bool Failed(std::string* error) const;  // false, with what went wrong

  std::unique_ptr<State> st_;
  std::string path_;
};

bool ReadPng(const std::string& path, RasterImage* image, std::string* error);

// zlib's fastest levels make 12-megapixel outputs in a fraction of the
// default level's time, at a slightly larger file.
constexpr int kDefaultPngLevel = 1;

// The shape of a PNG to write, and its rows: fill(first, end, out) puts rows
// [first, end) in the file's layout (width * channels samples a row, 16-bit
// samples most significant byte first) at out, one row after another. It is
// called from several threads at once, for different rows.
struct PngRows {
  int32_t width = 0, height = 0;
  int channels = 3;  // 1..4
  int depth = 8;     // 8 or 16
  std::function<void(int32_t first, int32_t end, uint8_t* out)> fill;
  // Where rows are in the file's layout already: row y, read in place
  // instead of through fill.
  std::function<const uint8_t*(int32_t y)> row;
};
bool StagePngRows(const std::string& path, const PngRows& rows, StagedFile* staged, std::string* error,
                  int level = kDefaultPngLevel);

bool WritePng(const std::string& path, const RasterImage& image, std::string* error, int level = kDefaultPngLevel);
// A PAM of tuple type CMYK or CMYK_ALPHA: samples as ink, 0 = none.
bool WriteCmykPam(const std::string& path, const RasterImage& image, std::string* error);
// The same, staged in *staged and left for the caller to commit.
bool StagePng(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error,
              int level = kDefaultPngLevel);
bool StageCmykPam(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error);
// A PAM from rows as PngRows gives them (channels 4 or 5).
bool StagePamRows(const std::string& path, const PngRows& rows, StagedFile* staged, std::string* error);

}  // namespace hostapp

#endif
