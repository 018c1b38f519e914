#include "hostapp/PngImageData.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace hostapp {

namespace {

constexpr size_t kReadAhead = size_t(256) << 10;
constexpr size_t kRowsAhead = size_t(1) << 20;  // of inflated rows, at least one
constexpr size_t kRingPieces = 4;
constexpr size_t kPieceBytes = size_t(512) << 10;  // at least one row
constexpr size_t kFeedPieces = 4;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool IsType(const char type[4], const char* name) { return std::memcmp(type, name, 4) == 0; }

// Tells a thread that waits on cv for `stop` to end, and joins it.
void StopThread(std::thread& t, std::mutex& m, std::condition_variable& cv, bool& stop) {
  if (!t.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  cv.notify_all();
  t.join();
}

}  // namespace

PngImageData::PngImageData(Source read, uint32_t firstLength, size_t rowBytes, size_t bpp, size_t rows, bool ahead)
    : rowBytes_(rowBytes), bpp_(bpp), imageRows_(std::max<size_t>(rows, 1)), ahead_(ahead) {
  chunks_.read = std::move(read);
  chunks_.chunkLeft = firstLength;
  chunks_.crc = PngCrc32(0, reinterpret_cast<const uint8_t*>("IDAT"), 4);
  in_.resize(kReadAhead);
  inData_ = in_.data();
  rows_.resize(std::max(kRowsAhead / (rowBytes + 1), size_t(1)) * (rowBytes + 1));
  cur_ = rows_.data();
  // The inflating is the decoding's longest part: it starts at once, and its
  // memory is made here, before other threads start mapping theirs.
  if (ahead_) StartAhead();
}

// The file is read on one thread and inflated on another: the inflating
// is then free of the system's reads and of the CRCs.
void PngImageData::StartAhead() {
  const size_t scan = rowBytes_ + 1;
  ring_.assign(kRingPieces, std::vector<uint8_t>(std::max(kPieceBytes / scan, size_t(1)) * scan));
  ringSize_.assign(kRingPieces, 0);
  feed_.assign(kFeedPieces, std::vector<uint8_t>(BufferBytes(kReadAhead)));
  feedSize_.assign(kFeedPieces, 0);
  try {
    reader_ = std::thread([this] { ReadAhead(); });
  } catch (const std::system_error&) {  // no thread: the inflating reads
    feed_.clear();
  }
  try {
    thread_ = std::thread([this] { InflateAhead(); });
  } catch (const std::system_error&) {  // no thread: inflated in NextPiece
    ahead_ = false;
    ring_.clear();
  }
}

void PngImageData::ReadAhead() {
  for (;;) {
    std::vector<uint8_t>* buffer;
    {
      std::unique_lock<std::mutex> lock(fm_);
      fcv_.wait(lock, [&] { return feedStop_ || fed_ < taken_ + kFeedPieces; });
      if (feedStop_) return;
      buffer = &feed_[fed_ % kFeedPieces];
    }
    size_t size = 0, n = 0;
    bool more = true;
    while (size < buffer->size() && (more = chunks_.ReadData(buffer->data() + size, buffer->size() - size, &n)))
      size += n;
    {
      std::lock_guard<std::mutex> lock(fm_);
      feedSize_[fed_ % kFeedPieces] = size;
      ++fed_;
      feedEnded_ = !more;
    }
    fcv_.notify_all();
    if (!more) return;
  }
}

// Waits for the reading to end (the buffers it fills thrown away) or stops it.
void PngImageData::StopReading() { StopThread(reader_, fm_, fcv_, feedStop_); }

// `bytes`, or less for a small image (its data compressed is seldom much
// more than its rows; a buffer too small only takes more turns).
size_t PngImageData::BufferBytes(size_t bytes) const {
  return std::min(bytes, std::max((rowBytes_ + 1) * imageRows_, size_t(4096)));
}

PngImageData::~PngImageData() {
  StopAhead();
  StopReading();
}

void PngImageData::StopAhead() { StopThread(thread_, m_, cv_, stop_); }

void PngImageData::InflateAhead() {
  for (;;) {
    std::vector<uint8_t>* piece;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return stop_ || made_ < consumed_ + kRingPieces; });
      if (stop_) break;
      piece = &ring_[made_ % kRingPieces];
    }
    size_t got = 0;
    const bool ok = Inflate(piece->data(), piece->size(), &got);
    const bool last = !ok || got < piece->size() || inflater_.ended();
    {
      std::lock_guard<std::mutex> lock(m_);
      ringSize_[made_ % kRingPieces] = got;
      ++made_;
      aheadDone_ = last;
    }
    cv_.notify_all();
    if (last) return;
  }
  std::lock_guard<std::mutex> lock(m_);
  aheadDone_ = true;
}

