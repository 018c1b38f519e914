/*
 * Planar images in memory borrowed from the host, with the fills, copies, mask blends, flips,
 * blurs, scalings and quarter turns that work on them. ABuffer gets and returns the memory through
 * the host's buffer procs; APixmap works out the geometry and lays its planes one after another,
 * each with its padding around it. Storage comes late: the non-const accessors allocate it zeroed,
 * the const ones give null until it exists. Operations check their pixmaps before taking row
 * pointers; unfit arguments end in false or a plain return, while a failed allocation throws
 * HostAllocError. The caller owns what comes out through an APixmap**.
 */
#include "host/APixmap.h"

#include "host/RowRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "host/Globals.h"
#include "platform/pluginapi/PIUtilities.h"

namespace {

constexpr int16_t kHostCancelledCode = -148;
constexpr int32_t kQuietCode = 0x426B5267;  // the host's own "no buffer" answer, not worth a line

// Turns a failure into the one exception type callers must catch. The quiet code is thrown as
// memFullErr, because it does not fit the 16 bits of the exception's code; the cancel code goes
// through unchanged, so a catcher can still tell it from lack of memory. Neither prints a line.
[[noreturn]] void RaiseAllocError(unsigned long size, int32_t code) {
  if (code != kQuietCode && code != kHostCancelledCode) std::fprintf(stderr, "Asking for %d error: %x\n", static_cast<int>(size), static_cast<unsigned>(code));
  throw HostAllocError(static_cast<int16_t>(code == kQuietCode ? memFullErr : code));
}

bool Is8Bit(const APixmap* p) { return p && p->SampleDepth() == 8; }

// The storage of an 8-bit pixmap, allocating it; false when there is none.
bool Ready8(APixmap* p) {
  if (!Is8Bit(p)) return false;
  p->Allocate();
  return p->HasStorage();
}

// Chosen by constness alone: a const pixmap without storage is refused here, where the overload
// above would give it zeros. Changing the constness of a parameter therefore changes what an
// operation does with an empty pixmap.
bool Ready8(const APixmap* p) { return Is8Bit(p) && p->HasStorage(); }

struct Span {
  ptrdiff_t begin, end;  // half-open
};

// Where a run that starts at `at` (in the buffer's own coordinates) and is
// `length` long lands inside [0, limit): the source offset and the run.
struct Clip {
  ptrdiff_t srcStart = 0, dstStart = 0, length = 0;
};

// For at = -3, length = 10 and limit = 5 the run covers -3 to 7, so begin is 0 and end is 5:
// srcStart 3, dstStart 0, length 5. A run wholly outside returns all zeros, and loops over its
// length then do nothing.
Clip ClipRun(ptrdiff_t at, ptrdiff_t length, ptrdiff_t limit) {
  Clip c;
  ptrdiff_t begin = std::max<ptrdiff_t>(at, 0);
  ptrdiff_t end = std::min<ptrdiff_t>(at + length, limit);
  if (end <= begin) return c;
  c.srcStart = begin - at;
  c.dstStart = begin;
  c.length = end - begin;
  return c;
}

// Padding, depth and channel count are not compared here; callers that depend on them test them as
// well.
bool SameShape(const APixmap* a, const APixmap* b) {
  return a->RowBits() == b->RowBits() && a->Width() == b->Width() && a->Height() == b->Height();
}

// The new pixmap has geometry but no storage yet; the caller allocates it.
std::unique_ptr<APixmap> NewLike(const APixmap* src, short mode, signed char channels, int32_t padding) {
  return std::make_unique<APixmap>(mode, src->Bounds(), channels, src->SampleDepth(), padding, src->Flag());
}

}  // namespace

// ---- ABuffer -----------------------------------------------------------------

template <typename T>
ABuffer<T>::~ABuffer() {
  Release();
}

// Unlocks before freeing, and does neither for external memory. Clearing the fields makes a second
// call harmless, which matters because both Allocate and the destructor come through here.
template <typename T>
void ABuffer<T>::Release() {
  if (id_ && !external_ && procs_) {
    if (procs_->unlockProc) procs_->unlockProc(id_);
    if (procs_->freeProc) procs_->freeProc(id_);
  }
  id_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  procs_ = nullptr;
}

