#include "hostapp/WideInflate.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace hostapp {

namespace {

constexpr size_t kWindow = size_t(32) << 10;
// A worker's stretch is read this far past its end before it starts, for
// the block it ends in (one that ends further out is inflated by the reader).
constexpr size_t kPastStretch = size_t(512) << 10;

// The checksum of the bytes a run made that need no window.
uint32_t TailAdler(const MarkedInflater& inf) {
  const size_t known = inf.known();
  return known < inf.size() ? PngAdler32(1, inf.partial() + known, inf.size() - known) : 1;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

size_t gPngWideStretchBytes = 0;

std::unique_ptr<WideInflate> WideInflate::Make(int workers, size_t outBytes, size_t inMost) {
  if (workers < 1 || inMost < 8) return nullptr;
  std::unique_ptr<WideInflate> w(new WideInflate);
  w->outBytes_ = outBytes;
  // A few stretches a worker, for the balance, and none so small that
  // finding its first block costs much against inflating it.
  const size_t want = inMost / (size_t(3) * static_cast<size_t>(workers));
  w->stretch_ = gPngWideStretchBytes ? gPngWideStretchBytes : std::clamp(want, size_t(512) << 10, size_t(4) << 20);
  // Untouched pages cost nothing: the mapping is the file's size, filled as read.
  const size_t page = 4096;
  w->inLength_ = (inMost + page - 1) / page * page;
  void* p = mmap(nullptr, w->inLength_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  w->in_ = static_cast<uint8_t*>(p);
  w->inRoom_ = inMost;
  w->window_.reserve(kWindow);
  // Each piece's room is made here too, before the threads run: a mapping
  // made or moved while others fault pages in waits for them all. Stretches
  // seldom inflate to more than 8 times their size.
  const size_t room = std::min(outBytes + kWindow, std::max(8 * w->stretch_, size_t(4) << 20));
  for (int i = 0; i < workers + 2; ++i) {
    w->slots_.push_back(std::make_unique<Slot>());
    if (!w->slots_.back()->inflater.Reserve(room)) return nullptr;
  }
  if (!w->local_.Reserve(room)) return nullptr;
  return w;
}

WideInflate::~WideInflate() {
  if (in_) munmap(in_, inLength_);
}

void WideInflate::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
}

uint8_t* WideInflate::Room(size_t* n) {
  *n = inRoom_ - fed_;  // only this thread moves fed_
  return in_ + fed_;
}

void WideInflate::Fed(size_t n) {
  {
    std::lock_guard<std::mutex> lock(m_);
    fed_ += n;
  }
  cv_.notify_all();
}

void WideInflate::End() {
  {
    std::lock_guard<std::mutex> lock(m_);
    inEnded_ = true;
  }
  cv_.notify_all();
}

bool WideInflate::DataFor(size_t bytes) const { return inEnded_ || fed_ >= bytes; }

// Until the data reaches `bytes` or ends; false once it ended short of them.
bool WideInflate::WaitData(std::unique_lock<std::mutex>& lock, size_t bytes) {
  cv_.wait(lock, [&] { return DataFor(bytes); });
  return fed_ >= bytes;
}

void WideInflate::Work() {
  for (;;) {
    Slot* slot = nullptr;
    size_t job, size;
    {
      std::unique_lock<std::mutex> lock(m_);
      for (;;) {
        if (stop_ || serial_) return;
        job = nextJob_;
        if (inEnded_ && StretchStart(job) >= fed_) return;  // no stretch left
        Slot* s = slots_[job % slots_.size()].get();
        if (job < readJob_ + slots_.size() && s->state == Job::kFree &&
            DataFor(StretchStart(job + 1) + kPastStretch)) {
          slot = s;
          break;
        }
        cv_.wait(lock);
      }
      ++nextJob_;
      slot->state = Job::kRunning;
      slot->job = job;
      size = fed_;
    }
    // The first stretch begins after the zlib header; any other at the first
    // block that looks like one.
    const size_t from = StretchStart(job) * 8, to = StretchStart(job + 1) * 8;
    const size_t start = job == 0 ? 16 : FindDynamicBlock(in_, size, from, to);
    MarkedInflater& inf = slot->inflater;
    const bool ok = start != SIZE_MAX && inf.Run(in_, size, start, to, outBytes_ + kWindow);
    const uint32_t tail = ok ? TailAdler(inf) : 1;
    {
      std::lock_guard<std::mutex> lock(m_);
      slot->ok = ok;
      slot->start = start;
      slot->tailAdler = tail;
      slot->state = Job::kDone;
    }
    cv_.notify_all();
  }
}

// A piece that begins where the stream is: its bytes filled in from the
// window, the checksum and the window carried on.
bool WideInflate::TakePiece(MarkedInflater* piece, uint32_t tailAdler) {
  if (!piece->Resolve(window_.data(), window_.size())) return BeginSerial();
  const size_t known = piece->known();
  if (known > 0) adler_ = PngAdler32(adler_, piece->data(), known);
  adler_ = PngAdler32Combine(adler_, tailAdler, piece->size() - known);
  piece_ = piece;
  pieceAt_ = 0;
  expect_ = piece->end();
  lastDone_ = piece->last();
  return true;
}

// The window after the piece given out, and the piece given back.
void WideInflate::EndPiece() {
  const size_t n = piece_->size();
  if (n >= kWindow) {
    window_.assign(piece_->data() + n - kWindow, piece_->data() + n);
  } else {
    const size_t keep = std::min(window_.size(), kWindow - n);
    window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(keep));
    window_.insert(window_.end(), piece_->data(), piece_->data() + n);
  }
  piece_ = nullptr;
  if (pieceSlot_) {
    std::lock_guard<std::mutex> lock(m_);
    pieceSlot_->state = Job::kFree;
    pieceSlot_ = nullptr;
  }
  cv_.notify_all();
}

// The next piece from expect_ on: a worker's that begins there, or one
// inflated here up to the next worker's start. False only for a fault,
// after which the stream goes on serially (serial_ set).
bool WideInflate::NextPiece() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    const size_t job = readJob_;
    Slot* slot = slots_[job % slots_.size()].get();
    // The stretch's piece, or word that there is no such stretch.
    auto none = [&] { return inEnded_ && StretchStart(job) >= fed_; };
    cv_.wait(lock, [&] { return (slot->state == Job::kDone && slot->job == job) || none() || stop_; });
    if (stop_) return false;
    if (none()) slot = nullptr;
    if (slot && slot->ok && slot->start == expect_) {
      ++readJob_;
      pieceSlot_ = slot;
      lock.unlock();
      return TakePiece(&slot->inflater, slot->tailAdler);
    }
    if (slot && (!slot->ok || slot->start < expect_)) {  // passed, or of no use
      slot->state = Job::kFree;
      ++readJob_;
      cv_.notify_all();
      continue;
    }
    // Inflated here: up to the next worker's start, or to the end.
    const size_t stopAt = slot ? slot->start : SIZE_MAX;
    const size_t need = slot ? stopAt / 8 + kPastStretch : SIZE_MAX;
    cv_.wait(lock, [&] { return DataFor(need); });
    const size_t size = fed_;
    lock.unlock();
    if (!local_.Run(in_, size, expect_, stopAt, outBytes_ + kWindow)) return BeginSerial();
    return TakePiece(&local_, TailAdler(local_));
  }
}

