// A layer's samples as the host keeps them: rows of width * planes samples of
// one byte (8-bit documents) or two (16-bit), each row followed by an odd
// count of spare samples, so that the rows have the very layout a delivery of
// the whole layer has and can be handed to a filter without a copy. The
// memory comes from the system page by page (untouched pages cost nothing),
// can grow row by row while an image is read, and can be made read-only while
// a filter looks at it.
#ifndef TESSERLACE_HOSTAPP_SAMPLEBUFFER_H
#define TESSERLACE_HOSTAPP_SAMPLEBUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostapp {

// Spare samples after every row: 13, or 14 where that keeps the stride odd.
// They stay zero (their pages are touched only with the rows'): a filter
// that reads them is caught by the checks' poisoned copies.
constexpr size_t kRowSlackSamples = 13;
size_t RowSlack(size_t samplesPerRow);
// A host buffer's and a checked delivery's untouched bytes.
constexpr uint8_t kPoisonByte = 0xA5;

class SampleBuffer {
 public:
  SampleBuffer() = default;
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer& o);
  SampleBuffer& operator=(const SampleBuffer& o);
  SampleBuffer(SampleBuffer&& o) noexcept;
  SampleBuffer& operator=(SampleBuffer&& o) noexcept;

  // Sets the shape and allocates every row with every sample `value`; throws
  // std::bad_alloc when the memory cannot be had.
  void Reset(int32_t width, int32_t height, int planes, int depth, uint16_t value);
  // The shape without rows; rows arrive through GrowRows.
  void Shape(int32_t width, int32_t height, int planes, int depth);
  // Makes rows [0, rows) addressable (new ones zero); the memory grows
  // geometrically, never past the whole shape. False when it cannot be had.
  bool GrowRows(int32_t rows);
  void Clear();
  // Makes the pages of rows [first, end) now (a hint: rows still held that
  // it could not make fault in when first written).
  void Prefault(int32_t first, int32_t end);
  // Rows [first, end) with their slack copied from `o`, a buffer of the same
  // shape. Every row becomes addressable; rows not copied stay zero and their
  // pages untouched. False for another shape or when the memory cannot be had.
  bool CopyRows(const SampleBuffer& o, int32_t first, int32_t end);
  // This buffer as a copy of `o`, every row held, whose pages are o's own
  // until written: a page costs memory only when it first changes. `o` must
  // not change while the view lives. False where `o` cannot be viewed so
  // (a small buffer, or one itself a view); nothing is changed then.
  bool CopyOnWriteOf(const SampleBuffer& o);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int planes() const { return planes_; }
  int depth() const { return depth_; }
  size_t sampleBytes() const { return depth_ == 16 ? 2 : 1; }
  size_t rowBytes() const { return rowBytes_; }  // the stride, slack included
  size_t samplesPerRow() const { return static_cast<size_t>(width_) * static_cast<size_t>(planes_); }
  bool empty() const { return size() == 0; }
  // Samples without the slack: width * height * planes.
  size_t size() const { return samplesPerRow() * static_cast<size_t>(height_); }
  bool complete() const { return rowsHeld_ == height_; }

  uint8_t* Row(int32_t y) { return data_ + static_cast<size_t>(y) * rowBytes_; }
  const uint8_t* Row(int32_t y) const { return data_ + static_cast<size_t>(y) * rowBytes_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }

  uint16_t At(int32_t x, int32_t y, int plane) const {
    const size_t i = static_cast<size_t>(x) * static_cast<size_t>(planes_) + static_cast<size_t>(plane);
    const uint8_t* row = Row(y);
    if (depth_ != 16) return row[i];
    uint16_t v;
    __builtin_memcpy(&v, row + 2 * i, 2);
    return v;
  }
  void Put(int32_t x, int32_t y, int plane, uint16_t v) {
    const size_t i = static_cast<size_t>(x) * static_cast<size_t>(planes_) + static_cast<size_t>(plane);
    uint8_t* row = Row(y);
    if (depth_ != 16) row[i] = static_cast<uint8_t>(v);
    else __builtin_memcpy(row + 2 * i, &v, 2);
  }

  // Sample i of the rows laid end to end (pixel * planes + plane), as a
  // plain array of samples would number it.
  uint16_t Get(size_t i) const;
  void Set(size_t i, uint16_t v);
  class Ref {
   public:
    Ref(SampleBuffer* b, size_t i) : b_(b), i_(i) {}
    operator uint16_t() const { return b_->Get(i_); }
    Ref& operator=(uint16_t v) {
      b_->Set(i_, v);
      return *this;
    }
    Ref& operator=(const Ref& o) { return *this = static_cast<uint16_t>(o); }

   private:
    SampleBuffer* b_;
    size_t i_;
  };
  uint16_t operator[](size_t i) const { return Get(i); }
  Ref operator[](size_t i) { return Ref(this, i); }

  std::vector<uint16_t> ToVector() const;
  operator std::vector<uint16_t>() const { return ToVector(); }
  bool operator==(const SampleBuffer& o) const;
  bool operator!=(const SampleBuffer& o) const { return !(*this == o); }
  bool operator==(const std::vector<uint16_t>& v) const;
  bool operator!=(const std::vector<uint16_t>& v) const { return !(*this == v); }

  // Read-only while a filter is given the rows themselves: a stray write
  // faults at once instead of changing the document.
  void SetReadOnly(bool readOnly);

 private:
  void Release();
  bool Reserve(size_t bytes, bool hugePages = false);
  static void CopyBytes(uint8_t* to, const uint8_t* from, size_t bytes);
  bool MapShared(size_t bytes);

  uint8_t* data_ = nullptr;
  size_t mapped_ = 0;  // bytes of the mapping
  int32_t width_ = 0, height_ = 0, rowsHeld_ = 0;
  int planes_ = 0, depth_ = 8;
  size_t rowBytes_ = 0;
  bool readOnly_ = false;
  int file_ = -1;  // the memory file of a large buffer's pages
};

inline bool operator==(const std::vector<uint16_t>& v, const SampleBuffer& b) { return b == v; }
inline bool operator!=(const std::vector<uint16_t>& v, const SampleBuffer& b) { return b != v; }

}  // namespace hostapp

#endif