// The old buffer goes first, so its contents are lost even if the new request throws. The fields
// are set only after the last step that can fail, so a throw leaves the buffer empty rather than
// half filled in.
template <typename T>
void ABuffer<T>::Allocate(unsigned long size, bool) {
  Release();
  BufferProcs* procs = gFilterRecord ? gFilterRecord->bufferProcs : nullptr;
  if (!procs || !procs->allocateProc || !procs->lockProc) RaiseAllocError(size, memFullErr);
  const unsigned long long bytes = static_cast<unsigned long long>(size) * sizeof(T);
  // allocateProc takes a signed 32-bit byte count, so the product must fit in one. Dividing the
  // limit by sizeof(T) tests this without a multiplication that could overflow.
  if (size > std::numeric_limits<int32_t>::max() / sizeof(T)) RaiseAllocError(size, memFullErr);
  // The host says how much it can give; asking for more only fails later.
  if (procs->spaceProc && bytes > static_cast<unsigned long long>(std::max<int32_t>(procs->spaceProc(), 0)))
    RaiseAllocError(size, memFullErr);

  BufferID id = nullptr;
  const OSErr err = procs->allocateProc(static_cast<int32_t>(bytes), &id);
  if (err != noErr || !id) RaiseAllocError(size, err != noErr ? err : int16_t{memFullErr});
  Ptr p = procs->lockProc(id, true);
  if (!p) {
    // The id is not in id_ yet, so Release could not find it; it has to be given back here or it
    // would leak.
    if (procs->freeProc) procs->freeProc(id);
    RaiseAllocError(size, memFullErr);
  }
  id_ = id;
  // Kept so that Release uses the procs the buffer came from, even if gFilterRecord has changed or
  // been cleared by then. The host's proc table must therefore outlive the buffer.
  procs_ = procs;
  data_ = reinterpret_cast<T*>(p);
  size_ = static_cast<size_t>(size);
}

// The member bodies are in this source file, so other sources can link only against the
// instantiations listed here. Another element type needs its own line.
template class ABuffer<unsigned char>;

// ---- APixmap -----------------------------------------------------------------

APixmap::APixmap(short mode, const VRect& bounds, signed char channels, unsigned depth, int padding, bool flag)
    : mode_(mode), bounds_(bounds), padding_(padding), channels_(channels), flag_(flag) {
  depth_ = depth == 0 ? 8 : depth;
  // All sizes are worked out in 64 bits, so extreme bounds or padding show up as too large below
  // instead of wrapping around.
  const int64_t w = static_cast<int64_t>(bounds.right) - bounds.left;
  const int64_t h = static_cast<int64_t>(bounds.bottom) - bounds.top;
  const int64_t pw = w + 2 * static_cast<int64_t>(padding);
  const int64_t ph = h + 2 * static_cast<int64_t>(padding);
  const int64_t rowBits = pw * depth_;
  // Bits from the start of a plane to its first inner sample: padding rows down, then padding
  // samples across. With width 10, padding 2 and depth 8 a row is 14 * 8 = 112 bits, and the
  // offset is 2 * (8 + 112) = 240 bits, or 30 bytes: two rows of 14 and 2 samples.
  const int64_t offset = static_cast<int64_t>(padding) * (depth_ + rowBits);
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // Whole-byte depths keep the later divisions by 8 exact, and the limits make the casts to
  // int32_t below lossless. A pixmap that fails is still constructed; it is the first attempt to
  // give it storage that throws.
  representable_ = w >= 0 && h >= 0 && padding >= 0 && channels >= 0 && depth_ % 8 == 0 && depth_ <= 32 &&
                   rowBits <= kMax && offset <= kMax && ph <= kMax;
  if (!representable_) return;
  width_ = static_cast<int32_t>(w);
  height_ = static_cast<int32_t>(h);
  paddedWidth_ = static_cast<int32_t>(pw);
  paddedHeight_ = static_cast<int32_t>(ph);
  rowBits_ = static_cast<int32_t>(rowBits);
  bitOffset_ = static_cast<int32_t>(offset);
  // Bytes of one plane with its padding, and so also the distance from one plane to the next.
  channelSize_ = static_cast<size_t>(ph) * static_cast<size_t>(rowBits / 8);
  desc_.rowBits = rowBits_;
  desc_.colBits = static_cast<int32_t>(depth_);
  desc_.bitOffset = bitOffset_;
  desc_.depth = static_cast<int32_t>(depth_);
}

APixmap::~APixmap() { desc_.data = nullptr; }

void APixmap::Allocate() { Obtain(true); }

void APixmap::AllocateForOverwrite() { Obtain(false); }

// Existing storage is left alone, even when clear is set, so Allocate may be called again without
// wiping the image. After AllocateForOverwrite the samples are undefined until the caller has
// written all of them, padding included.
void APixmap::Obtain(bool clear) {
  if (HasStorage()) return;
  if (!representable_) RaiseAllocError(0, memFullErr);
  const unsigned long long size = static_cast<unsigned long long>(channels_) * channelSize_;
  if (size == 0) return;  // nothing to hold: the operations see no storage
  if (size > std::numeric_limits<unsigned long>::max()) RaiseAllocError(0, memFullErr);
  storage_.Allocate(static_cast<unsigned long>(size));
  if (clear) FillBytes(storage_.Data(), 0, static_cast<size_t>(size));
}

