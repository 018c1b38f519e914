/*
 * Holds an image's samples as rows in page mappings that can grow, be shared copy-on-write or be
 * made read-only. Shape sets the dimensions and drops the old memory; Reserve provides address
 * space, and rowsHeld_ says how many rows count as present, so the two change separately. GrowRows
 * serves a reader that adds rows, Reset makes a filled image, and CopyRows and CopyOnWriteOf take
 * over another buffer's content. Each row is followed by slack, which comparisons and ToVector
 * leave out.
 */
#include "hostapp/SampleBuffer.h"

#include "hostapp/HostThreads.h"
#include "hostapp/MoveMapping.h"
#include "platform/mac/HugePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace hostapp {

namespace {

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  return page;
}
constexpr size_t kHugeFrom = size_t(4) << 20;
// Buffers this large live in a memory file, so that a copy-on-write view
// of them can be had.
constexpr size_t kSharedFrom = size_t(1) << 20;
// With 4096-byte pages, 5000 bytes become 8192.
size_t RoundToPages(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }

}  // namespace

// Rows of 7 and of 8 samples both take 8 + kRowSlackSamples, so a row's full length has the same
// parity for every width.
size_t RowSlack(size_t samplesPerRow) { return samplesPerRow % 2 == 0 ? kRowSlackSamples : kRowSlackSamples + 1; }

SampleBuffer::~SampleBuffer() { Release(); }

SampleBuffer::SampleBuffer(const SampleBuffer& o) { *this = o; }

// Copies only the rows the source holds. The copy is writable even when the source is read-only,
// and if memory runs out it is left with the shape but no rows.
SampleBuffer& SampleBuffer::operator=(const SampleBuffer& o) {
  if (this == &o) return *this;
  Clear();
  Shape(o.width_, o.height_, o.planes_, o.depth_);
  const size_t bytes = static_cast<size_t>(o.rowsHeld_) * rowBytes_;
  if (bytes == 0) return *this;
  if (!Reserve(bytes)) throw std::bad_alloc();
  CopyBytes(data_, o.data_, bytes);
  rowsHeld_ = o.rowsHeld_;
  return *this;
}

bool SampleBuffer::CopyRows(const SampleBuffer& o, int32_t first, int32_t end) {
  if (o.width_ != width_ || o.height_ != height_ || o.planes_ != planes_ || o.depth_ != depth_) return false;
  first = std::max(first, 0);
  // An end beyond the rows the source holds is cut back, and a range left empty succeeds without
  // mapping anything.
  end = std::min({end, height_, o.rowsHeld_});
  if (first >= end) return true;
  // The whole shape at once: pages not copied into stay untouched.
  if (!Reserve(static_cast<size_t>(height_) * rowBytes_, true)) return false;
  // All rows count as held from here, also those not copied; in a buffer that had no memory
  // before, they read as zero.
  rowsHeld_ = height_;
  CopyBytes(Row(first), o.Row(first), static_cast<size_t>(end - first) * rowBytes_);
  return true;
}

// Rows with their slack, in pieces on the host's threads: the copy is the
// first touch of the new pages, which costs more than the copying.
void SampleBuffer::CopyBytes(uint8_t* to, const uint8_t* from, size_t bytes) {
  constexpr size_t kPiece = size_t(1) << 20;
  const int32_t pieces = static_cast<int32_t>((bytes + kPiece - 1) / kPiece);
  auto copy = [&](int32_t first, int32_t end) {
    // The last piece is cut to the bytes left: 2.5 MB make 3 pieces, the last of half a megabyte,
    // and being fewer than 4 they are copied on the calling thread.
    const size_t a = static_cast<size_t>(first) * kPiece, b = std::min(bytes, static_cast<size_t>(end) * kPiece);
    std::memcpy(to + a, from + a, b - a);
  };
  if (pieces < 4) copy(0, pieces);
  else ForEachPart(pieces, pieces, copy);
}

SampleBuffer::SampleBuffer(SampleBuffer&& o) noexcept { *this = std::move(o); }

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& o) noexcept {
  if (this == &o) return *this;
  Release();
  data_ = o.data_, mapped_ = o.mapped_, width_ = o.width_, height_ = o.height_, rowsHeld_ = o.rowsHeld_;
  planes_ = o.planes_, depth_ = o.depth_, rowBytes_ = o.rowBytes_, readOnly_ = o.readOnly_, file_ = o.file_;
  // The source must forget the mapping and the descriptor, or its destructor would unmap and close
  // what this buffer now owns.
  o.data_ = nullptr, o.mapped_ = 0, o.width_ = o.height_ = o.rowsHeld_ = 0, o.planes_ = 0, o.rowBytes_ = 0;
  o.readOnly_ = false, o.file_ = -1;
  return *this;
}

