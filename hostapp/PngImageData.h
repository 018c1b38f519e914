// A PNG's image data read without libpng's row machinery, for the layouts
// that need none of its transforms: the zlib stream across the IDAT chunks
// inflated (StreamInflater) and each row unfiltered straight into the memory
// the caller names; then the chunks up to IEND, checked as libpng checks
// them. libpng reads the file up to the first IDAT chunk's header. A
// stream cut at empty stored blocks into pieces that reach back to nothing
// before them, as this program writes, is inflated a piece a thread.
#ifndef TESSERLACE_HOSTAPP_PNGIMAGEDATA_H
#define TESSERLACE_HOSTAPP_PNGIMAGEDATA_H

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/PngBlocks.h"
#include "hostapp/WideInflate.h"

namespace hostapp {

class PngImageData {
 public:
  // read(into, n): exactly n bytes of the file, else false (the input's
  // error is the caller's to tell).
  using Source = std::function<bool(uint8_t* into, size_t n)>;
  // firstLength: the length field of the IDAT chunk whose header was read.
  // With `ahead`, a thread of its own inflates rows ahead of the unfiltering,
  // from the start.
  // rows: the image's (a small one's read-ahead buffers are smaller).
  // cutters: with `ahead`, threads that inflate pieces of the stream ahead
  // where it was cut into pieces that do not reach back (as this program
  // writes PNGs), each piece at least gPngCutBytes long.
  // streamMost: with `ahead`, the most IDAT data there can be (the size of
  // a regular file; 0 when unknown). A big stream not cut into pieces,
  // whose data fits it, is then inflated by the cutters' threads all the
  // same (WideInflate).
  PngImageData(Source read, uint32_t firstLength, size_t rowBytes, size_t bpp, size_t rows, bool ahead = false,
               int cutters = 0, size_t streamMost = 0);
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
  // The file's chunks from the first IDAT on: the IDAT chunks' data, CRCs
  // checked, and the chunk headers after them. Its own error: it may run on
  // a thread of its own.
  struct Chunks {
    Source read;
    uint32_t chunkLeft;      // of the IDAT chunk being read
    uint32_t crc = 0;        // of that chunk so far
    bool idatDone = false;   // a chunk other than IDAT came
    uint32_t nextLength = 0;  // ... its length and type
    char nextType[4] = {};
    std::string error;

    bool Fail(std::string message);
    bool ReadExactly(uint8_t* into, size_t n);
    bool NextChunk(uint32_t* length, char type[4]);
    bool EndChunk(uint32_t crc, bool critical, const char type[4]);
    // Up to `room` bytes of IDAT data into `into` (*n of them); false at the
    // end of the IDAT chunks or on an error.
    bool ReadData(uint8_t* into, size_t room, size_t* n);
  };

  // A piece of the stream from one cut to the next, inflated by a cutter.
  enum class Cut : uint8_t { kOpen, kRunning, kDone, kFailed, kPassed, kTaken };
  struct Segment {
    Cut state = Cut::kOpen;
    uint8_t* data = nullptr;  // mapped memory of `room` bytes
    size_t room = 0, size = 0;
    uint32_t adler = 1;
  };

  bool Fail(std::string message);
  bool Refill();  // more compressed bytes at in_, false at the end of the IDAT chunks
  bool Inflate(uint8_t* out, size_t n, size_t* made);
  bool StreamEnded() const { return wideMode_ ? wide_->ended() : inflater_.ended(); }
  void Decide(size_t fed, bool more);
  void ReadWide();
  bool NextPiece();  // the next inflated rows at cur_, false when there are none
  void StartAhead(int cutters);
  void InflateAhead();
  void StopAhead();
  void ReadAhead();
  void StopReading();
  size_t LowestHeld() const;
  void NoteCuts(const uint8_t* p, size_t n, size_t at);
  static void* CutterMain(void* arg);
  void Cutter(size_t which);
  bool InflateSegment(size_t from, size_t to, Segment* seg, PieceInflater* inflater);
  void StopCutting();
  bool BeginCutting();
  void PassCuts(size_t at);
  bool TakeSegment();
  void Recycle(Segment* seg);

  size_t BufferBytes(size_t bytes) const;
  size_t PieceBytes() const;  // of whole rows, at least one