// The description is a member of the pixmap, so the reference and its data pointer are good only
// while the pixmap lives. The pointer is refreshed on each call, since storage may have been
// allocated since the last one.
PixelMemoryDesc& APixmap::MemoryDescription() {
  Allocate();
  desc_.data = storage_.Data();
  return desc_;
}

uint8_t* APixmap::PaddedData() {
  Allocate();
  return storage_.Data();
}

const uint8_t* APixmap::PaddedData() const { return storage_.Data(); }

uint8_t* APixmap::Data() {
  uint8_t* p = PaddedData();
  return p ? p + bitOffset_ / 8 : nullptr;
}

const uint8_t* APixmap::Data() const {
  const uint8_t* p = PaddedData();
  return p ? p + bitOffset_ / 8 : nullptr;
}

// Null for a channel out of range as well as for a pixmap without storage, so callers must test
// the result or check the channel count first.
uint8_t* APixmap::PaddedPlane(int channel) {
  uint8_t* p = PaddedData();
  return p && channel >= 0 && channel < channels_ ? p + static_cast<size_t>(channel) * channelSize_ : nullptr;
}

const uint8_t* APixmap::PaddedPlane(int channel) const {
  const uint8_t* p = PaddedData();
  return p && channel >= 0 && channel < channels_ ? p + static_cast<size_t>(channel) * channelSize_ : nullptr;
}

// Points at the first inner sample of the row. The row is not checked: -1 reaches the padding row
// above when there is one. This overload can allocate, so code that calls it on several threads
// must make sure of the storage beforehand.
uint8_t* APixmap::InnerRow(int channel, ptrdiff_t row) {
  uint8_t* plane = PaddedPlane(channel);
  return plane ? plane + bitOffset_ / 8 + row * RowBytes() : nullptr;
}

const uint8_t* APixmap::InnerRow(int channel, ptrdiff_t row) const {
  const uint8_t* plane = PaddedPlane(channel);
  return plane ? plane + bitOffset_ / 8 + row * RowBytes() : nullptr;
}

// ---- operations ----------------------------------------------------------------

namespace {

// The samples FillWithColor gives channels 0 to 3 of a pixmap of that mode
// (any further channel gets 0).
void FillSamples(short mode, const RGBColor& colour, int v[4]) {
  short c[4];
  // Without the host's conversion the components stand as they are.
  if (!ConvertRgbColor(colour, c, mode)) {
    // The components are 16 bits wide, and dividing by 256 brings them to sample range: 65535
    // becomes 255.
    c[0] = static_cast<short>(colour.red / 256);
    c[1] = static_cast<short>(colour.green / 256);
    c[2] = static_cast<short>(colour.blue / 256);
    c[3] = 0;
  }
  for (int k = 0; k < 4; ++k) v[k] = std::clamp<int>(c[k], 0, 255);
}

}  // namespace

bool FillWithColor(APixmap* p, const RGBColor& colour) {
  // Has to be read before Ready8, which allocates. On fresh storage a zero plane is already right
  // and its fill is skipped.
  const bool fresh = p && !p->HasStorage();  // Allocate gives zero samples
  if (!Ready8(p)) return false;
  int v[4];
  FillSamples(p->ImageMode(), colour, v);
  for (int k = 0; k < p->Channels(); ++k) {
    const int value = k < 4 ? v[k] : 0;
    if (!(fresh && value == 0)) FillBytes(p->PaddedPlane(k), value, p->ChannelSize());
  }
  return true;
}

// Tells whether FillWithColor would leave nothing but zeros, without allocating or touching a
// sample. Channels past the fourth need no test, as they get 0 anyway.
bool FillsWithZeros(const APixmap* p, const RGBColor& colour) {
  if (!p) return false;
  int v[4];
  FillSamples(p->ImageMode(), colour, v);
  for (int k = 0; k < std::min(p->Channels(), 4); ++k)
    if (v[k] != 0) return false;
  return true;
}

bool FillWithBlack(APixmap* p) { return FillWithColor(p, RGBColor{0, 0, 0}); }

bool Copy(APixmap* dst, const APixmap* src) {
  // Equal row bits and plane sizes give equal padded heights, and with equal inner sizes also
  // equal padding and depth. That is what allows whole planes to be copied as plain bytes.
  if (!dst || !src || !src->HasStorage() || !SameShape(dst, src) || dst->ChannelSize() != src->ChannelSize())
    return false;
  // Every plane of dst is copied over unless it has more than src: then the
  // extra ones keep the zeros of fresh storage.
  if (dst->Channels() <= src->Channels()) dst->AllocateForOverwrite();
  else dst->Allocate();
  if (!dst->HasStorage()) return false;
  const int channels = std::min(dst->Channels(), src->Channels());
  // The planes lie one after another: rows of RowBytes, copied on several threads.
  uint8_t* d = dst->PaddedData();
  const uint8_t* s = src->PaddedData();
  const auto rowBytes = static_cast<size_t>(src->RowBytes());
  ForRowRanges(static_cast<ptrdiff_t>(channels) * src->PaddedHeight(), 2 * rowBytes, [&](ptrdiff_t first, ptrdiff_t end) {
    std::memcpy(d + first * rowBytes, s + first * rowBytes, static_cast<size_t>(end - first) * rowBytes);
  });
  return true;
}

