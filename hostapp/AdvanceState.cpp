// advance state: the previous out buffer goes back into the document, then
// the requested rectangles are delivered. inData samples the unfiltered
// layer at the input rate; outData holds the layer as filtered so far, at
// rate 1; maskData samples the selection at the mask rate. Every row is
// longer than its samples by an odd number of samples.
//
// With the checks on, every delivery is a fresh copy whose bytes the filter
// was not given stay poisoned. Without them (the plain run), a request for
// the whole layer at rate 1 is served from the layers' own rows: inData is
// the unfiltered layer itself, made read-only, and outData the filtered copy
// that becomes the layer when the run succeeds.
#include <algorithm>
#include <cstring>

#include "hostapp/HostSession.h"
#include "hostapp/HostThreads.h"

namespace hostapp {

namespace {

constexpr Fixed kMinRate = 0x1000;       // 1/16
constexpr Fixed kMaxRate = 1024 << 16;
constexpr int16_t kPadReplicate = -1;
constexpr int16_t kPadNone = -2;         // bytes outside the document stay poisoned
constexpr int16_t kPadRefuse = -3;       // a request that leaves the document fails
constexpr uint64_t kMaxDeliveryBytes = uint64_t{1} << 30;

bool ValidPadding(int16_t p) { return (p >= 0 && p <= 255) || p == kPadReplicate || p == kPadNone || p == kPadRefuse; }

// Document coordinate of delivered coordinate v at `rate` (16.16).
int64_t Sampled(int64_t v, Fixed rate) {
  const int64_t p = v * rate;
  return p >= 0 ? p >> 16 : -((-p + 0xFFFF) >> 16);  // floor
}

// Row stride in bytes: the samples of a row plus 13 or 14 more, so that the
// stride is always an odd number of samples.
bool RowStride(int64_t samples, size_t bps, size_t* rowLen) {
  const int64_t slack = static_cast<int64_t>(RowSlack(static_cast<size_t>(samples)));
  size_t bytes = 0;
  if (!CheckedImageBytes(samples + slack, 1, 1, static_cast<int64_t>(bps), INT32_MAX, &bytes)) return false;
  *rowLen = bytes;
  return true;
}

// A buffer of `total` bytes for a delivery, reusing the last one's memory.
void Prepare(std::vector<uint8_t>* buf, size_t total, bool poison) {
  if (poison) {
    buf->assign(total, kPoisonByte);
  } else {
    buf->resize(total);
  }
}

}  // namespace

bool HostSession::Delivery::operator==(const Delivery& o) const {
  return valid && o.valid && rect.top == o.rect.top && rect.left == o.rect.left && rect.bottom == o.rect.bottom &&
         rect.right == o.rect.right && lo == o.lo && hi == o.hi && rate == o.rate && padding == o.padding;
}

bool HostSession::WholeLayer(const Delivery& d, int planes) const {
  return d.rect.top == 0 && d.rect.left == 0 && d.rect.bottom == doc_.height && d.rect.right == doc_.width &&
         d.rate == 0x10000 && d.lo == 0 && d.hi == planes - 1;
}

// Fills *buf with the planes lo..hi of `src`.
bool HostSession::Deliver(const Delivery& d, const SampleBuffer& src, std::vector<uint8_t>* buf, int32_t* rowBytes,
                          OSErr* err) const {
  const int64_t w = int64_t{d.rect.right} - d.rect.left, h = int64_t{d.rect.bottom} - d.rect.top;
  const int n = d.hi - d.lo + 1;
  const int planes = src.planes();
  *rowBytes = 0;
  if (w <= 0 || h <= 0 || n <= 0) {
    buf->clear();
    return false;
  }
  const size_t bps = doc_.depth() == 16 ? 2 : 1;
  size_t rowLen = 0, total = 0;
  if (!RowStride(w * n, bps, &rowLen) || !CheckedImageBytes(static_cast<int64_t>(rowLen), h, 1, 1, kMaxDeliveryBytes, &total)) {
    *err = memFullErr;
    buf->clear();
    return false;
  }
  const bool inside = Sampled(d.rect.top, d.rate) >= 0 && Sampled(d.rect.left, d.rate) >= 0 &&
                      Sampled(d.rect.bottom - 1, d.rate) < doc_.height && Sampled(d.rect.right - 1, d.rate) < doc_.width;
  if (!inside && d.padding == kPadRefuse) {
    *err = paramErr;
    buf->clear();
    return false;
  }
  Prepare(buf, total, checks_ || !inside);
  const uint16_t maxV = doc_.maxSample();
  const uint16_t pad = d.padding >= 0 ? static_cast<uint16_t>(bps == 2 ? (d.padding * kMax16 + 127) / 255 : d.padding) : 0;
  for (int64_t y = 0; y < h; ++y) {
    int64_t sy = Sampled(d.rect.top + y, d.rate);
    const bool rowOutside = sy < 0 || sy >= doc_.height;
    if (rowOutside && d.padding == kPadReplicate) sy = std::clamp<int64_t>(sy, 0, doc_.height - 1);
    uint8_t* row = buf->data() + static_cast<size_t>(y) * rowLen;
    if (!rowOutside && d.rate == 0x10000 && d.rect.left >= 0 && d.rect.right <= doc_.width) {
      // The common request: whole samples of one document row.
      const uint8_t* s = src.Row(static_cast<int32_t>(sy)) + static_cast<size_t>(d.rect.left) * static_cast<size_t>(planes) * bps;
      if (n == planes) {
        std::memcpy(row, s, static_cast<size_t>(w) * static_cast<size_t>(n) * bps);
      } else {
        for (int64_t x = 0; x < w; ++x)
          std::memcpy(row + static_cast<size_t>(x) * static_cast<size_t>(n) * bps,
                      s + (static_cast<size_t>(x) * static_cast<size_t>(planes) + static_cast<size_t>(d.lo)) * bps,
                      static_cast<size_t>(n) * bps);
      }
      continue;
    }
    for (int64_t x = 0; x < w; ++x) {
      int64_t sx = Sampled(d.rect.left + x, d.rate);
      const bool outside = rowOutside || sx < 0 || sx >= doc_.width;
      if (outside && d.padding == kPadReplicate) sx = std::clamp<int64_t>(sx, 0, doc_.width - 1);
      for (int p = 0; p < n; ++p) {
        if (outside && d.padding == kPadNone) continue;
        const uint16_t v = outside && d.padding >= 0
                               ? pad
                               : std::min(src.At(static_cast<int32_t>(sx), static_cast<int32_t>(sy), d.lo + p), maxV);
        uint8_t* dst = row + (static_cast<size_t>(x) * static_cast<size_t>(n) + static_cast<size_t>(p)) * bps;
        if (bps == 2) std::memcpy(dst, &v, 2);
        else *dst = static_cast<uint8_t>(v);
      }
    }
  }
  *rowBytes = static_cast<int32_t>(rowLen);
  return true;
}

bool HostSession::DeliverMask(const Delivery& d, std::vector<uint8_t>* buf, int32_t* rowBytes, OSErr* err) const {
  *rowBytes = 0;
  const int64_t w = int64_t{d.rect.right} - d.rect.left, h = int64_t{d.rect.bottom} - d.rect.top;
  if (doc_.selection.empty() || w <= 0 || h <= 0) {
    buf->clear();
    return false;
  }
  size_t rowLen = 0;
  if (!RowStride(w, 1, &rowLen) || !CheckedImageBytes(static_cast<int64_t>(rowLen), h, 1, 1, kMaxDeliveryBytes, nullptr)) {
    *err = memFullErr;
    buf->clear();
    return false;
  }
  Prepare(buf, rowLen * static_cast<size_t>(h), true);
  for (int64_t y = 0; y < h; ++y) {
    int64_t sy = Sampled(d.rect.top + y, d.rate);
    uint8_t* out = buf->data() + static_cast<size_t>(y) * rowLen;
    if (d.rate == 0x10000 && sy >= 0 && sy < doc_.height && d.rect.left >= 0 && d.rect.right <= doc_.width) {
      std::memcpy(out, doc_.selection.data() + static_cast<size_t>(sy) * static_cast<size_t>(doc_.width) +
                           static_cast<size_t>(d.rect.left),
                  static_cast<size_t>(w));
      continue;
    }
    for (int64_t x = 0; x < w; ++x) {
      int64_t sx = Sampled(d.rect.left + x, d.rate);
      const bool outside = sy < 0 || sy >= doc_.height || sx < 0 || sx >= doc_.width;
      uint8_t* dst = out + static_cast<size_t>(x);
      if (outside) {
        if (d.padding == kPadRefuse) {
          *err = paramErr;
          buf->clear();
          return false;
        }
        if (d.padding == kPadNone) continue;
        if (d.padding >= 0) {
          *dst = static_cast<uint8_t>(d.padding);
          continue;
        }
      }
      const size_t cy = static_cast<size_t>(std::clamp<int64_t>(sy, 0, doc_.height - 1));
      const size_t cx = static_cast<size_t>(std::clamp<int64_t>(sx, 0, doc_.width - 1));
      *dst = doc_.selection[cy * static_cast<size_t>(doc_.width) + cx];
    }
  }
  *rowBytes = static_cast<int32_t>(rowLen);
  return true;
}

OSErr HostSession::WriteBackAndDeliver() {
  ++advanceCalls_;
  if (!filtering_) return errPlugInHostInsufficient;  // only Start and Continue get pixels
  CommitOutput();

  const bool big = big_.PluginUsing32BitCoordinates != 0;
  auto rectOf = [&](const Rect& r16, const VRect& r32) {
    return big ? r32 : VRect{r16.top, r16.left, r16.bottom, r16.right};
  };
  Delivery in{rectOf(record_.inRect, big_.inRect32), record_.inLoPlane, record_.inHiPlane, record_.inputRate,
              record_.inputPadding, true};
  Delivery out{rectOf(record_.outRect, big_.outRect32), record_.outLoPlane, record_.outHiPlane, 0x10000,
               record_.outputPadding, true};
  Delivery mask{rectOf(record_.maskRect, big_.maskRect32), 0, 0, record_.maskRate, record_.maskPadding, true};

  const int planes = doc_.planes(doc_.targetLayer());
  auto rectOk = [](const VRect& r) {
    constexpr int64_t kFar = 4 * int64_t{kMaxDocumentSide};
    return r.top <= r.bottom && r.left <= r.right && r.top >= -kFar && r.left >= -kFar && r.bottom <= kFar &&
           r.right <= kFar;
  };
  auto planesOk = [&](int16_t lo, int16_t hi) { return hi < lo || (lo >= 0 && hi < planes); };
  if (!rectOk(in.rect) || !rectOk(out.rect) || !rectOk(mask.rect) || !planesOk(in.lo, in.hi) ||
      !planesOk(out.lo, out.hi) || in.rate < kMinRate || in.rate > kMaxRate || mask.rate < kMinRate ||
      mask.rate > kMaxRate || !ValidPadding(in.padding) || !ValidPadding(out.padding) || !ValidPadding(mask.padding))
    return paramErr;

  OSErr err = noErr;
  SampleBuffer& layer = doc_.targetLayer().samples;
  // The unfiltered layer never changes during a run: an unchanged request keeps its buffer.
  if (!(in == inGiven_)) {
    inGiven_ = Delivery{};
    inDirect_ = !checks_ && WholeLayer(in, planes);
    layer.SetReadOnly(inDirect_);
    if (inDirect_) {
      inBuf_.clear();
      inBuf_.shrink_to_fit();
    } else if (!Deliver(in, layer, &inBuf_, &record_.inRowBytes, &err) && err) {
      return err;
    }
    inGiven_ = in;
  }
  // Where the host applies the selection the out buffer is blended back, so it stays a copy.
  outDirect_ = !checks_ && WholeLayer(out, planes) && !(record_.autoMask && !doc_.selection.empty());
  // The rows the out buffer shows (a padded row outside replicates an edge row).
  if (out.rect.bottom > out.rect.top && out.rect.right > out.rect.left && out.hi >= out.lo && doc_.height > 0) {
    const int32_t top = std::clamp(out.rect.top, 0, doc_.height - 1);
    const int32_t bottom = std::clamp(out.rect.bottom - 1, 0, doc_.height - 1) + 1;
    if (!MakeDestRows(top, bottom)) return memFullErr;
  }
  if (outDirect_) {
    outBuf_.clear();
    outBuf_.shrink_to_fit();
  } else if (!Deliver(out, dest_, &outBuf_, &record_.outRowBytes, &err) && err) {
    return err;
  }
  if (!DeliverMask(mask, &maskBuf_, &record_.maskRowBytes, &err) && err) return err;

  const int32_t bps = doc_.depth() == 16 ? 2 : 1;
  if (inDirect_) {
    record_.inData = layer.data();
    record_.inRowBytes = static_cast<int32_t>(layer.rowBytes());
  } else {
    record_.inData = inBuf_.empty() ? nullptr : inBuf_.data();
  }
  if (outDirect_) {
    record_.outData = dest_.data();
    record_.outRowBytes = static_cast<int32_t>(dest_.rowBytes());
  } else {
    record_.outData = outBuf_.empty() ? nullptr : outBuf_.data();
  }
  record_.maskData = maskBuf_.empty() ? nullptr : maskBuf_.data();
  record_.inColumnBytes = std::max(0, in.hi - in.lo + 1) * bps;
  record_.inPlaneBytes = bps;
  record_.outColumnBytes = std::max(0, out.hi - out.lo + 1) * bps;
  record_.outPlaneBytes = bps;
  outGiven_ = out;
  outPending_ = record_.outData != nullptr;
  return noErr;
}

// The out buffer back into the layer; where the host applies the selection
// (autoMask), each sample moves from the unfiltered one by the mask's weight.
void HostSession::CommitOutput() {
  if (!outPending_) return;
  outPending_ = false;
  const uint16_t maxV = doc_.maxSample();
  if (outDirect_) {
    // The filter wrote the rows themselves: only a 16-bit sample above
    // 32768, which is not a colour, needs mending.
    if (doc_.depth() != 16) return;
    const size_t n = dest_.samplesPerRow();
    auto mend = [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        uint8_t* row = dest_.Row(y);
        for (size_t i = 0; i < n; ++i) {
          uint16_t v;
          std::memcpy(&v, row + 2 * i, 2);
          if (v > maxV) std::memcpy(row + 2 * i, &maxV, 2);
        }
      }
    };
    // A big layer's rows on the host's threads.
    if (n * static_cast<size_t>(dest_.height()) < (size_t(1) << 20)) mend(0, dest_.height());
    else ForEachPart(dest_.height(), 4 * HostThreadCount(), mend);
    return;
  }
  if (outBuf_.empty()) return;
  const Delivery& d = outGiven_;
  const int n = d.hi - d.lo + 1;
  const size_t bps = doc_.depth() == 16 ? 2 : 1;
  const size_t rowLen = static_cast<size_t>(record_.outRowBytes);
  const bool blend = record_.autoMask && !doc_.selection.empty();
  const SampleBuffer& original = doc_.targetLayer().samples;
  const int32_t top = std::max(d.rect.top, 0), bottom = std::min(d.rect.bottom, doc_.height);
  const int32_t left = std::max(d.rect.left, 0), right = std::min(d.rect.right, doc_.width);
  if (!MakeDestRows(top, bottom)) return;  // made when delivered: cannot fail here
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* row = outBuf_.data() + static_cast<size_t>(y - d.rect.top) * rowLen;
    for (int32_t x = left; x < right; ++x) {
      const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(doc_.width) + static_cast<size_t>(x);
      const uint32_t m = blend ? doc_.selection[pixel] : 255;
      for (int p = 0; p < n; ++p) {
        const uint8_t* s = row + (static_cast<size_t>(x - d.rect.left) * static_cast<size_t>(n) + static_cast<size_t>(p)) * bps;
        uint16_t v;
        if (bps == 2) std::memcpy(&v, s, 2);
        else v = *s;
        v = std::min(v, maxV);  // a 16-bit sample above 32768 is not a colour
        const int plane = d.lo + p;
        dest_.Put(x, y, plane, m == 255 ? v : static_cast<uint16_t>((original.At(x, y, plane) * (255 - m) + v * m + 127) / 255));
      }
    }
  }
}

}  // namespace hostapp