  size_t rowBytes_, bpp_, imageRows_;
  StreamInflater inflater_;
  Chunks chunks_;
  std::vector<uint8_t> in_;   // compressed bytes read ahead
  const uint8_t* inData_ = nullptr;  // the compressed bytes being inflated: in_ or a buffer of the feed
  size_t inAt_ = 0, inEnd_ = 0;
  std::vector<uint8_t> rows_;  // filtered rows inflated ahead
  const uint8_t* cur_ = nullptr;  // the rows being unfiltered: rows_ or a piece of the ring
  size_t rowsAt_ = 0, rowsEnd_ = 0;
  size_t rowsGiven_ = 0;         // by ReadRow
  std::vector<uint8_t> pair_;    // the row after the last given, made with it
  bool paired_ = false;
  std::string error_;
  std::string later_;  // a fault met past the room of the last turn, told at the next

  // Pieces of whole rows the ahead thread inflates; it fills piece made_
  // once made_ < consumed_ + the ring's size, and the piece consumed_ is the
  // one being unfiltered.
  bool ahead_;
  std::vector<std::vector<uint8_t>> ring_;
  std::vector<size_t> ringSize_;
  size_t made_ = 0, consumed_ = 0;
  size_t failed_ = SIZE_MAX;  // the piece whose inflating failed (error_ says why)
  bool reading_ = false, aheadDone_ = false, stop_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;

  // With `ahead`, the IDAT data read (and its CRCs checked) ahead of the
  // inflating on another thread: buffer fed_ is filled once fed_ <
  // LowestHeld() + the feed's size, and buffer taken_ is being inflated.
  std::vector<uint8_t*> feed_;  // in feedBlock_ or feedOwned_
  uint8_t* feedBlock_ = nullptr;
  size_t feedBlockLength_ = 0;
  std::unique_ptr<uint8_t[]> feedOwned_;
  std::vector<size_t> feedSize_;
  size_t fed_ = 0, taken_ = 0;
  bool feedEnded_ = false, feedStop_ = false;  // the reading is over (chunks_.error says why)
  std::mutex fm_;
  std::condition_variable fcv_;
  std::thread reader_;
  size_t pieceBytes_ = 0;  // of each buffer of the feed; the payload from fed_ * pieceBytes_ on goes into the next
  size_t base_ = 0;        // where in the IDAT data inData_ starts

  // Cutting (under fm_ but for the inflating thread's own): cuts_[i] is
  // where in the IDAT data an empty stored block ends, segs_[i] the piece
  // from there to cuts_[i + 1]. The inflating thread takes a piece a cutter
  // inflated when it reaches its cut at a block's start; else it inflates
  // the piece itself.
  bool cut_ = false;         // pieces may be cut and inflated ahead
  bool cutBegun_ = false;    // the inflating thread's: it looked at the stream's header
  bool cutting_ = false;     // ... the stream is inflated raw, taking pieces
  bool cutStop_ = false;
  std::vector<size_t> cuts_;  // its room is made at the start: full, no more cuts are noted
  std::vector<Segment> segs_;
  std::vector<std::pair<uint8_t*, size_t>> spare_;  // mapped memory given back
  std::vector<size_t> held_;  // each cutter's first buffer of the feed in use, or SIZE_MAX
  size_t nextJob_ = 0;       // the first piece no cutter took
  size_t cutAt_ = 0;         // the first cut the inflating thread has not passed
  size_t nextCut_ = SIZE_MAX;  // ... where it is, for the inflating thread
  uint8_t carry_[3] = {};    // the last bytes of the buffer before, for a mark across two
  size_t carried_ = 0;
  // A stream with no cut in its first kDecideBytes is read whole into
  // wide_ and inflated there; decided_ (under fm_) once that is settled.
  size_t streamMost_ = 0;
  bool decided_ = false;
  bool wideOn_ = false;    // the reading's choice
  bool wideMode_ = false;  // the inflating thread's, once it saw wideOn_
  std::unique_ptr<WideInflate> wide_;
  Segment* emitting_ = nullptr;  // a piece taken, being given out from emitAt_
  size_t emitAt_ = 0;
  std::vector<std::unique_ptr<PieceInflater>> pieceInflaters_;
  struct CutterArg {
    PngImageData* self;
    size_t which;
  };
  std::vector<CutterArg> cutterArgs_;
  std::vector<pthread_t> cutters_;
};

// The least IDAT data between two cuts of a stream inflated ahead.
extern size_t gPngCutBytes;
// The least image data (in filtered rows) that is inflated wide, and the
// fewest processors the process may run on for it.
extern size_t gPngWideBytes;
extern int gPngWideProcessors;

}  // namespace hostapp

#endif