// Drops the memory but keeps the shape. Views made by CopyOnWriteOf live on, since a mapping keeps
// its file's memory after the descriptor is closed.
void SampleBuffer::Release() {
  if (data_) munmap(data_, mapped_);
  if (file_ >= 0) close(file_);
  file_ = -1;
  data_ = nullptr;
  mapped_ = 0;
  rowsHeld_ = 0;
  readOnly_ = false;
}

void SampleBuffer::Clear() {
  Release();
  width_ = height_ = 0;
  planes_ = 0;
  rowBytes_ = 0;
}

void SampleBuffer::Shape(int32_t width, int32_t height, int planes, int depth) {
  Release();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  planes_ = std::max(planes, 0);
  // A depth other than 16 is taken as 8.
  depth_ = depth == 16 ? 16 : 8;
  const size_t n = samplesPerRow();
  rowBytes_ = n ? (n + RowSlack(n)) * sampleBytes() : 0;
}

void SampleBuffer::Reset(int32_t width, int32_t height, int planes, int depth, uint16_t value) {
  Shape(width, height, planes, depth);
  if (!GrowRows(height_)) throw std::bad_alloc();
  if (value == 0) return;  // fresh pages are zero
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = Row(y);
    if (depth_ != 16) {
      // At 8 bits only the low byte of the value is used; the slack after the samples stays zero.
      std::memset(row, value, samplesPerRow());
    } else {
      for (size_t i = 0; i < samplesPerRow(); ++i) std::memcpy(row + 2 * i, &value, 2);
    }
  }
}

// Makes room for at least this many bytes and leaves rowsHeld_ alone. The minimum of one byte
// keeps the length of the mapping from being zero, which mmap refuses.
bool SampleBuffer::Reserve(size_t bytes, bool hugePages) {
  bytes = RoundToPages(std::max<size_t>(bytes, 1));
  if (bytes <= mapped_) return true;
  void* p = nullptr;
  size_t length = 0;
  const size_t whole = RoundToPages(static_cast<size_t>(height_) * rowBytes_);
  // Maps the whole shape at once, so later growth finds enough room and the shared mapping is not
  // moved. Pages take memory only when touched; if this fails, private memory is tried below.
  if (!data_ && !hugePages && whole >= kSharedFrom && bytes <= whole && MapShared(whole)) return true;
  if (!data_ && hugePages && bytes >= kHugeFrom && (p = MapHugeAligned(bytes, &length))) {
    // A copy into the buffer then takes one fault for every 2 MB instead of every 4 KB.
    bytes = length;
  } else if (!data_) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    p = MoveMapping(data_, mapped_, bytes);
  }
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  mapped_ = bytes;
  return true;
}

bool SampleBuffer::MapShared(size_t bytes) {
#if defined(__linux__)
  const int file = memfd_create("tesserlace-layer", MFD_CLOEXEC);
  if (file < 0) return false;
  // The file needs its full length first, as touching a mapped page beyond the end of its file
  // raises SIGBUS. A new memory file reads as zero, which Reset relies on.
  void* p = ftruncate(file, static_cast<off_t>(bytes)) == 0
                ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    close(file);
    return false;
  }
  data_ = static_cast<uint8_t*>(p);
  mapped_ = bytes;
  file_ = file;
  return true;
#else
  (void)bytes;
  return false;
#endif
}

// Writes to the view stay private to it. The source must not be written while the view is in use,
// because whether such changes show through a private mapping is unspecified. The view has no
// file_ of its own, so no further view can be made from it.
bool SampleBuffer::CopyOnWriteOf(const SampleBuffer& o) {
  if (o.file_ < 0 || o.rowsHeld_ != o.height_) return false;
  // Mapped before Shape drops the old content, so a failure leaves this buffer as it was.
  void* p = mmap(nullptr, o.mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE, o.file_, 0);
  if (p == MAP_FAILED) return false;
  Shape(o.width_, o.height_, o.planes_, o.depth_);
  data_ = static_cast<uint8_t*>(p);
  mapped_ = o.mapped_;
  rowsHeld_ = o.rowsHeld_;
  return true;
}