bool PngImageData::NextPiece() {
  if (!ahead_) {
    // A row cut at the end of the last piece moves to the front.
    const size_t kept = rowsEnd_ - rowsAt_;
    std::memmove(rows_.data(), rows_.data() + rowsAt_, kept);
    size_t made = 0;
    if (!Inflate(rows_.data() + kept, rows_.size() - kept, &made)) return false;
    rowsAt_ = 0;
    rowsEnd_ = kept + made;
    return true;
  }
  std::unique_lock<std::mutex> lock(m_);
  if (reading_) ++consumed_;
  reading_ = false;
  cv_.notify_all();
  cv_.wait(lock, [&] { return made_ > consumed_ || aheadDone_; });
  if (made_ == consumed_) return error_.empty();  // no more: the caller says what is missing
  reading_ = true;
  cur_ = ring_[consumed_ % kRingPieces].data();
  rowsAt_ = 0;
  rowsEnd_ = ringSize_[consumed_ % kRingPieces];  // whole rows, but for a stream cut short
  return true;
}

bool PngImageData::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool PngImageData::Chunks::Fail(std::string message) {
  if (error.empty()) error = std::move(message);
  return false;
}

bool PngImageData::Chunks::ReadExactly(uint8_t* into, size_t n) {
  return n == 0 || read(into, n) || Fail("the file ends early");
}

bool PngImageData::Chunks::NextChunk(uint32_t* length, char type[4]) {
  uint8_t head[8];
  if (!ReadExactly(head, 8)) return false;
  *length = BigEndian32(head);
  std::memcpy(type, head + 4, 4);
  if (*length > 0x7FFFFFFFu) return Fail("PNG unsigned integer out of range");
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = head[4 + i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return Fail("invalid chunk type");
  }
  crc = PngCrc32(0, head + 4, 4);
  return true;
}

// A chunk's stored CRC against the one worked out; only a critical chunk's
// mismatch is an error, as in libpng.
bool PngImageData::Chunks::EndChunk(uint32_t worked, bool critical, const char type[4]) {
  uint8_t stored[4];
  if (!ReadExactly(stored, 4)) return false;
  if (BigEndian32(stored) == worked || !critical) return true;
  return Fail(std::string(type, 4) + ": CRC error");
}

bool PngImageData::Chunks::ReadData(uint8_t* into, size_t room, size_t* n) {
  *n = 0;
  while (!idatDone && chunkLeft == 0) {
    if (!EndChunk(crc, true, "IDAT")) return false;
    if (!NextChunk(&nextLength, nextType)) return false;
    if (IsType(nextType, "IDAT")) chunkLeft = nextLength;
    else idatDone = true;
  }
  if (idatDone) return false;
  const size_t k = std::min<size_t>(chunkLeft, room);
  if (!ReadExactly(into, k)) return false;
  crc = PngCrc32(crc, into, k);
  chunkLeft -= static_cast<uint32_t>(k);
  *n = k;
  return true;
}

