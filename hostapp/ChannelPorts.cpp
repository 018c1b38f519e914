/*
 * Lets plug-ins read a document's layer planes and selection through opaque port handles, and
 * refuses to write through them. The procs are plain functions with no object argument, so they
 * reach the ChannelPorts in use through Current, and the reading ones answer paramErr when there
 * is none or the handle is unknown. SetDocument makes the ports, and pixel reads then end in Read,
 * which checks its arguments, cuts the rectangle, and either samples pixel by pixel or hands a
 * same-size layer read to ReadUnscaled. The document is borrowed, so its layers must not change
 * shape while ports are in use.
 */
#include "hostapp/ChannelPorts.h"

#include <algorithm>
#include <cstring>

#include "hostapp/Current.h"
#include "hostapp/HostThreads.h"

// Empty base that gives the opaque handle a complete type, so a Port's address converts to a
// PIChannelPort without a cast.
struct PIChannelPortRec {};

namespace hostapp {

// Holds indices into the document, not pointers to samples, so each read looks the samples up
// afresh. For the selection port, layer and plane mean nothing.
struct ChannelPorts::Port : PIChannelPortRec {
  size_t layer = 0;
  int plane = 0;
  bool selection = false;
};

namespace {

using Cur = Current<ChannelPorts>;

const ChannelPorts::Port* PortOf(PIChannelPort p) { return Cur::Get() ? Cur::Get()->Find(p) : nullptr; }

SPErr CountLevels(PIChannelPort p, int32_t* count) {
  if (!PortOf(p) || !count) return paramErr;
  *count = 1;
  return kSPNoError;
}
SPErr GetDepth(PIChannelPort p, int32_t* depth) {
  const ChannelPorts::Port* port = PortOf(p);
  if (!port || !depth) return paramErr;
  *depth = Cur::Get()->Depth(*port);
  return kSPNoError;
}
SPErr CanRead(PIChannelPort p, Boolean* can) {
  if (!PortOf(p) || !can) return paramErr;
  *can = 1;
  return kSPNoError;
}
SPErr CanWrite(PIChannelPort p, Boolean* can) {
  if (!PortOf(p) || !can) return paramErr;
  *can = 0;  // the document changes only through the filter's out buffer
  return kSPNoError;
}
SPErr ReadPixelsFromLevel(PIChannelPort p, int32_t level, VRect* rect, PixelMemoryDesc* memory) {
  // There is one level, as CountLevels reports, so only level 0 is accepted. The same rectangle
  // serves as source, destination and result; this works because Read stores to *rect only after
  // its last use of the other two.
  if (!Cur::Get() || !rect || level != 0) return paramErr;
  return Cur::Get()->Read(p, *rect, *rect, rect, memory);
}
SPErr WritePixelsToBaseLevel(PIChannelPort, VRect*, PixelMemoryDesc*) { return errPlugInHostInsufficient; }
SPErr ReadScaledPixels(PIChannelPort p, VRect* readRect, PSScaling* scaling, PixelMemoryDesc* memory) {
  if (!Cur::Get() || !readRect || !scaling) return paramErr;
  return Cur::Get()->Read(p, scaling->sourceRect, scaling->destinationRect, readRect, memory);
}

OSErr ReadPixelsProc(PIChannelPort p, const PSScaling* scaling, const VRect* writeRect, const PixelMemoryDesc* memory,
                     VRect* wroteRect) {
  if (!Cur::Get() || !writeRect) return paramErr;
  // Read needs a rectangle it can change, and writeRect is const. On failure Read leaves r alone,
  // so wroteRect then repeats the request and the caller must go by the error code.
  VRect r = *writeRect;
  const OSErr err = scaling ? Cur::Get()->Read(p, scaling->sourceRect, scaling->destinationRect, &r, memory)
                            : Cur::Get()->Read(p, r, r, &r, memory);
  if (wroteRect) *wroteRect = r;
  return err;
}
OSErr WriteBasePixelsProc(PIChannelPort, const VRect*, const PixelMemoryDesc*) { return errPlugInHostInsufficient; }
OSErr ReadPortForWritePortProc(PIChannelPort* readPort, PIChannelPort writePort) {
  if (!readPort || !PortOf(writePort)) return paramErr;
  *readPort = writePort;
  return noErr;
}

// Accepts only layouts made of whole bytes, since the readers divide all three bit counts by 8.
// Depth 8 with colBits 24 and bitOffset 8, for example, fills the second byte of each 3-byte
// pixel.
bool ValidMemory(const PixelMemoryDesc* m) {
  return m && m->data && (m->depth == 8 || m->depth == 16) && m->rowBits > 0 && m->rowBits % 8 == 0 &&
         m->colBits >= m->depth && m->colBits % 8 == 0 && m->bitOffset >= 0 && m->bitOffset % 8 == 0;
}

// Coordinates far beyond any document are refused, which also bounds the loops below.
bool ValidRect(const VRect& r) {
  // An empty or inverted rectangle is refused too, which keeps the heights and widths that Read
  // divides by above zero.
  constexpr int32_t kFar = 4 * kMaxDocumentSide;
  auto near = [](int32_t v) { return v >= -kFar && v <= kFar; };
  return r.top < r.bottom && r.left < r.right && near(r.top) && near(r.left) && near(r.bottom) && near(r.right);
}

}  // namespace

ChannelPorts::ChannelPorts() {
  suite_.CountLevels = CountLevels;
  suite_.GetDepth = GetDepth;
  suite_.CanRead = CanRead;
  suite_.CanWrite = CanWrite;
  suite_.ReadPixelsFromLevel = ReadPixelsFromLevel;
  suite_.WritePixelsToBaseLevel = WritePixelsToBaseLevel;
  suite_.ReadScaledPixels = ReadScaledPixels;
  procs_.channelPortProcsVersion = 1;
  // Must match the number of proc pointers set below.
  procs_.numChannelPortProcs = 3;
  procs_.readPixelsProc = ReadPixelsProc;
  procs_.writeBasePixelsProc = WriteBasePixelsProc;
  procs_.readPortForWritePortProc = ReadPortForWritePortProc;
}

// The procs find their object through Cur, so it must be told before this one goes away.
ChannelPorts::~ChannelPorts() { Cur::Clear(this); }

// Drops the old ports first, so handles given out earlier must not be used after this call. A null
// document leaves no ports at all.
void ChannelPorts::SetDocument(const Document* doc) {
  doc_ = doc;
  ports_.clear();
  if (!doc) return;
  for (size_t l = 0; l < doc->layers.size(); ++l) {
    for (int p = 0; p < doc->planes(doc->layers[l]); ++p) {
      auto port = std::make_unique<Port>();
      port->layer = l;
      port->plane = p;
      ports_.push_back(std::move(port));
    }
  }
  // Read indexes the selection as one byte per pixel, row by row, so a port is made only when the
  // size fits exactly; otherwise SelectionPort returns null.
  if (doc->selection.size() == doc->pixelCount() && !doc->selection.empty()) {
    auto port = std::make_unique<Port>();
    port->selection = true;
    ports_.push_back(std::move(port));
  }
}

PIChannelPort ChannelPorts::LayerPort(size_t layer, int plane) const {
  for (const auto& p : ports_)
    if (!p->selection && p->layer == layer && p->plane == plane) return p.get();
  return nullptr;
}

PIChannelPort ChannelPorts::SelectionPort() const {
  for (const auto& p : ports_)
    if (p->selection) return p.get();
  return nullptr;
}

// Compares addresses and never follows p, so a handle from a plug-in can be looked up before
// anything is known about it.
const ChannelPorts::Port* ChannelPorts::Find(PIChannelPort p) const {
  for (const auto& port : ports_)
    if (static_cast<PIChannelPortRec*>(port.get()) == p) return port.get();
  return nullptr;
}

// The selection is 8 bits deep even in a 16-bit document. The layer case needs doc_, which is set
// whenever ports exist.
int32_t ChannelPorts::Depth(const Port& p) const { return p.selection ? 8 : doc_->depth(); }

// Nearest-sample scaling from `source` (document pixels) onto `destination`;
// `rect` (within destination coordinates) is what to write, cut to both.
OSErr ChannelPorts::Read(PIChannelPort p, const VRect& source, const VRect& destination, VRect* rect,
                         const PixelMemoryDesc* memory) const {
  const Port* port = Find(p);
  // rect itself is not tested for null here; the callers do that.
  if (!port || !doc_ || !ValidMemory(memory) || !ValidRect(source) || !ValidRect(destination) ||
      !ValidRect(*rect))
    return paramErr;
  const VRect requested = *rect;
  // If the request and the destination don't meet, this comes out inverted, and the empty test
  // further down catches it.
  VRect w{std::max(requested.top, destination.top), std::max(requested.left, destination.left),
          std::min(requested.bottom, destination.bottom), std::min(requested.right, destination.right)};
  const int64_t sh = int64_t{source.bottom} - source.top, sw = int64_t{source.right} - source.left;
  const int64_t dh = int64_t{destination.bottom} - destination.top, dw = int64_t{destination.right} - destination.left;
  // Within w, y is never above destination.top, so the division rounds down. With source rows
  // 0..100 onto 0..50, row 49 reads 49 * 100 / 50 = 98; onto 0..200, row 3 reads 3 * 100 / 200 =
  // 1.
  auto srcY = [&](int64_t y) { return source.top + (y - destination.top) * sh / dh; };
  auto srcX = [&](int64_t x) { return source.left + (x - destination.left) * sw / dw; };
  // Cut to the rows and columns whose source lies in the document.
  while (w.top < w.bottom && srcY(w.top) < 0) ++w.top;
  while (w.bottom > w.top && srcY(w.bottom - 1) >= doc_->height) --w.bottom;
  while (w.left < w.right && srcX(w.left) < 0) ++w.left;
  while (w.right > w.left && srcX(w.right - 1) >= doc_->width) --w.right;
  // Nothing to copy is a success, reported as an empty rectangle at the request's corner.
  if (w.top >= w.bottom || w.left >= w.right) {
    *rect = VRect{requested.top, requested.left, requested.top, requested.left};
    return noErr;
  }
  const int srcDepth = Depth(*port);
  uint8_t* base = static_cast<uint8_t*>(memory->data) + memory->bitOffset / 8;
  // With equal sizes the mapping is a plain shift: source top 10 and destination top 0 make row 5
  // read document row 15. The selection stays with the loop below because its samples are not in a
  // layer's buffer.
  if (sh == dh && sw == dw && !port->selection) {
    ReadUnscaled(*port, source.top - destination.top, source.left - destination.left, w, requested, memory);
    *rect = w;
    return noErr;
  }
  for (int64_t y = w.top; y < w.bottom; ++y) {
    const size_t sy = static_cast<size_t>(srcY(y));
    // Offsets count from the requested top, not the cut one. If the request starts at row -2 and
    // rows are 100 bytes, document row 0 lands at byte 200, and the memory of the rows cut off is
    // left untouched.
    uint8_t* row = base + static_cast<ptrdiff_t>((y - requested.top) * (memory->rowBits / 8));
    for (int64_t x = w.left; x < w.right; ++x) {
      const size_t sx = static_cast<size_t>(srcX(x));
      uint32_t v = port->selection ? doc_->selection[sy * static_cast<size_t>(doc_->width) + sx]
                                   : doc_->layers[port->layer].samples.At(static_cast<int32_t>(sx), static_cast<int32_t>(sy), port->plane);
      // Both conversions round to nearest and map the ends onto each other: kMax16 becomes 255,
      // and 255 becomes kMax16.
      if (srcDepth == 16 && memory->depth == 8) v = (v * 255 + kMax16 / 2) / kMax16;
      if (srcDepth == 8 && memory->depth == 16) v = (v * kMax16 + 127) / 255;
      uint8_t* dst = row + static_cast<ptrdiff_t>((x - requested.left) * (memory->colBits / 8));
      if (memory->depth == 8) {
        *dst = static_cast<uint8_t>(v);
      } else {
        const uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(dst, &s, 2);  // the plug-in's memory need not be aligned
      }
    }
  }
  *rect = w;
  return noErr;
}

namespace {

template <size_t Planes>
void GatherPlane(const uint8_t* src, uint8_t* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[i * Planes];
}

}  // namespace

// A layer's plane at its own scale: the same samples as the general loop,
// a row at a time (rows shared among the host's threads for a big read).
void ChannelPorts::ReadUnscaled(const Port& port, int64_t dy, int64_t dx, const VRect& w, const VRect& requested,
                                const PixelMemoryDesc* memory) const {
  // Read has already cut w to the document, so nothing below checks bounds.
  const SampleBuffer& samples = doc_->layers[port.layer].samples;
  const int srcDepth = Depth(port);
  const size_t planes = static_cast<size_t>(samples.planes()), col = static_cast<size_t>(memory->colBits / 8);
  const ptrdiff_t rowBytes = memory->rowBits / 8;
  uint8_t* base = static_cast<uint8_t*>(memory->data) + memory->bitOffset / 8;
  const int32_t rows = static_cast<int32_t>(w.bottom - w.top);
  const size_t cols = static_cast<size_t>(w.right - w.left);
  // Takes any range of rows counted from w.top and only reads what it captures, so the way the
  // rows are split does not affect the result.
  auto readRows = [&](int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const int64_t y = w.top + k;
      const uint8_t* src = samples.Row(static_cast<int32_t>(y + dy));
      // Counted in samples, not bytes: column 5 of plane 2 among 3 planes is 5 * 3 + 2 = 17. The
      // 16-bit path doubles it for the byte offset.
      const size_t x0 = static_cast<size_t>(w.left + dx) * planes + static_cast<size_t>(port.plane);
      uint8_t* dst = base + static_cast<ptrdiff_t>((y - requested.top) * rowBytes) +
                     static_cast<ptrdiff_t>((w.left - requested.left) * static_cast<int64_t>(col));
      if (srcDepth == 8 && memory->depth == 8) {
        // The usual strides spelled out, so that the loop becomes vector shuffles.
        if (col == 1 && planes == 3) GatherPlane<3>(src + x0, dst, cols);
        else if (col == 1 && planes == 4) GatherPlane<4>(src + x0, dst, cols);
        else
          for (size_t i = 0; i < cols; ++i) dst[i * col] = src[x0 + i * planes];
        continue;
      }
      for (size_t i = 0; i < cols; ++i) {
        uint32_t v;
        if (srcDepth == 16) {
          uint16_t s;
          std::memcpy(&s, src + 2 * (x0 + i * planes), 2);
          v = s;
        } else {
          v = src[x0 + i * planes];
        }
        if (srcDepth == 16 && memory->depth == 8) v = (v * 255 + kMax16 / 2) / kMax16;
        if (srcDepth == 8 && memory->depth == 16) v = (v * kMax16 + 127) / 255;
        if (memory->depth == 8) {
          dst[i * col] = static_cast<uint8_t>(v);
        } else {
          const uint16_t s = static_cast<uint16_t>(v);
          std::memcpy(dst + i * col, &s, 2);  // the plug-in's memory need not be aligned
        }
      }
    }
  };
  constexpr size_t kParallelSamples = size_t(1) << 20;  // below this the threads cost more than they save
  // A 1000 by 1000 read stays on this thread, while 1024 by 1024 is shared out. readRows captures
  // locals by reference, so all parts must be finished before this function returns.
  if (static_cast<size_t>(rows) * cols < kParallelSamples) readRows(0, rows);
  else ForEachPart(rows, 4 * HostThreadCount(), readRows);
}

}  // namespace hostapp