// Blends src into dst with its first sample at r's top left corner, given in dst's bounds
// coordinates; r's size only limits how much is taken. At most three channels are blended, so a
// fourth one in dst stays as it was.
bool CopyWithMask(APixmap* dst, const APixmap* src, const APixmap* mask, const VRect& r) {
  if (!Ready8(src) || !Ready8(mask) || src->Width() != mask->Width() || src->Height() != mask->Height())
    return false;
  // Comes after the checks on src and mask, so a refused call does not allocate dst. It also gives
  // dst its storage before the threads below ask for rows.
  if (!Ready8(dst)) return false;
  const ptrdiff_t rows = std::min<ptrdiff_t>(RectHeight(r), src->Height());
  const ptrdiff_t cols = std::min<ptrdiff_t>(RectWidth(r), src->Width());
  const Clip cy = ClipRun(static_cast<ptrdiff_t>(r.top) - dst->Bounds().top, rows, dst->Height());
  const Clip cx = ClipRun(static_cast<ptrdiff_t>(r.left) - dst->Bounds().left, cols, dst->Width());
  const int channels = std::min({dst->Channels(), src->Channels(), 3});
  // Rows on several threads: each sample depends on itself alone.
  ForRowRanges(cy.length, 3 * static_cast<size_t>(cx.length) * channels, [&](ptrdiff_t first, ptrdiff_t end) {
    const ptrdiff_t n = cx.length;  // a local: a byte store cannot change it, so the loop is vectorised
    for (int k = 0; k < channels; ++k) {
      for (ptrdiff_t y = first; y < end; ++y) {
        uint8_t* d = dst->InnerRow(k, cy.dstStart + y) + cx.dstStart;
        const uint8_t* s = src->InnerRow(k, cy.srcStart + y) + cx.srcStart;
        const uint8_t* m = mask->InnerRow(0, cy.srcStart + y) + cx.srcStart;
        // Integer arithmetic, exact at both ends: a mask of 0 keeps d and 255 gives s. For d =
        // 100, s = 200 and m = 128 it adds 12800 / 255 = 50 and stores 150. The difference can be
        // negative, so it must stay a signed int until the sum is made.
        for (ptrdiff_t x = 0; x < n; ++x) d[x] = static_cast<uint8_t>(d[x] + (s[x] - d[x]) * m[x] / 255);
      }
    }
  });
  return true;
}

namespace {

// Channel 3 of every inner sample of the first rows and columns becomes the
// larger of itself and the mask's sample, or v without a mask. Rows on
// several threads.
void RaiseAlpha(APixmap* p, ptrdiff_t rows, ptrdiff_t cols, const APixmap* mask, uint8_t v) {
  ForRowRanges(rows, 2 * static_cast<size_t>(cols), [&](ptrdiff_t first, ptrdiff_t end) {
    const ptrdiff_t n = cols;  // locals: a byte store cannot change them, so the loops are vectorised
    const uint8_t least = v;
    for (ptrdiff_t y = first; y < end; ++y) {
      uint8_t* a = p->InnerRow(3, y);
      if (!mask) {
        for (ptrdiff_t x = 0; x < n; ++x) a[x] = std::max(a[x], least);
        continue;
      }
      const uint8_t* m = mask->InnerRow(0, y);
      for (ptrdiff_t x = 0; x < n; ++x) a[x] = std::max(a[x], m[x]);
    }
  });
}

}  // namespace

// The two are matched at their first inner samples, whatever their bounds say, and only the common
// area is touched. A mask without storage is given zeros here and so changes nothing.
void MergeWithMask(APixmap* dst, APixmap* mask) {
  if (!dst || dst->Channels() < 4 || !Ready8(dst) || !Ready8(mask)) return;
  const ptrdiff_t rows = std::min(dst->Height(), mask->Height());
  const ptrdiff_t cols = std::min(dst->Width(), mask->Width());
  RaiseAlpha(dst, rows, cols, mask, 0);
}

void JustFillWithMask(APixmap* p, unsigned char v) {
  if (!p || p->Channels() < 4 || !Ready8(p)) return;
  RaiseAlpha(p, p->Height(), p->Width(), nullptr, v);
}

// Runs over the padding and every plane, a fourth one included. A pixmap without storage is
// allocated first and ends up all 255.
void Invert8(APixmap* p) {
  if (!Ready8(p)) return;
  uint8_t* b = p->PaddedData();
  const size_t n = static_cast<size_t>(p->Channels()) * p->ChannelSize();
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(255 - b[i]);
}

