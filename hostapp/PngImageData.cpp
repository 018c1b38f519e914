#include "hostapp/PngImageData.h"

#include "hostapp/MoveMapping.h"
#include "platform/mac/HugePages.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <tuple>

namespace hostapp {

namespace {

constexpr size_t kReadAhead = size_t(256) << 10;
constexpr size_t kRingPieces = 4;
// Inflated rows a turn (at least one row), on one thread as on the thread
// ahead: a fault is then met in the same turn either way, and told alike.
constexpr size_t kPieceBytes = size_t(512) << 10;
constexpr size_t kFeedPieces = 4;
// Cut into pieces, the stream is read further ahead, for the cutters.
constexpr size_t kCutFeedPieces = 12;
constexpr size_t kCutFeedBytes = size_t(512) << 10;
constexpr size_t kHistory = size_t(32) << 10;  // the most a deflate block reaches back
constexpr size_t kCutterStack = size_t(1) << 20;
constexpr size_t kPieceMost = size_t(16) << 20;
// A stream with no cut this far in is no file of this program's.
constexpr size_t kDecideBytes = size_t(1) << 20;
constexpr size_t kWideRead = size_t(1) << 20;
constexpr int kWideCutters = 3;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The processors this process may run on (a `taskset` narrows them; the
// thread count does not follow it).
int UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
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

// A piece's memory grown to at least twice its room (at most `most`
// bytes), its bytes kept; false when it may not grow or the system refuses.
bool GrowMapped(uint8_t** data, size_t* room, size_t most) {
  if (*room >= most) return false;
  const size_t want = std::min(std::max(*room * 2, size_t(1) << 20), most);
  void* p = *data ? MoveMapping(*data, *room, want)
                  : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  *data = static_cast<uint8_t*>(p);
  *room = want;
  return true;
}

}  // namespace

size_t gPngCutBytes = size_t(256) << 10;
size_t gPngWideBytes = size_t(8) << 20;
int gPngWideProcessors = kWideCutters + 2;

PngImageData::PngImageData(Source read, uint32_t firstLength, size_t rowBytes, size_t bpp, size_t rows, bool ahead,
                           int cutters, size_t streamMost)
    : rowBytes_(rowBytes), bpp_(bpp), imageRows_(std::max<size_t>(rows, 1)), ahead_(ahead), streamMost_(streamMost) {
  chunks_.read = std::move(read);
  chunks_.chunkLeft = firstLength;
  chunks_.crc = PngCrc32(0, reinterpret_cast<const uint8_t*>("IDAT"), 4);
  in_.resize(kReadAhead);
  inData_ = in_.data();
  rows_.resize(PieceBytes());
  cur_ = rows_.data();
  // The inflating is the decoding's longest part: it starts at once, and its
  // memory is made here, before other threads start mapping theirs.
  if (ahead_) StartAhead(cutters);
}

// The file is read on one thread and inflated on another: the inflating
// is then free of the system's reads and of the CRCs.
void PngImageData::StartAhead(int cutters) {
  const size_t scan = rowBytes_ + 1;
  ring_.assign(kRingPieces, std::vector<uint8_t>(PieceBytes()));
  ringSize_.assign(kRingPieces, 0);
  // The cutters' state is made here, on this thread: theirs then allocate nothing.
  const bool cut = cutters > 0 && StreamInflater::CanRestart();
  const size_t pieces = cut ? kCutFeedPieces : kFeedPieces;
  pieceBytes_ = BufferBytes(cut ? kCutFeedBytes : kReadAhead);
  // One block on huge pages where it can be: a fresh small page costs a
  // fault at its first touch, and the reading touches them all at the start.
  feedBlock_ = MapHugeAligned(pieces * pieceBytes_, &feedBlockLength_);
  if (!feedBlock_) feedOwned_.reset(new uint8_t[pieces * pieceBytes_]);  // never cleared: the reading fills it
  uint8_t* block = feedBlock_ ? feedBlock_ : feedOwned_.get();
  for (size_t i = 0; i < pieces; ++i) feed_.push_back(block + i * pieceBytes_);
  feedSize_.assign(pieces, 0);
  if (cut) {
    const size_t most = std::min<size_t>(scan * imageRows_ * 2 / std::max<size_t>(gPngCutBytes, 1) + 16, 1 << 16);
    cuts_.reserve(most);
    segs_.resize(most);
    spare_.reserve(most);
    held_.assign(static_cast<size_t>(cutters), SIZE_MAX);
    for (int i = 0; i < cutters; ++i) pieceInflaters_.push_back(std::make_unique<PieceInflater>());
    cut_ = true;
    // A big stream of another program's, found uncut, is inflated on the
    // cutters' threads, where there are three or more, with processors for
    // them (each inflates at about two thirds of the serial inflater's
    // speed; on one or two processors the run took 2-4 % longer): its
    // memory made now too.
    const size_t image = (rowBytes_ + 1) * imageRows_;
    if (streamMost_ > 0 && image >= gPngWideBytes && cutters >= kWideCutters &&
        UsableProcessors() >= gPngWideProcessors)
      wide_ = WideInflate::Make(cutters, image, streamMost_);
  }
  // On small stacks: the system's default is 8 MB of address space a
  // thread, which a limit on the address space counts.
  cutterArgs_.reserve(pieceInflaters_.size());
  cutters_.reserve(pieceInflaters_.size());
  pthread_attr_t attr;
  const bool small = pthread_attr_init(&attr) == 0;
  if (small) pthread_attr_setstacksize(&attr, kCutterStack);
  for (size_t i = 0; cut_ && i < pieceInflaters_.size(); ++i) {
    cutterArgs_.push_back({this, i});
    pthread_t t;
    if (pthread_create(&t, small ? &attr : nullptr, &PngImageData::CutterMain, &cutterArgs_.back()) != 0) break;
    cutters_.push_back(t);
  }
  if (small) pthread_attr_destroy(&attr);
  if (cut_ && cutters_.empty()) {
    std::lock_guard<std::mutex> lock(fm_);
    cut_ = false;
  }
  if (cutters_.empty()) wide_.reset();  // no thread would inflate it
  try {
    reader_ = std::thread([this] { ReadAhead(); });
  } catch (const std::system_error&) {  // no thread: the inflating reads, and nothing is cut
    feed_.clear();
    wide_.reset();
    {
      std::lock_guard<std::mutex> lock(fm_);
      cut_ = false;
    }
    fcv_.notify_all();
  }
  try {
    thread_ = std::thread([this] { InflateAhead(); });
  } catch (const std::system_error&) {  // no thread: inflated in NextPiece
    ahead_ = false;
    ring_.clear();
  }
}

// The feed's buffers from here on are still in use: the inflating thread's
// and each cutter's first. fm_ held.
size_t PngImageData::LowestHeld() const {
  size_t low = taken_;
  for (const size_t h : held_) low = std::min(low, h);
  return low;
}

void PngImageData::ReadAhead() {
  for (;;) {
    uint8_t* buffer;
    size_t index;
    bool cut;
    {
      std::unique_lock<std::mutex> lock(fm_);
      fcv_.wait(lock, [&] { return feedStop_ || fed_ < LowestHeld() + feed_.size(); });
      if (feedStop_) return;
      index = fed_;
      buffer = feed_[fed_ % feed_.size()];
      cut = cut_;
    }
    size_t size = 0, n = 0;
    bool more = true;
    while (size < pieceBytes_ && (more = chunks_.ReadData(buffer + size, pieceBytes_ - size, &n))) size += n;
    if (cut) NoteCuts(buffer, size, index * pieceBytes_);
    {
      std::lock_guard<std::mutex> lock(fm_);
      feedSize_[index % feed_.size()] = size;
      ++fed_;
      feedEnded_ = !more;
    }
    fcv_.notify_all();
    if (cut && !decided_) {  // only this thread sets it
      Decide((index + 1) * pieceBytes_, more);
      if (wideOn_) return ReadWide();
    }
    if (!more) return;
  }
}

// Once the first kDecideBytes are read (or all of them): a big stream with
// a plain zlib header and no cut in them is read on into wide_, the
// buffers read so far first, and the cutters end.
void PngImageData::Decide(size_t fed, bool more) {
  if (more && fed < kDecideBytes) return;
  const uint8_t* h = feed_[0];
  const bool plain = feedSize_[0] >= 2 && h[0] == 0x78 && (h[0] << 8 | h[1]) % 31 == 0 && (h[1] & 0x20) == 0;
  bool cuts;
  {
    std::lock_guard<std::mutex> lock(fm_);
    cuts = !cuts_.empty();
  }
  // What was read must fit the file's size at its opening: a file that
  // grew meanwhile is read as any other.
  size_t read = 0;
  for (size_t i = 0; i < fed_; ++i) read += feedSize_[i];
  size_t room = 0;
  if (wide_) wide_->Room(&room);
  const bool wide = wide_ && plain && !cuts && read <= room;
  for (size_t i = 0; wide && i < fed_; ++i) {
    std::memcpy(wide_->Room(&room), feed_[i], feedSize_[i]);
    wide_->Fed(feedSize_[i]);
  }
  {
    std::lock_guard<std::mutex> lock(fm_);
    decided_ = true;
    wideOn_ = wide;
  }
  fcv_.notify_all();
  if (!wide) wide_.reset();  // no other thread looks at it
}

// The rest of the IDAT data into wide_. Data past the file's size at its
// opening means the file grew while it was read: an error.
void PngImageData::ReadWide() {
  bool more = true;
  while (more) {
    {
      std::lock_guard<std::mutex> lock(fm_);
      if (feedStop_) break;
    }
    size_t room = 0, n = 0;
    uint8_t* to = wide_->Room(&room);
    uint8_t probe;
    if (room == 0) {
      if (chunks_.ReadData(&probe, 1, &n)) chunks_.Fail("the file changed while it was read");
      more = false;
      break;
    }
    // A whole step before the others hear of it: each telling wakes them all.
    const size_t step = std::min(room, kWideRead);
    size_t got = 0;
    while (got < step && (more = chunks_.ReadData(to + got, step - got, &n))) got += n;
    wide_->Fed(got);
  }
  wide_->End();
  {
    std::lock_guard<std::mutex> lock(fm_);
    feedEnded_ = true;
  }
  fcv_.notify_all();
}

// The cuts in the IDAT data p[0, n), which starts at `at`: where an empty
// stored block (its lengths 00 00 ff ff) ends, gPngCutBytes from the one
// before at least. Any such mark will do: one inside a block is found out
// where the stream gets there, not at a block's start.
void PngImageData::NoteCuts(const uint8_t* p, size_t n, size_t at) {
  size_t found[64];
  size_t count = 0;
  size_t last = cuts_.empty() ? 0 : cuts_.back();  // only this thread adds any
  auto flush = [&] {
    std::lock_guard<std::mutex> lock(fm_);
    for (size_t i = 0; i < count && cuts_.size() < cuts_.capacity(); ++i) cuts_.push_back(found[i]);
    count = 0;
  };
  auto note = [&](size_t end) {
    if (end < last + std::max<size_t>(gPngCutBytes, 1) || end < 2) return;
    found[count++] = last = end;
    if (count == sizeof found / sizeof found[0]) flush();
  };
  auto marks = [](const uint8_t* q, size_t i) { return q[i] == 0 && q[i + 1] == 0 && q[i + 2] == 0xFF && q[i + 3] == 0xFF; };
  // A mark begun in the buffer before.
  uint8_t seam[6];
  std::memcpy(seam, carry_, carried_);
  const size_t lead = std::min<size_t>(n, 3);
  std::memcpy(seam + carried_, p, lead);
  for (size_t i = 0; i < carried_ && i + 4 <= carried_ + lead; ++i)
    if (marks(seam, i)) note(at - carried_ + i + 4);
  // Marks within the buffer: found by their 0xFF 0xFF, rare in deflated data.
  for (const uint8_t* q = p; n >= 4 && (q = static_cast<const uint8_t*>(std::memchr(q, 0xFF, p + n - q)));) {
    const size_t i = static_cast<size_t>(q - p);
    if (i >= 2 && i + 1 < n && marks(p, i - 2)) note(at + i + 2);
    ++q;
  }
  if (count > 0) flush();
  // The buffer's last bytes, for a mark across it and the next.
  uint8_t tail[6];
  std::memcpy(tail, carry_, carried_);
  std::memcpy(tail + carried_, p + n - lead, lead);
  const size_t kept = std::min<size_t>(carried_ + lead, 3);
  std::memcpy(carry_, tail + carried_ + lead - kept, kept);
  carried_ = kept;
}

void* PngImageData::CutterMain(void* arg) {
  const CutterArg* a = static_cast<const CutterArg*>(arg);
  a->self->Cutter(a->which);
  return nullptr;
}

// A cutter: inflates the pieces after the inflating thread's place in turn,
// a few ahead of it.
void PngImageData::Cutter(size_t which) {
  PieceInflater* inflater = pieceInflaters_[which].get();
  const size_t ahead = pieceInflaters_.size() + 2;
  for (;;) {
    size_t i, from, to;
    Segment* seg;
    {
      std::unique_lock<std::mutex> lock(fm_);
      for (;;) {
        if (wideOn_) break;
        if (cutStop_ || !cut_) return;
        nextJob_ = std::max(nextJob_, cutAt_);
        while (nextJob_ < cuts_.size() && segs_[nextJob_].state != Cut::kOpen) ++nextJob_;
        if (nextJob_ + 1 < cuts_.size() && nextJob_ < cutAt_ + ahead) break;
        // The last piece is the inflating thread's (once the stream is
        // known to be no wide one, which the cutters then inflate).
        if (feedEnded_ && decided_ && nextJob_ + 1 >= cuts_.size()) return;
        fcv_.wait(lock);
      }
      if (wideOn_) {
        lock.unlock();
        return wide_->Work();
      }
      i = nextJob_++;
      seg = &segs_[i];
      seg->state = Cut::kRunning;
      from = cuts_[i];
      to = cuts_[i + 1];
      held_[which] = from / pieceBytes_;
      if (!seg->data && !spare_.empty()) {
        std::tie(seg->data, seg->room) = spare_.back();
        spare_.pop_back();
      }
    }
    const bool ok = InflateSegment(from, to, seg, inflater);
    {
      std::lock_guard<std::mutex> lock(fm_);
      held_[which] = SIZE_MAX;
      seg->state = ok ? Cut::kDone : Cut::kFailed;
      if (i < cutAt_) {  // passed while it was inflated
        Recycle(seg);
        seg->state = Cut::kPassed;
      }
    }
    fcv_.notify_all();
  }
}

// The IDAT data [from, to), in the feed, inflated into seg; true when it
// reached back to nothing before it and ended at a block's start.
bool PngImageData::InflateSegment(size_t from, size_t to, Segment* seg, PieceInflater* inflater) {
  // More than the image holds goes the slow way, as any damage does; so
  // does a piece of more than kPieceMost, so that the pieces held ahead
  // stay a few of this program's blocks (a megabyte of rows each) however
  // far a stream of few bytes inflates.
  const size_t most = std::min((rowBytes_ + 1) * imageRows_ + kHistory, kPieceMost);
  inflater->Reset();
  size_t made = 0;
  for (size_t at = from; at < to;) {
    const size_t j = at / pieceBytes_;
    const size_t k = std::min(to, (j + 1) * pieceBytes_) - at;
    const uint8_t* p = feed_[j % feed_.size()] + (at - j * pieceBytes_);
    bool first = true;
    do {
      if (made == seg->room && !GrowMapped(&seg->data, &seg->room, most)) return false;
      if (!inflater->Inflate(first ? p : nullptr, first ? k : 0, seg->data, seg->room, &made)) return false;
      first = false;
    } while (inflater->inputLeft());
    at += k;
  }
  // Output held back for want of room is let out.
  if (made == seg->room && (!GrowMapped(&seg->data, &seg->room, most + 1) ||
                            !inflater->Inflate(nullptr, 0, seg->data, seg->room, &made)))
    return false;
  seg->size = made;
  if (!inflater->AtBlockStart()) return false;
  seg->adler = PngAdler32(1, seg->data, made);
  return true;
}

// A piece's memory kept for the next. fm_ held.
void PngImageData::Recycle(Segment* seg) {
  if (seg->data) spare_.emplace_back(seg->data, seg->room);
  seg->data = nullptr;
  seg->room = seg->size = 0;
}

void PngImageData::StopCutting() {
  if (cutters_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(fm_);
    cutStop_ = true;
    if (wideOn_) wide_->Stop();
  }
  fcv_.notify_all();
  for (const pthread_t t : cutters_) pthread_join(t, nullptr);
  cutters_.clear();
}

// The inflating thread's first look at the stream, cut: a plain zlib header
// (deflate, a 32 KB window, no preset dictionary) is passed and the stream
// inflated raw; any other is inflated whole, as ever, and nothing is cut.
bool PngImageData::BeginCutting() {
  const uint8_t* h = inData_ + inAt_;
  const bool plain = inEnd_ - inAt_ >= 2 && h[0] == 0x78 && (h[0] << 8 | h[1]) % 31 == 0 && (h[1] & 0x20) == 0;
  std::unique_lock<std::mutex> lock(fm_);
  fcv_.wait(lock, [&] { return decided_; });
  if (wideOn_) {
    wideMode_ = true;
    return false;
  }
  if (!plain) {
    cut_ = false;
    fcv_.notify_all();
    return false;
  }
  inAt_ += 2;
  inflater_.Restart(nullptr, 0, 1);
  cutting_ = true;
  PassCuts(base_ + inAt_);
  return true;
}

// The cuts before `at` are passed, their pieces given up; nextCut_ is the
// next one known. fm_ held.
void PngImageData::PassCuts(size_t at) {
  for (; cutAt_ < cuts_.size() && cuts_[cutAt_] < at; ++cutAt_) {
    Segment& seg = segs_[cutAt_];
    if (seg.state == Cut::kRunning) continue;  // its cutter gives it up
    Recycle(&seg);
    seg.state = Cut::kPassed;
  }
  nextCut_ = cutAt_ < cuts_.size() ? cuts_[cutAt_] : SIZE_MAX;
  fcv_.notify_all();
}

// At cut cutAt_: its piece as a cutter inflated it, where the stream is at a
// block's start there; else the cut is passed and the piece inflated here.
bool PngImageData::TakeSegment() {
  std::unique_lock<std::mutex> lock(fm_);
  const size_t i = cutAt_;
  Segment& seg = segs_[i];
  bool take = inflater_.AtBlockStart() && i + 1 < cuts_.size() && seg.state != Cut::kOpen;
  if (take) fcv_.wait(lock, [&] { return seg.state != Cut::kRunning; });
  take = take && seg.state == Cut::kDone && seg.size >= kHistory;
  if (!take) {
    PassCuts(base_ + inAt_ + 1);
    return false;
  }
  seg.state = Cut::kTaken;
  inflater_.Restart(seg.data + seg.size - kHistory, kHistory, PngAdler32Combine(inflater_.adler(), seg.adler, seg.size));
  emitting_ = &seg;
  emitAt_ = 0;
  ++cutAt_;
  // The input moves on to the next cut, the buffers before it given back.
  const size_t at = cuts_[i + 1];
  taken_ = at / pieceBytes_;
  fcv_.notify_all();
  fcv_.wait(lock, [&] { return fed_ > taken_ || feedEnded_; });
  if (fed_ > taken_) {
    inData_ = feed_[taken_ % feed_.size()];
    base_ = taken_ * pieceBytes_;
    inEnd_ = feedSize_[taken_ % feed_.size()];
    inAt_ = std::min(at - base_, inEnd_);
  } else {  // at the end of the last buffer
    inData_ = in_.data();
    base_ = at;
    inAt_ = inEnd_ = 0;
  }
  nextCut_ = at;
  return true;
}

// Waits for the reading to end (the buffers it fills thrown away) or stops it.
void PngImageData::StopReading() { StopThread(reader_, fm_, fcv_, feedStop_); }

// `bytes`, or less for a small image (its data compressed is seldom much
// more than its rows; a buffer too small only takes more turns).
size_t PngImageData::BufferBytes(size_t bytes) const {
  return std::min(bytes, std::max((rowBytes_ + 1) * imageRows_, size_t(4096)));
}

size_t PngImageData::PieceBytes() const {
  const size_t scan = rowBytes_ + 1;
  return std::max(kPieceBytes / scan, size_t(1)) * scan;
}

PngImageData::~PngImageData() {
  StopAhead();
  StopCutting();
  StopReading();
  for (Segment& seg : segs_) Recycle(&seg);
  for (const auto& m : spare_) munmap(m.first, m.second);
  UnmapHugeAligned(feedBlock_, feedBlockLength_);
  // A wide stream's memory (the whole compressed stream and a piece for
  // each thread) is given back on a thread of its own: unmapping it takes
  // milliseconds that the document's making would wait for.
  if (wide_) {
    try {
      std::thread([w = std::move(wide_)]() mutable { w.reset(); }).detach();
    } catch (const std::system_error&) {  // no thread: given back here
      wide_.reset();
    }
  }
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
    const bool last = !ok || got < piece->size() || StreamEnded();
    {
      std::lock_guard<std::mutex> lock(m_);
      ringSize_[made_ % kRingPieces] = got;
      if (!ok) failed_ = made_;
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
  // The piece the fault was met in: its rows are not read, as on one thread.
  if (consumed_ == failed_) return false;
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
  inData_ = feed_[taken_ % feed_.size()];
  base_ = taken_ * pieceBytes_;
  inAt_ = 0;
  inEnd_ = feedSize_[taken_ % feed_.size()];
  if (cutting_) PassCuts(base_);  // the cuts in this buffer are known
  return inEnd_ > 0 || ended();  // only the last buffer can be empty
}

// out[0, n) inflated as far as the stream goes; *made of them.
bool PngImageData::Inflate(uint8_t* out, size_t n, size_t* made) {
  *made = 0;
  if (!later_.empty()) return Fail(later_);
  // A fault the inflater met past the room it filled belongs to the next
  // turn: whether it looks ahead that far depends on where its input was
  // split, and this turn's rows are whole.
  auto fault = [&](const char* why) {
    if (*made < n) return Fail(why);
    later_ = why;
    return true;
  };
  while (*made < n && !inflater_.ended()) {
    if (wideMode_) {
      const char* why = nullptr;
      size_t got = 0;
      const bool ok = wide_->Read(out + *made, n - *made, &got, &why);
      *made += got;
      if (!ok) return fault(why ? why : "bad compressed data");
      // The data ended first: the reading's error, if it failed.
      if (*made < n && !wide_->ended() && !chunks_.error.empty()) return Fail(chunks_.error);
      return true;
    }
    if (emitting_) {  // a piece a cutter inflated
      const size_t k = std::min(emitting_->size - emitAt_, n - *made);
      std::memcpy(out + *made, emitting_->data + emitAt_, k);
      emitAt_ += k;
      *made += k;
      if (emitAt_ == emitting_->size) {
        std::lock_guard<std::mutex> lock(fm_);
        Recycle(emitting_);
        emitting_->state = Cut::kPassed;
        emitting_ = nullptr;
      }
      continue;
    }
    if (inAt_ == inEnd_ && !Refill()) return error_.empty();  // the data ended: the caller decides
    if (!cutBegun_) {
      cutBegun_ = true;
      if (cut_) BeginCutting();
      continue;
    }
    size_t avail = inEnd_ - inAt_;
    if (cutting_) {
      const size_t at = base_ + inAt_;
      if (at == nextCut_ && TakeSegment()) continue;
      if (nextCut_ > at) avail = std::min(avail, nextCut_ - at);  // stop at the cut
    }
    size_t left = avail, got = 0;
    const char* why = nullptr;
    if (!inflater_.Inflate(inData_ + inAt_, &left, out + *made, n - *made, &got, &why)) {
      *made += got;
      return fault(why);
    }
    if (got == 0 && left == avail && !inflater_.ended()) return Fail("bad compressed data");
    inAt_ += avail - left;
    *made += got;
  }
  return true;
}

bool PngImageData::ReadRow(uint8_t* out, const uint8_t* prev) {
  const size_t scan = rowBytes_ + 1;
  ++rowsGiven_;
  if (paired_) {  // made with the row before
    paired_ = false;
    std::memcpy(out, pair_.data(), rowBytes_);
    return true;
  }
  if (rowsEnd_ - rowsAt_ < scan) {
    if (!NextPiece()) return false;
    if (rowsEnd_ - rowsAt_ < scan) return StopAhead(), Fail("Not enough image data");
  }
  const uint8_t* f = cur_ + rowsAt_;
  rowsAt_ += scan;
  // The next row of the image too, where it is here and both take the
  // pixel before: the pair's pixels interleave.
  const uint8_t* g = cur_ + rowsAt_;
  auto chained = [](uint8_t type) { return type == kPngAverage || type == kPngPaeth; };
  if (prev && rowsGiven_ < imageRows_ && rowsEnd_ - rowsAt_ >= scan && chained(f[0]) && chained(g[0])) {
    if (pair_.size() != rowBytes_) pair_.resize(rowBytes_);
    UnfilterPngRowPair(f[0], f + 1, prev, g[0], g + 1, rowBytes_, bpp_, out, pair_.data());
    rowsAt_ += scan;
    paired_ = true;
    return true;
  }
  if (UnfilterPngRow(f[0], f + 1, prev, rowBytes_, bpp_, out)) return true;
  StopAhead();
  // Before any fault the inflating ahead met (its pieces come after this
  // row's): this row's is the one told, as on one thread.
  error_ = "bad adaptive filter value";
  return false;
}

bool PngImageData::Finish() {
  StopAhead();
  if (!error_.empty()) return false;
  // The stream's end and its checksum; extra data in it is let be, as libpng does.
  while (!StreamEnded()) {
    size_t made = 0;
    if (!Inflate(rows_.data(), rows_.size(), &made)) return false;
    if (made == 0 && !StreamEnded()) return Fail("Not enough image data");
  }
  // A reader ahead reads every IDAT chunk: the rest of them is thrown away.
  if (wideMode_) {
    reader_.join();
    if (!chunks_.error.empty()) return Fail(chunks_.error);
    StopCutting();
  } else if (!feed_.empty()) {
    while (Refill()) {
    }
    if (!error_.empty()) return false;
    StopCutting();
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
