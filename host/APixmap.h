// The planar, optionally padded pixel buffer for pictures read from the host's
// layers. Its storage comes from the host's buffer procs, and it carries a
// host pixel-memory description so that the host's channel readers write
// straight into it.
#ifndef TESSERLACE_HOST_APIXMAP_H
#define TESSERLACE_HOST_APIXMAP_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "host/ColorServices.h"
#include "platform/pluginapi/PluginAPI.h"

// A host buffer that cannot be had, with the host's 16-bit code. It is a
// bad_alloc so that even a path that forgets to catch it ends as -108.
class HostAllocError : public std::bad_alloc {
 public:
  explicit HostAllocError(int16_t code) : code_(code) {}
  int16_t code() const { return code_; }
  const char* what() const noexcept override { return "host buffer allocation failed"; }

 private:
  int16_t code_;
};

// One locked host buffer. Allocation failures throw HostAllocError.
template <typename T>
class ABuffer {
 public:
  ABuffer() = default;
  ~ABuffer();
  ABuffer(const ABuffer&) = delete;
  ABuffer& operator=(const ABuffer&) = delete;

  // size in elements; the flag is kept for callers and changes nothing.
  void Allocate(unsigned long size, bool flag = false);
  void Release();
  T* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  BufferID id_ = nullptr;
  bool external_ = false;  // an external buffer is never released; always false here
  T* data_ = nullptr;
  BufferProcs* procs_ = nullptr;  // released through the procs it came from
  size_t size_ = 0;
};

class APixmap {
 public:
  // Sets the geometry only; nothing is allocated until the storage is needed.
  APixmap(short mode, const VRect& bounds, signed char channels, unsigned depth, int padding, bool flag = false);
  ~APixmap();
  APixmap(const APixmap&) = delete;
  APixmap& operator=(const APixmap&) = delete;

  // Obtains and zero-fills the storage once. Throws HostAllocError when the
  // host refuses it or the geometry cannot be represented.
  void Allocate();
  // As Allocate, for a caller that then writes every byte of the storage
  // itself: fresh storage is not cleared first.
  void AllocateForOverwrite();
  bool HasStorage() const { return storage_.Data() != nullptr; }

  PixelMemoryDesc& MemoryDescription();
  uint8_t* Data();
  const uint8_t* Data() const;
  uint8_t* PaddedData();
  const uint8_t* PaddedData() const;

  size_t ChannelSize() const { return channelSize_; }
  int32_t RowBits() const { return rowBits_; }
  int32_t ColumnBits() const { return static_cast<int32_t>(depth_); }
  unsigned SampleDepth() const { return depth_; }
  int32_t PaddedWidth() const { return paddedWidth_; }
  int32_t PaddedHeight() const { return paddedHeight_; }
  void SetImageMode(short mode) { mode_ = mode; }

  short ImageMode() const { return mode_; }
  const VRect& Bounds() const { return bounds_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Padding() const { return padding_; }
  int Channels() const { return channels_; }
  bool Flag() const { return flag_; }

  // Bytes between rows, and the first byte of a plane (padded or inner).
  ptrdiff_t RowBytes() const { return rowBits_ / 8; }
  uint8_t* PaddedPlane(int channel);
  const uint8_t* PaddedPlane(int channel) const;
  uint8_t* InnerRow(int channel, ptrdiff_t row);
  const uint8_t* InnerRow(int channel, ptrdiff_t row) const;

 private:
  short mode_;
  PixelMemoryDesc desc_{};
  ABuffer<unsigned char> storage_;
  VRect bounds_;
  int32_t padding_;
  signed char channels_;
  bool flag_;

  unsigned depth_ = 8;
  int32_t width_ = 0, height_ = 0;
  int32_t paddedWidth_ = 0, paddedHeight_ = 0;
  int32_t rowBits_ = 0;
  int32_t bitOffset_ = 0;
  size_t channelSize_ = 0;
  bool representable_ = false;

  void Obtain(bool clear);
};

// The operations below work on 8-bit samples; they answer false for other
// depths and for missing storage. Rectangles are in the coordinates of the
// pixmaps' bounds (the document's): they are moved into each buffer's own
// coordinates and clipped to it.
bool FillWithColor(APixmap* p, const RGBColor& colour);
bool FillWithBlack(APixmap* p);
// True when FillWithColor would set every sample of p to 0, which is what
// fresh storage already holds.
bool FillsWithZeros(const APixmap* p, const RGBColor& colour);
bool Copy(APixmap* dst, const APixmap* src);
bool CopyWithMask(APixmap* dst, const APixmap* src, const APixmap* mask, const VRect& r);
void MergeWithMask(APixmap* dst, APixmap* mask);
void JustFillWithMask(APixmap* p, unsigned char v);
void Invert8(APixmap* p);
bool FlipVertically(APixmap* dst, const APixmap* src);    // a left-right mirror
bool FlipHorizontally(APixmap* dst, const APixmap* src);  // a top-bottom mirror
bool Copy(APixmap* dst, APixmap* src, VRect r);
bool Crop(APixmap* dst, const APixmap* src, const VRect& r);
bool CreateMaskFromRgb(APixmap** out, const APixmap* src);
bool ConvertColorMode(APixmap** p, short mode);
bool BoxBlur(APixmap* p, int r);
void SmoothMy(APixmap* p);
bool Scale(APixmap** out, const APixmap* src, double f, bool flag);
bool Rotate90Clockwise(APixmap** out, const APixmap* src);
bool Rotate90CounterClockwise(APixmap** out, const APixmap* src);

// The running sums of BoxBlur: one along a row, and a set of column sums
// moved down the rows by forward differences.
class PHorizontalMotionBlur {
 public:
  explicit PHorizontalMotionBlur(int radius) : radius_(radius) {}
  void Run(const uint8_t* src, uint8_t* dst, ptrdiff_t width) const;

 private:
  int radius_;
};

class PVerticalMotionBlur {
 public:
  explicit PVerticalMotionBlur(int radius) : radius_(radius) {}
  // Rows of `width` samples, `srcStride` and `dstStride` bytes apart.
  void Run(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, ptrdiff_t width,
           ptrdiff_t height);

 private:
  int radius_;
};

#endif