namespace {

// dst may get storage here even when the shapes then turn out to differ, since Ready8 runs before
// the comparison.
bool SameGeometry(APixmap* dst, const APixmap* src) {
  return Ready8(src) && Ready8(dst) && SameShape(dst, src) && dst->Channels() == src->Channels() &&
         dst->Padding() == src->Padding();
}

}  // namespace

// Mirrors every row left to right, padding included. dst and src must be different pixmaps: in
// place, the row 1 2 3 would become 3 2 3, because the second half reads samples already replaced.
bool FlipVertically(APixmap* dst, const APixmap* src) {
  if (!SameGeometry(dst, src)) return false;
  const ptrdiff_t pw = src->PaddedWidth();
  for (int k = 0; k < src->Channels(); ++k) {
    for (ptrdiff_t y = 0; y < src->PaddedHeight(); ++y) {
      const uint8_t* s = src->PaddedPlane(k) + y * src->RowBytes();
      uint8_t* d = dst->PaddedPlane(k) + y * dst->RowBytes();
      for (ptrdiff_t x = 0; x < pw; ++x) d[x] = s[pw - 1 - x];
    }
  }
  return true;
}

// Reverses the order of the inner rows and leaves dst's padding alone. It too needs two different
// pixmaps, or the lower rows would be read after being overwritten.
bool FlipHorizontally(APixmap* dst, const APixmap* src) {
  if (!SameGeometry(dst, src)) return false;
  const ptrdiff_t h = src->Height();
  for (int k = 0; k < src->Channels(); ++k)
    for (ptrdiff_t y = 0; y < h; ++y)
      std::memmove(dst->InnerRow(k, y), src->InnerRow(k, h - 1 - y), static_cast<size_t>(src->Width()));
  return true;
}

// Places src's first sample at r's top left corner in dst's coordinates, cut to dst, to src's size
// and to r's size. src is not const, so one without storage is allocated and copies zeros instead
// of being refused.
bool Copy(APixmap* dst, APixmap* src, VRect r) {
  if (!Ready8(src) || !Ready8(dst)) return false;
  const ptrdiff_t rows = std::min<ptrdiff_t>(RectHeight(r), src->Height());
  const ptrdiff_t cols = std::min<ptrdiff_t>(RectWidth(r), src->Width());
  const Clip cy = ClipRun(static_cast<ptrdiff_t>(r.top) - dst->Bounds().top, rows, dst->Height());
  const Clip cx = ClipRun(static_cast<ptrdiff_t>(r.left) - dst->Bounds().left, cols, dst->Width());
  const int channels = std::min(dst->Channels(), src->Channels());
  for (int k = 0; k < channels; ++k)
    for (ptrdiff_t y = 0; y < cy.length; ++y)
      std::memcpy(dst->InnerRow(k, cy.dstStart + y) + cx.dstStart, src->InnerRow(k, cy.srcStart + y) + cx.srcStart,
                  static_cast<size_t>(cx.length));
  return true;
}

// Here r is in src's coordinates. Samples of dst that nothing lands on keep what they had, which
// is zero if the storage is fresh.
bool Crop(APixmap* dst, const APixmap* src, const VRect& r) {
  if (!Ready8(src) || !Ready8(dst)) return false;
  // The part of r that the source really holds ...
  const Clip sy = ClipRun(static_cast<ptrdiff_t>(r.top) - src->Bounds().top, RectHeight(r), src->Height());
  // ClipRun is used the other way round here: dstStart is the position in the source and srcStart
  // is how much of r lies before the source begins. With r from -2 to 4 and a source of 10
  // starting at 0, they are 0 and 2, with length 4.
  const Clip sx = ClipRun(static_cast<ptrdiff_t>(r.left) - src->Bounds().left, RectWidth(r), src->Width());
  // ... centred in the destination, and cut to it.
  const ptrdiff_t offY = (static_cast<ptrdiff_t>(dst->Height()) - RectHeight(r)) / 2 + sy.srcStart;
  // srcStart keeps the picture in its place within r. For an r of 6 from -2 to 4 and a destination
  // of 10, the offset is (10 - 6) / 2 + 2 = 4. When r is larger than the destination the offset
  // can be negative, and the next clip cuts the excess.
  const ptrdiff_t offX = (static_cast<ptrdiff_t>(dst->Width()) - RectWidth(r)) / 2 + sx.srcStart;
  const Clip dy = ClipRun(offY, sy.length, dst->Height());
  const Clip dx = ClipRun(offX, sx.length, dst->Width());
  const int channels = std::min(dst->Channels(), src->Channels());
  for (int k = 0; k < channels; ++k)
    for (ptrdiff_t y = 0; y < dy.length; ++y)
      std::memcpy(dst->InnerRow(k, dy.dstStart + y) + dx.dstStart,
                  src->InnerRow(k, sy.dstStart + dy.srcStart + y) + sx.dstStart + dx.srcStart,
                  static_cast<size_t>(dx.length));
  return true;
}