bool PngImageData::Refill() {
  // The end of the IDAT data, or the reading's error told.
  auto ended = [&] {
    if (!chunks_.error.empty()) Fail(chunks_.error);
    return false;
  };
  if (feed_.empty()) {
    size_t n = 0;
    if (!chunks_.ReadData(in_.data(), in_.size(), &n)) return ended();
    inData_ = in_.data();
    inAt_ = 0;
    inEnd_ = n;
    return true;
  }
  // The next buffer of the feed, the one before it given back.
  std::unique_lock<std::mutex> lock(fm_);
  if (inData_ != in_.data()) ++taken_;
  fcv_.notify_all();
  fcv_.wait(lock, [&] { return fed_ > taken_ || feedEnded_; });
  if (fed_ == taken_) {  // read to the end
    inData_ = in_.data();
    inAt_ = inEnd_ = 0;
    return ended();
  }
  inData_ = feed_[taken_ % kFeedPieces].data();
  inAt_ = 0;
  inEnd_ = feedSize_[taken_ % kFeedPieces];
  return inEnd_ > 0 || ended();  // only the last buffer can be empty
}

// out[0, n) inflated as far as the stream goes; *made of them.
bool PngImageData::Inflate(uint8_t* out, size_t n, size_t* made) {
  *made = 0;
  while (*made < n && !inflater_.ended()) {
    if (inAt_ == inEnd_ && !Refill()) return error_.empty();  // the data ended: the caller decides
    size_t left = inEnd_ - inAt_, got = 0;
    const char* why = nullptr;
    if (!inflater_.Inflate(inData_ + inAt_, &left, out + *made, n - *made, &got, &why)) return Fail(why);
    if (got == 0 && left == inEnd_ - inAt_ && !inflater_.ended()) return Fail("bad compressed data");
    inAt_ = inEnd_ - left;
    *made += got;
  }
  return true;
}

bool PngImageData::ReadRow(uint8_t* out, const uint8_t* prev) {
  const size_t scan = rowBytes_ + 1;
  if (rowsEnd_ - rowsAt_ < scan) {
    if (!NextPiece()) return false;
    if (rowsEnd_ - rowsAt_ < scan) return StopAhead(), Fail("Not enough image data");
  }
  const uint8_t* f = cur_ + rowsAt_;
  rowsAt_ += scan;
  if (UnfilterPngRow(f[0], f + 1, prev, rowBytes_, bpp_, out)) return true;
  StopAhead();
  return Fail("bad adaptive filter value");
}

bool PngImageData::Finish() {
  StopAhead();
  if (!error_.empty()) return false;
  // The stream's end and its checksum; extra data in it is let be, as libpng does.
  while (!inflater_.ended()) {
    size_t made = 0;
    if (!Inflate(rows_.data(), rows_.size(), &made)) return false;
    if (made == 0 && !inflater_.ended()) return Fail("Not enough image data");
  }
  // A reader ahead reads every IDAT chunk: the rest of them is thrown away.
  if (!feed_.empty()) {
    while (Refill()) {
    }
    if (!error_.empty()) return false;
    StopReading();
  }
  Chunks& c = chunks_;
  auto fail = [&] { return Fail(c.error); };
  // The rest of the chunk the stream ended in, then every chunk up to IEND.
  if (!c.idatDone) {
    size_t n = 0;
    while (c.chunkLeft > 0)
      if (!c.ReadData(in_.data(), in_.size(), &n)) return fail();
    if (!c.EndChunk(c.crc, true, "IDAT") || !c.NextChunk(&c.nextLength, c.nextType)) return fail();
  }
  for (;;) {
    const bool critical = (c.nextType[0] & 0x20) == 0;
    for (uint32_t left = c.nextLength; left > 0;) {
      const size_t n = std::min<size_t>(left, in_.size());
      if (!c.ReadExactly(in_.data(), n)) return fail();
      c.crc = PngCrc32(c.crc, in_.data(), n);
      left -= static_cast<uint32_t>(n);
    }
    if (!c.EndChunk(c.crc, critical, c.nextType)) return fail();
    if (IsType(c.nextType, "IEND")) return true;
    if (IsType(c.nextType, "IHDR")) return Fail("IHDR: out of place");
    // Late IDAT and PLTE chunks are skipped, as libpng skips them for these images.
    if (critical && !IsType(c.nextType, "IDAT") && !IsType(c.nextType, "PLTE"))
      return Fail(std::string(c.nextType, 4) + ": unhandled critical chunk");
    if (!c.NextChunk(&c.nextLength, c.nextType)) return fail();
  }
}

}  // namespace hostapp
