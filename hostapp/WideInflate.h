// A zlib stream that was not cut for it (as other programs write PNGs),
// inflated a piece a thread. The compressed data is held whole as it is
// read; each worker takes a stretch of it, begins at the first block
// header it finds there and inflates past the stretch's end to a block's
// end (MarkedInflater). The reader of the bytes takes a piece only where it
// begins at the very bit the piece before it ended at; any other stretch is
// inflated by the reader itself from where the stream is. On any fault the
// stream is inflated again from its start by StreamInflater, the bytes
// already given skipped, so that damaged data is refused with the same
// error as ever.
#ifndef TESSERLACE_HOSTAPP_WIDEINFLATE_H
#define TESSERLACE_HOSTAPP_WIDEINFLATE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "hostapp/MarkedInflater.h"
#include "hostapp/PngBlocks.h"

namespace hostapp {

class WideInflate {
 public:
  // workers: the threads that will inflate ahead; outBytes: what the
  // stream must inflate to; inMost: the most compressed data there can be
  // (the size of the file it is in). Null where the memory cannot be had.
  static std::unique_ptr<WideInflate> Make(int workers, size_t outBytes, size_t inMost);
  ~WideInflate();
  WideInflate(const WideInflate&) = delete;
  WideInflate& operator=(const WideInflate&) = delete;

  // The reading's (one thread): the room after the data fed so far (*n
  // bytes of it, 0 when it is full), then Fed with what was put there, and
  // End once the data is over.
  uint8_t* Room(size_t* n);
  void Fed(size_t n);
  void End();

  // The inflated stream's next bytes into out[0, n), *made of them, fewer
  // only where the data ended first (or the stream did). False with *error
  // on bad data.
  bool Read(uint8_t* out, size_t n, size_t* made, const char** error);
  // The stream's end was reached and its checksum held.
  bool ended() const { return ended_; }

  // A worker's: inflates stretches ahead until there are none left, the
  // stream goes on serially, or Stop.
  void Work();
  void Stop();

 private:
  WideInflate() = default;

  enum class Job : uint8_t { kFree, kRunning, kDone };
  struct Slot {
    Job state = Job::kFree;
    size_t job = 0;  // which stretch
    bool ok = false;
    size_t start = 0;  // the bit it began at
    uint32_t tailAdler = 1;  // of the bytes from inflater.known() on
    MarkedInflater inflater;
  };

  // The first stretch is short, so that the bytes begin early.
  size_t StretchStart(size_t job) const { return job == 0 ? 2 : 2 + stretch_ / 4 + (job - 1) * stretch_; }
  bool DataFor(size_t bytes) const;  // m_ held
  bool WaitData(std::unique_lock<std::mutex>& lock, size_t bytes);
  bool TakePiece(MarkedInflater* piece, uint32_t tailAdler);
  void EndPiece();
  bool NextPiece();
  bool CheckTrailer();
  bool Serial(uint8_t* out, size_t n, size_t* made, const char** error);
  bool BeginSerial();

  size_t outBytes_ = 0, stretch_ = 0;
  uint8_t* in_ = nullptr;
  size_t inRoom_ = 0, inLength_ = 0;  // the mapping's
  size_t fed_ = 0;
  bool inEnded_ = false, stop_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Slot>> slots_;
  size_t nextJob_ = 0;   // the first stretch no worker took
  size_t readJob_ = 0;   // the first stretch the reader has not passed

  // The reader's own.
  MarkedInflater local_;
  const MarkedInflater* piece_ = nullptr;  // being given out from pieceAt_
  Slot* pieceSlot_ = nullptr;              // ... when a worker made it
  size_t pieceAt_ = 0;
  size_t expect_ = 16;  // the bit the next piece must begin at
  bool lastDone_ = false;
  bool ended_ = false;
  uint32_t adler_ = 1;
  size_t given_ = 0;
  std::vector<uint8_t> window_;  // the last 32 KB given, or fewer
  // After a fault: the whole stream again, the first given_ bytes skipped.
  std::unique_ptr<StreamInflater> serial_;
  size_t serialIn_ = 0, serialSkip_ = 0;
};

// The least compressed data a worker takes at a time (0: as the stream's size wants).
extern size_t gPngWideStretchBytes;

}  // namespace hostapp

#endif