// A sample becomes 255 as soon as one of the first three channels reaches 101, otherwise 0: (100,
// 100, 100) gives 0 and (0, 101, 0) gives 255. The mask has src's padding, so one index serves
// both planes. *out is written only on success, and its earlier value is not deleted.
bool CreateMaskFromRgb(APixmap** out, const APixmap* src) {
  if (!out || !Ready8(src)) return false;
  auto mask = std::make_unique<APixmap>(plugInModeGrayScale, src->Bounds(), 1, 8, src->Padding(), src->Flag());
  mask->Allocate();
  if (!mask->HasStorage()) return false;
  const int channels = std::min(src->Channels(), 3);
  uint8_t* m = mask->PaddedPlane(0);
  for (size_t i = 0; i < src->ChannelSize(); ++i) {
    bool bright = false;
    for (int k = 0; k < channels && !bright; ++k) bright = src->PaddedPlane(k)[i] >= 101;
    m[i] = bright ? 255 : 0;
  }
  *out = mask.release();
  return true;
}

bool ConvertColorMode(APixmap** p, short mode) {
  if (!p || !Ready8(*p)) return false;
  APixmap* old = *p;
  if (old->ImageMode() == mode) return true;
  const int target = mode == plugInModeCMYKColor ? 4 : mode == plugInModeGrayScale ? 1 : 3;
  // A plane count that cannot hold the new components needs a new pixmap.
  std::unique_ptr<APixmap> fresh;
  // With three or more planes a three-component result is written over the old samples, and the
  // pixmap keeps its plane count. Otherwise the result goes to a new pixmap, and *p stays as it
  // was if the conversion fails.
  if (target != 3 || old->Channels() < 3) {
    fresh = NewLike(old, mode, static_cast<signed char>(target), old->Padding());
    fresh->Allocate();
    if (!fresh->HasStorage()) return false;
  }
  APixmap* dst = fresh ? fresh.get() : old;
  const int inChannels = std::min(old->Channels(), 4);
  const int outChannels = std::min(dst->Channels(), 4);
  for (size_t i = 0; i < old->ChannelSize(); ++i) {
    short c[4] = {0, 0, 0, 0};
    // All components of a sample are read before any is written, which is what makes converting in
    // place possible.
    for (int k = 0; k < inChannels; ++k) c[k] = old->PaddedPlane(k)[i];
    if (!ConvertColor(c, old->ImageMode(), mode)) return false;
    for (int k = 0; k < outChannels; ++k) dst->PaddedPlane(k)[i] = static_cast<uint8_t>(std::clamp<int>(c[k], 0, 255));
  }
  if (fresh) {
    // The old pixmap is destroyed, so other pointers to it or to its rows are no longer valid;
    // callers must go on with *p.
    delete old;
    *p = fresh.release();
  } else {
    old->SetImageMode(mode);
  }
  return true;
}

// A running sum over the window from x - r to x + r, so the cost does not grow with the radius.
// The divisor stays 2r + 1 at the ends, where missing samples count as 0: with r = 1 the row 30 60
// 90 gives 30 60 50. src and dst must not overlap, because src[x - r - 1] is read after dst at
// that place was written.
void PHorizontalMotionBlur::Run(const uint8_t* src, uint8_t* dst, ptrdiff_t width) const {
  const int64_t divisor = 2 * static_cast<int64_t>(radius_) + 1;
  const ptrdiff_t r = radius_;
  int64_t sum = 0;
  for (ptrdiff_t x = 0; x < std::min(r, width); ++x) sum += src[x];
  for (ptrdiff_t x = 0; x < width; ++x) {
    if (x + r < width) sum += src[x + r];
    if (x - r - 1 >= 0) sum -= src[x - r - 1];
    dst[x] = static_cast<uint8_t>(sum / divisor);
  }
}

void PVerticalMotionBlur::Run(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                              ptrdiff_t width, ptrdiff_t height) {
  const int64_t divisor = 2 * static_cast<int64_t>(radius_) + 1;
  const ptrdiff_t r = radius_;
  // One running sum per column, so the image is walked row by row, in memory order, instead of
  // column by column.
  std::vector<int64_t> sums(static_cast<size_t>(width), 0);
  for (ptrdiff_t y = 0; y < std::min(r, height); ++y)
    for (ptrdiff_t x = 0; x < width; ++x) sums[x] += src[y * srcStride + x];
  for (ptrdiff_t y = 0; y < height; ++y) {
    // Null when the window reaches past the bottom or the top; the row then adds or removes
    // nothing, and the fixed divisor darkens the edge as in the horizontal pass.
    const uint8_t* enter = y + r < height ? src + (y + r) * srcStride : nullptr;
    const uint8_t* leave = y - r - 1 >= 0 ? src + (y - r - 1) * srcStride : nullptr;
    for (ptrdiff_t x = 0; x < width; ++x) {
      if (enter) sums[x] += enter[x];
      if (leave) sums[x] -= leave[x];
      dst[y * dstStride + x] = static_cast<uint8_t>(sums[x] / divisor);
    }
  }
}