void SampleBuffer::Prefault(int32_t first, int32_t end) {
#if defined(MADV_POPULATE_WRITE)
  first = std::max(first, 0);
  end = std::min(end, rowsHeld_);
  if (first >= end || readOnly_) return;
  // madvise needs a start on a page boundary: with 4096-byte pages, address 10000 goes down to
  // 8192. Its result is not checked, since pages that were not populated are simply faulted in on
  // first use.
  const uintptr_t page = PageSize(), from = reinterpret_cast<uintptr_t>(Row(first)) / page * page;
  const uintptr_t to = std::min(reinterpret_cast<uintptr_t>(Row(end)), reinterpret_cast<uintptr_t>(data_) + mapped_);
  // A megabyte a call: the call holds the address space's lock, which every
  // other thread's mapping of memory (an allocation, a library's loading)
  // then waits for.
  constexpr uintptr_t kPiece = uintptr_t(1) << 20;
  for (uintptr_t at = from; at < to; at += kPiece)
    madvise(reinterpret_cast<void*>(at), std::min(kPiece, to - at), MADV_POPULATE_WRITE);
#else
  (void)first, (void)end;
#endif
}

bool SampleBuffer::GrowRows(int32_t rows) {
  rows = std::min(rows, height_);
  if (rows <= rowsHeld_) return true;
  const size_t need = static_cast<size_t>(rows) * rowBytes_, whole = static_cast<size_t>(height_) * rowBytes_;
  if (need > mapped_) {
    // Half as much again each time, so that a row-by-row reader maps its
    // memory a few dozen times, and never more than the shape needs.
    const size_t grown = std::min(whole, std::max(need, mapped_ + mapped_ / 2));
    if (!Reserve(grown) && !Reserve(need)) return false;
  }
  rowsHeld_ = rows;
  return true;
}

// Counts samples row by row without the slack: with 3 planes and 12 samples a row, index 17 is row
// 1, column 1, plane 2. The shape must not be empty, since the row length is a divisor.
uint16_t SampleBuffer::Get(size_t i) const {
  const size_t n = samplesPerRow();
  return At(static_cast<int32_t>((i % n) / static_cast<size_t>(planes_)), static_cast<int32_t>(i / n),
            static_cast<int>(i % static_cast<size_t>(planes_)));
}

void SampleBuffer::Set(size_t i, uint16_t v) {
  const size_t n = samplesPerRow();
  Put(static_cast<int32_t>((i % n) / static_cast<size_t>(planes_)), static_cast<int32_t>(i / n),
      static_cast<int>(i % static_cast<size_t>(planes_)), v);
}

std::vector<uint16_t> SampleBuffer::ToVector() const {
  // Starts as zeros, so rows not yet held come out as 0.
  std::vector<uint16_t> v(size());
  const size_t n = samplesPerRow();
  for (int32_t y = 0; y < rowsHeld_; ++y) {
    const uint8_t* row = Row(y);
    uint16_t* out = v.data() + static_cast<size_t>(y) * n;
    if (depth_ == 16) std::memcpy(out, row, 2 * n);
    else std::copy(row, row + n, out);
  }
  return v;
}

bool SampleBuffer::operator==(const SampleBuffer& o) const {
  if (width_ != o.width_ || height_ != o.height_ || planes_ != o.planes_ || depth_ != o.depth_ ||
      rowsHeld_ != o.rowsHeld_)
    return false;
  // The slack is left out, since its bytes may differ between equal images.
  const size_t bytes = samplesPerRow() * sampleBytes();
  for (int32_t y = 0; y < rowsHeld_; ++y)
    if (std::memcmp(Row(y), o.Row(y), bytes) != 0) return false;
  return true;
}

bool SampleBuffer::operator==(const std::vector<uint16_t>& v) const {
  // A buffer still missing rows equals no vector.
  if (v.size() != size() || !complete()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (Get(i) != v[i]) return false;
  return true;
}

void SampleBuffer::SetReadOnly(bool readOnly) {
  if (!data_ || readOnly == readOnly_) return;
  // The flag follows only a successful change. While it is set, a write to the rows faults; a
  // copy-on-write view has its own mapping and stays writable.
  if (mprotect(data_, mapped_, readOnly ? PROT_READ : PROT_READ | PROT_WRITE) == 0) readOnly_ = readOnly;
}

}  // namespace hostapp