// After the last block: the stored checksum, from the next whole byte. A
// checksum that fails or is cut short goes serially, for its error.
bool WideInflate::CheckTrailer() {
  const size_t at = (expect_ + 7) / 8;
  {
    std::unique_lock<std::mutex> lock(m_);
    if (!WaitData(lock, at + 4)) return BeginSerial();
  }
  if (BigEndian32(in_ + at) != adler_) return BeginSerial();
  ended_ = true;
  return true;
}

bool WideInflate::BeginSerial() {
  {
    std::lock_guard<std::mutex> lock(m_);
    serial_ = std::make_unique<StreamInflater>();
    if (pieceSlot_) pieceSlot_->state = Job::kFree;
  }
  cv_.notify_all();
  pieceSlot_ = nullptr;
  piece_ = nullptr;
  serialIn_ = 0;
  serialSkip_ = given_;
  return false;
}

// The stream inflated again from its start, the bytes given before skipped.
bool WideInflate::Serial(uint8_t* out, size_t n, size_t* made, const char** error) {
  std::vector<uint8_t> skip;
  while (*made < n && !serial_->ended()) {
    size_t avail;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return fed_ > serialIn_ || inEnded_; });
      avail = fed_ - serialIn_;
    }
    if (avail == 0) return true;  // the data ended first
    uint8_t* to = out + *made;
    size_t room = n - *made;
    if (serialSkip_ > 0) {
      skip.resize(std::min<size_t>(serialSkip_, size_t(1) << 20));
      to = skip.data();
      room = skip.size();
    }
    size_t left = avail, got = 0;
    if (!serial_->Inflate(in_ + serialIn_, &left, to, room, &got, error)) return false;
    if (got == 0 && left == avail && !serial_->ended()) return *error = "bad compressed data", false;
    serialIn_ += avail - left;
    if (serialSkip_ > 0) {
      serialSkip_ -= got;
    } else {
      *made += got;
    }
  }
  ended_ = serial_->ended();
  return true;
}

bool WideInflate::Read(uint8_t* out, size_t n, size_t* made, const char** error) {
  *made = 0;
  while (*made < n && !ended_) {
    if (serial_) {
      size_t got = 0;
      const bool ok = Serial(out + *made, n - *made, &got, error);
      *made += got;
      given_ += got;
      return ok;
    }
    if (piece_) {
      const size_t k = std::min(piece_->size() - pieceAt_, n - *made);
      std::memcpy(out + *made, piece_->data() + pieceAt_, k);
      pieceAt_ += k;
      *made += k;
      given_ += k;
      if (pieceAt_ == piece_->size()) EndPiece();
      continue;
    }
    const bool on = lastDone_ ? CheckTrailer() : NextPiece();
    if (!on && !serial_) return true;  // stopped
  }
  return true;
}

}  // namespace hostapp