// Blurs the inner area of every plane, across into scratch and then down back into the plane, so
// neither pass reads samples it has already replaced. Padding is neither read nor written.
bool BoxBlur(APixmap* p, int r) {
  if (r < 0 || !Ready8(p)) return false;
  if (r == 0) return true;
  const ptrdiff_t w = p->Width(), h = p->Height();
  std::vector<uint8_t> scratch(static_cast<size_t>(w) * static_cast<size_t>(h));
  PHorizontalMotionBlur across(r);
  PVerticalMotionBlur down(r);
  for (int k = 0; k < p->Channels(); ++k) {
    for (ptrdiff_t y = 0; y < h; ++y) across.Run(p->InnerRow(k, y), scratch.data() + y * w, w);
    if (h > 0) down.Run(scratch.data(), w, p->InnerRow(k, 0), p->RowBytes(), w, h);
  }
  return true;
}

// A 3 by 3 weighted mean on channel 0, with weights that add up to 1: 4 * 0.05 + 4 * 0.1 + 0.4. It
// works in place, so the neighbours above and to the left are already smoothed when read; another
// order, or rows split over threads, would change the result. The outermost inner samples stay as
// they are.
void SmoothMy(APixmap* p) {
  if (!Ready8(p) || p->Channels() < 1) return;
  const ptrdiff_t w = p->Width(), h = p->Height(), stride = p->RowBytes();
  for (ptrdiff_t y = 1; y + 1 < h; ++y) {
    for (ptrdiff_t x = 1; x + 1 < w; ++x) {
      uint8_t* c = p->InnerRow(0, y) + x;
      const float corners = c[-stride - 1] + c[-stride + 1] + c[stride - 1] + c[stride + 1];
      const float edges = c[-stride] + c[stride] + c[-1] + c[1];
      const float v = 0.05f * corners + 0.1f * edges + 0.4f * c[0];
      *c = static_cast<uint8_t>(std::min(255.0f, v));
    }
  }
}

namespace {

constexpr double kMaxScaledSide = 1 << 20;

// Area average for shrinking: every source sample weighted by how much of it
// the output sample covers.
void ScaleDown(const uint8_t* s, ptrdiff_t sStride, ptrdiff_t sw, ptrdiff_t sh, uint8_t* d, ptrdiff_t dStride,
               ptrdiff_t dw, ptrdiff_t dh, double f) {
  for (ptrdiff_t y = 0; y < dh; ++y) {
    // The output row covers source rows y0 to y1, in fractions. At f = 0.4 the first one covers 0
    // to 2.5: rows 0 and 1 with weight 1 and row 2 with weight 0.5.
    const double y0 = y / f, y1 = std::min((y + 1) / f, static_cast<double>(sh));
    for (ptrdiff_t x = 0; x < dw; ++x) {
      const double x0 = x / f, x1 = std::min((x + 1) / f, static_cast<double>(sw));
      double sum = 0, weight = 0;
      for (ptrdiff_t sy = static_cast<ptrdiff_t>(y0); sy < sh && sy < y1; ++sy) {
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
        for (ptrdiff_t sx = static_cast<ptrdiff_t>(x0); sx < sw && sx < x1; ++sx) {
          const double wxy = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
          sum += wxy * s[sy * sStride + sx];
          weight += wxy;
        }
      }
      // Dividing by the weight actually gathered keeps the average right where the area is cut off
      // at the source's edge.
      d[y * dStride + x] = static_cast<uint8_t>(weight > 0 ? std::clamp(sum / weight, 0.0, 255.0) : 0);
    }
  }
}

// Enlarging: the four nearest source samples, weighted by inverse squared
// distance to the output sample's position.
void ScaleUp(const uint8_t* s, ptrdiff_t sStride, ptrdiff_t sw, ptrdiff_t sh, uint8_t* d, ptrdiff_t dStride,
             ptrdiff_t dw, ptrdiff_t dh, double f) {
  for (ptrdiff_t y = 0; y < dh; ++y) {
    // Maps the centre of the output sample back into the source. At f = 2, row 1 gives 1.5 / 2 -
    // 0.5 = 0.25, while row 0 gives -0.25 and is clamped to 0. The source must have at least one
    // row and column, which Scale's size check ensures.
    const double py = std::clamp((y + 0.5) / f - 0.5, 0.0, static_cast<double>(sh - 1));
    const ptrdiff_t y0 = static_cast<ptrdiff_t>(py), y1 = std::min<ptrdiff_t>(y0 + 1, sh - 1);
    for (ptrdiff_t x = 0; x < dw; ++x) {
      const double px = std::clamp((x + 0.5) / f - 0.5, 0.0, static_cast<double>(sw - 1));
      const ptrdiff_t x0 = static_cast<ptrdiff_t>(px), x1 = std::min<ptrdiff_t>(x0 + 1, sw - 1);
      double sum = 0, weight = 0;
      // At the last row or column both indices are the same; that sample then enters twice, in sum
      // and in weight alike, so the mean is still right.
      for (ptrdiff_t sy : {y0, y1}) {
        for (ptrdiff_t sx : {x0, x1}) {
          const double d2 = (px - sx) * (px - sx) + (py - sy) * (py - sy);
          // The small term avoids a division by zero when the position falls exactly on a source
          // sample, and lets that sample outweigh the others almost completely.
          const double w = 1.0 / (d2 + 1e-6);
          sum += w * s[sy * sStride + sx];
          weight += w;
        }
      }
      d[y * dStride + x] = static_cast<uint8_t>(std::clamp(sum / weight + 0.5, 0.0, 255.0));
    }
  }
}

}  // namespace

