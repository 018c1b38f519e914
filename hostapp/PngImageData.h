// A PNG's image data read without libpng's row machinery, for the layouts
// that need none of its transforms: the zlib stream across the IDAT chunks
// inflated (StreamInflater) and each row unfiltered straight into the memory
// the caller names; then the chunks up to IEND, checked as libpng checks
// them. libpng reads the file up to the first IDAT chunk's header.
#ifndef TESSERLACE_HOSTAPP_PNGIMAGEDATA_H
#define TESSERLACE_HOSTAPP_PNGIMAGEDATA_H

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/PngBlocks.h"

namespace hostapp {

class PngImageData {
 public:
  // read(into, n): exactly n bytes of the file, else false (the input's
  // error is the caller's to tell).
  using Source = std::function<bool(uint8_t* into, size_t n)>;
  // firstLength: the length field of the IDAT chunk whose header was read.
  // With `ahead`, a thread of its own inflates rows ahead of the unfiltering,
  // from the start.
  PngImageData(Source read, uint32_t firstLength, size_t rowBytes, size_t bpp, bool ahead = false);
  ~PngImageData();
  PngImageData(const PngImageData&) = delete;
  PngImageData& operator=(const PngImageData&) = delete;

  // The next row into out (rowBytes), unfiltered against prev, the row
  // before it as it came out (null for the first).
  bool ReadRow(uint8_t* out, const uint8_t* prev);
  // After the last row: the rest of the image data, and the chunks up to IEND.
  bool Finish();
  // What went wrong, when a call returned false and the input did not fail.
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string message);
  bool ReadExactly(uint8_t* into, size_t n);
  bool NextChunk(uint32_t* length, char type[4]);
  bool EndChunk(uint32_t crc, bool critical, const char type[4]);
  bool Refill();  // more compressed bytes, false at the end of the IDAT chunks
  bool Inflate(uint8_t* out, size_t n, size_t* made);
  bool NextPiece();  // the next inflated rows at cur_, false when there are none
  void StartAhead();
  void InflateAhead();
  void StopAhead();

  Source read_;
  size_t rowBytes_, bpp_;
  StreamInflater inflater_;
  std::vector<uint8_t> in_;   // compressed bytes read ahead
  size_t inAt_ = 0, inEnd_ = 0;
  uint32_t chunkLeft_;        // of the IDAT chunk being read
  uint32_t crc_;              // of that chunk so far
  bool idatDone_ = false;     // a chunk other than IDAT came
  uint32_t nextLength_ = 0;   // ... its length and type
  char nextType_[4] = {};
  std::vector<uint8_t> rows_;  // filtered rows inflated ahead
  const uint8_t* cur_ = nullptr;  // the rows being unfiltered: rows_ or a piece of the ring
  size_t rowsAt_ = 0, rowsEnd_ = 0;
  std::string error_;

  // Pieces of whole rows the ahead thread inflates; it fills piece made_
  // once made_ < consumed_ + the ring's size, and the piece consumed_ is the
  // one being unfiltered.
  bool ahead_;
  std::vector<std::vector<uint8_t>> ring_;
  std::vector<size_t> ringSize_;
  size_t made_ = 0, consumed_ = 0;
  bool reading_ = false, aheadDone_ = false, stop_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace hostapp

#endif