bool Scale(APixmap** out, const APixmap* src, double f, bool flag) {
  if (!out || !Ready8(src) || !std::isfinite(f) || f <= 0) return false;
  const double w = std::round(f * src->Width()), h = std::round(f * src->Height());
  // Written as a negated condition so that a result which is not a number is refused too. The
  // limit on each side also keeps the casts to int32_t below in range.
  if (!(w >= 1 && h >= 1 && w <= kMaxScaledSide && h <= kMaxScaledSide)) return false;
  const VRect& b = src->Bounds();
  // The top left corner stays where it was and only the far edges move. Padding keeps its width in
  // samples and is left at zero, as only the inner area is scaled.
  const VRect bounds{b.top, b.left, b.top + static_cast<int32_t>(h), b.left + static_cast<int32_t>(w)};
  auto scaled = std::make_unique<APixmap>(src->ImageMode(), bounds, static_cast<signed char>(src->Channels()), 8,
                                          src->Padding(), flag);
  scaled->Allocate();
  if (!scaled->HasStorage()) return false;
  for (int k = 0; k < src->Channels(); ++k) {
    (f <= 1 ? ScaleDown : ScaleUp)(src->InnerRow(k, 0), src->RowBytes(), src->Width(), src->Height(),
                                   scaled->InnerRow(k, 0), scaled->RowBytes(), scaled->Width(), scaled->Height(), f);
  }
  *out = scaled.release();
  return true;
}

namespace {

// Channel 0 turned a quarter; `place` maps source (row, column) to the
// destination's (row, column).
template <typename Place>
bool Rotate90(APixmap** out, const APixmap* src, Place place) {
  if (!out || !Ready8(src)) return false;
  const VRect& b = src->Bounds();
  // Height and width change places while the top left corner stays. The result has no padding; it
  // has as many channels as the source, but those after channel 0 stay zero.
  const VRect bounds{b.top, b.left, b.top + src->Width(), b.left + src->Height()};
  auto turned = std::make_unique<APixmap>(src->ImageMode(), bounds, static_cast<signed char>(src->Channels()), 8, 0,
                                          src->Flag());
  turned->Allocate();
  if (!turned->HasStorage()) return false;
  for (ptrdiff_t i = 0; i < src->Height(); ++i) {
    const uint8_t* row = src->InnerRow(0, i);
    for (ptrdiff_t j = 0; j < src->Width(); ++j) {
      const auto [r, c] = place(i, j);
      turned->InnerRow(0, r)[c] = row[j];
    }
  }
  *out = turned.release();
  return true;
}

}  // namespace

// In a source of 2 rows and 3 columns, sample (0, 0) goes to row 0, column 2 - 1 - 0 = 1: the top
// left corner becomes the top right one. A null src is only given a height of 0 here; Rotate90
// then refuses it.
bool Rotate90Clockwise(APixmap** out, const APixmap* src) {
  const ptrdiff_t h = src ? src->Height() : 0;
  // The new column counts from the source's last row: its height, not its width.
  return Rotate90(out, src, [h](ptrdiff_t i, ptrdiff_t j) { return std::pair<ptrdiff_t, ptrdiff_t>{j, h - 1 - i}; });
}

// The new row counts back from the source's last column: with 3 columns, sample (0, 0) goes to row
// 2, column 0, so the top left corner becomes the bottom left one.
bool Rotate90CounterClockwise(APixmap** out, const APixmap* src) {
  const ptrdiff_t w = src ? src->Width() : 0;
  return Rotate90(out, src, [w](ptrdiff_t i, ptrdiff_t j) { return std::pair<ptrdiff_t, ptrdiff_t>{w - 1 - j, i}; });
}
