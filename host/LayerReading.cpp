/*
 * Fills planar pixmaps with layer pixels by two routes, and asks the host for a layer's name,
 * visibility and channel counts. ReadLayer and ReadScaledLayer walk a channel list and have the
 * host write each plane through its channel ports; the readers ending in "My" copy planes out of
 * the 8-bit in buffer the host has already delivered. The first route needs a pixmap that already
 * has storage and *gResult at noErr on entry, and reports read errors there, so its callers check
 * both the return value and *gResult. The second allocates the pixmap itself and reports by return
 * value alone.
 */
#include "host/LayerReading.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/Globals.h"
#include "host/ScopedSuite.h"
#include "platform/pluginapi/PIUtilities.h"

// Nonzero makes readPixelsScaledProcMy write 255 for planes 3 and up instead of the buffer's
// samples.
uint8_t _ReadTransparancyLayer = 0;

namespace {

constexpr int32_t kMaxListEntries = 256;  // a document has far fewer channels or layers

// Four-character codes as the host's action descriptors spell them; the trailing spaces are part
// of the code.
constexpr DescriptorClassID kClassLayer = PLUGIN_FOURCC('L', 'y', 'r', ' ');
constexpr DescriptorClassID kClassProperty = PLUGIN_FOURCC('P', 'r', 'p', 'r');
constexpr DescriptorKeyID kKeyVisible = PLUGIN_FOURCC('V', 's', 'b', 'l');
constexpr DescriptorKeyID kKeyName = PLUGIN_FOURCC('N', 'm', ' ', ' ');
constexpr DescriptorEnumTypeID kTypeOrdinal = PLUGIN_FOURCC('e', 'n', 'u', 'm');
constexpr DescriptorEnumID kTarget = PLUGIN_FOURCC('T', 'r', 'g', 't');

// The host's answer for one layer property: the descriptor that Get gives,
// freed with the suite that knows it.
class LayerProperty {
 public:
  template <typename Fill>
  LayerProperty(DescriptorKeyID key, Fill fillLayer) : desc_(kPSActionDescriptorSuite, 2) {
    // Free is checked before anything is asked for, because the destructor calls it unchecked on
    // whatever Get returned. Every early return leaves result_ null, so a failed query reads as
    // "no answer".
    if (!desc_ || !desc_->Free || !desc_->HasKey) return;
    ScopedSuite<PSActionReferenceProcs> ref(kPSActionReferenceSuite, 2);
    ScopedSuite<PSBasicActionControlProcs> control(kPSBasicActionControlSuite, 1);
    if (!ref || !control || !ref->Make || !ref->Free || !ref->PutProperty || !control->Get) return;
    PIActionReference reference = nullptr;
    if (ref->Make(&reference) != kSPNoError) return;
    // The three calls run in order and stop at the first failure: name the property, let fillLayer
    // name the layer, then fetch. After a failed Get the pointer is reset, so the destructor never
    // frees a value from a failed call.
    if (ref->PutProperty(reference, kClassProperty, key) == kSPNoError && fillLayer(ref.get(), reference) &&
        control->Get(&result_, reference) != kSPNoError)
      result_ = nullptr;
    // The reference is freed whether or not the query worked; only the descriptor outlives the
    // constructor.
    ref->Free(reference);
  }
  ~LayerProperty() {
    if (result_) desc_->Free(result_);
  }
  // A copy would free the same descriptor twice.
  LayerProperty(const LayerProperty&) = delete;
  LayerProperty& operator=(const LayerProperty&) = delete;

  // The descriptor when it has the key, else null.
  PIActionDescriptor With(DescriptorKeyID key) const {
    Boolean has = 0;
    return result_ && desc_->HasKey(result_, key, &has) == kSPNoError && has ? result_ : nullptr;
  }
  const PSActionDescriptorProcs* procs() const { return desc_.get(); }

 private:
  ScopedSuite<PSActionDescriptorProcs> desc_;
  PIActionDescriptor result_ = nullptr;
};

// A plane's destination: the pixmap's description moved to plane k and on by
// (rows, cols) samples inside it.
PixelMemoryDesc PlaneDesc(const PixelMemoryDesc& base, const APixmap& p, int k, int32_t rows, int32_t cols) {
  PixelMemoryDesc d = base;
  d.data = static_cast<uint8_t*>(base.data) + static_cast<size_t>(k) * p.ChannelSize();
  // The offset counts bits, not bytes: with colBits 8 and rowBits 800, moving on by 2 rows and 3
  // columns adds 1624.
  d.bitOffset = base.bitOffset + rows * base.rowBits + cols * base.colBits;
  return d;
}

// The document rectangle that the layer read covers, clipped to the channel.
// `rows`, `cols`: where the clipped rectangle starts inside the pixmap.
bool LayerReadRect(const ReadChannelDesc& channel, const APixmap& p, VRect* rect, int32_t* rows, int32_t* cols) {
  const VRect filter = GetFilterRect();
  const VPoint at = GetFloatCoord();
  // Sums are taken in 64 bits, so that a large offset cannot wrap before the range test at the
  // end.
  const int64_t top = static_cast<int64_t>(filter.top) + at.v, left = static_cast<int64_t>(filter.left) + at.h;
  int64_t t = top, l = left;
  int64_t b = top + std::min<int64_t>(RectHeight(filter), p.Height());
  int64_t r = left + std::min<int64_t>(RectWidth(filter), p.Width());
  const VRect& cb = channel.bounds;
  // Empty channel bounds mean no clipping, not an empty read. Otherwise, with the rectangle's top
  // at 15 and the channel's at 20, t becomes 20 and *rows 5, which leaves the first five pixmap
  // rows untouched.
  if (cb.bottom > cb.top && cb.right > cb.left) {
    t = std::max<int64_t>(t, cb.top);
    l = std::max<int64_t>(l, cb.left);
    b = std::min<int64_t>(b, cb.bottom);
    r = std::min<int64_t>(r, cb.right);
  }
  if (b <= t || r <= l || t < INT32_MIN || b > INT32_MAX || l < INT32_MIN || r > INT32_MAX) return false;
  *rect = VRect{static_cast<int32_t>(t), static_cast<int32_t>(l), static_cast<int32_t>(b), static_cast<int32_t>(r)};
  *rows = static_cast<int32_t>(t - top);
  *cols = static_cast<int32_t>(l - left);
  return true;
}

// One plane read by the suite or, without it, the record's port procs.
// False (stop) when the port cannot be asked; *gResult carries a read error.
template <typename Read, typename ReadByProc>
bool ReadChannels(ReadChannelDesc* list, APixmap* pixmap, Read read, ReadByProc readByProc) {
  if (!pixmap || !list) return false;
  PixelMemoryDesc& base = pixmap->MemoryDescription();
  // Storage is not allocated here: the host writes straight through the description, so a pixmap
  // without memory is refused as out of memory.
  if (!pixmap->HasStorage()) {
    *gResult = memFullErr;
    return false;
  }
  ScopedSuite<PSChannelPortsSuite1> ports(kPSChannelPortsSuite, 2);
  ChannelPortProcs* procs = gFilterRecord ? gFilterRecord->channelPortProcs : nullptr;
  // The suite counts only with all three calls present, though a given read uses just one of them;
  // otherwise every plane goes through the record's readPixelsProc.
  const bool haveSuite = ports && ports->CanRead && ports->ReadPixelsFromLevel && ports->ReadScaledPixels;
  if (!haveSuite && !(procs && procs->readPixelsProc)) {
    *gResult = errPlugInHostInsufficient;
    return false;
  }
  int k = 0;
  // A list longer than the pixmap's planes would be written past its end.
  for (ReadChannelDesc* c = list; c && k < pixmap->Channels() && *gResult == noErr; c = c->next, ++k) {
    if (haveSuite) {
      Boolean canRead = 0;
      if (ports->CanRead(c->port, &canRead) != kSPNoError) return false;
      if (!canRead) {
        *gResult = errPlugInHostInsufficient;
        return false;
      }
    }
    *gResult = haveSuite ? read(ports.get(), *c, base, k) : readByProc(procs, *c, base, k);
  }
  return true;
}

// Narrows a suite error to the 16-bit result. A plain cast could turn a failure into success, as
// 65536 would become 0, which is noErr; codes out of range become errPlugInHostInsufficient.
OSErr ToOSErr(SPErr err) {
  return err >= INT16_MIN && err <= INT16_MAX ? static_cast<OSErr>(err) : OSErr{errPlugInHostInsufficient};
}

// The in buffer, 8-bit, as the "My" readers see it.
struct InBuffer {
  const uint8_t* data = nullptr;
  ptrdiff_t rowBytes = 0, planes = 0, width = 0, height = 0;
};

// Accepts only 8-bit data (depth 0 counts as 8) whose rows hold every sample: 100 pixels of 4
// planes need at least 400 row bytes. The fields may be filled even when the answer is false.
bool TakeInBuffer(InBuffer* in) {
  const FilterRecord* fr = gFilterRecord;
  if (!fr || !fr->inData || fr->planes <= 0 || (fr->depth != 0 && fr->depth != 8)) return false;
  const VRect r = GetInRect();
  in->data = static_cast<const uint8_t*>(fr->inData);
  in->rowBytes = fr->inRowBytes;
  in->planes = fr->planes;
  in->width = RectWidth(r);
  in->height = RectHeight(r);
  return in->rowBytes >= in->width * in->planes;
}

}  // namespace

// The cap also ends the walk on a list that loops back on itself.
int32_t ChannelListLength(const ReadChannelDesc* list) {
  int32_t n = 0;
  for (; list && n < kMaxListEntries; list = list->next) ++n;
  return n;
}

// Returns a new[] array that the caller must delete[], or null when any step fails.
char* TargetLayerName() {
  LayerProperty answer(kKeyName, [](const PSActionReferenceProcs* ref, PIActionReference r) {
    return ref->PutEnumerated && ref->PutEnumerated(r, kClassLayer, kTypeOrdinal, kTarget) == kSPNoError;
  });
  PIActionDescriptor d = answer.With(kKeyName);
  const PSActionDescriptorProcs* procs = answer.procs();
  if (!d || !procs->GetStringLength || !procs->GetString) return nullptr;
  uint32_t n = 0;
  if (procs->GetStringLength(d, kKeyName, &n) != kSPNoError || n > 65535) return nullptr;
  // One zeroed byte beyond the reported length leaves room for the terminator, which is set again
  // after the read.
  std::unique_ptr<char[]> name(new char[n + 1]());
  if (procs->GetString(d, kKeyName, name.get(), n + 1) != kSPNoError) return nullptr;
  name[n] = 0;
  return name.release();
}

// False also covers a missing name and any failed query, so it does not prove that the layer is
// hidden.
bool LayerIsVisible(ReadLayerDesc* layer) {
  if (!layer || !layer->name) return false;
  LayerProperty answer(kKeyVisible, [layer](const PSActionReferenceProcs* ref, PIActionReference r) {
    return ref->PutName && ref->PutName(r, kClassLayer, layer->name) == kSPNoError;
  });
  PIActionDescriptor d = answer.With(kKeyVisible);
  Boolean visible = 0;
  return d && answer.procs()->GetBoolean && answer.procs()->GetBoolean(d, kKeyVisible, &visible) == kSPNoError &&
         visible;
}

// Without document info the record's plane count stands in. Otherwise the target composite
// channels are counted, and the alpha channels only when there are none; the list cap keeps either
// count within 16 bits.
int16_t NumberOfChannels(const FilterRecord* record) {
  if (!record) return 0;
  const ReadImageDocumentDesc* doc = record->documentInfo;
  if (!doc) return record->planes;
  const int32_t target = ChannelListLength(doc->targetCompositeChannels);
  return static_cast<int16_t>(target > 0 ? target : ChannelListLength(doc->alphaChannels));
}

// True when the document info's version range includes 2: a range of 0 to 1 fails, 1 to 2 passes.
bool mHasLayerList(FilterRecord* record) {
  return record && record->documentInfo && record->documentInfo->minVersion <= 2 &&
         record->documentInfo->maxVersion > 1;
}

bool ReadLayer(ReadChannelDesc* list, APixmap* pixmap) {
  return ReadChannels(
      list, pixmap,
      [pixmap](const PSChannelPortsSuite1* ports, const ReadChannelDesc& c, const PixelMemoryDesc& base, int k) {
        VRect rect;
        int32_t rows = 0, cols = 0;
        // Reporting noErr here lets the loop go on to the next channel, which may have other
        // bounds.
        if (!LayerReadRect(c, *pixmap, &rect, &rows, &cols)) return OSErr{noErr};  // nothing of it to read
        PixelMemoryDesc d = PlaneDesc(base, *pixmap, k, rows, cols);
        return ToOSErr(ports->ReadPixelsFromLevel(c.port, 0, &rect, &d));
      },
      [pixmap](const ChannelPortProcs* procs, const ReadChannelDesc& c, const PixelMemoryDesc& base, int k) {
        VRect rect;
        int32_t rows = 0, cols = 0;
        if (!LayerReadRect(c, *pixmap, &rect, &rows, &cols)) return OSErr{noErr};
        PixelMemoryDesc d = PlaneDesc(base, *pixmap, k, rows, cols);
        // Equal source and destination rectangles ask the proc for a 1:1 read.
        PSScaling scaling{rect, rect};
        VRect wrote{0, 0, 0, 0};
        return procs->readPixelsProc(c.port, &scaling, &rect, &d, &wrote);
      });
}

bool ReadScaledLayer(ReadChannelDesc* list, APixmap* pixmap, PSScaling* scaling) {
  if (!scaling || !pixmap) return false;
  const VRect& dst = scaling->destinationRect;
  const VRect& b = pixmap->Bounds();
  // The destination must lie wholly inside the pixmap, since the host writes there unclipped by
  // this code. With a pixmap 100 rows high, a 20-row destination starting at row 90 ends at 110
  // and is refused.
  const int64_t rows = static_cast<int64_t>(dst.top) - b.top, cols = static_cast<int64_t>(dst.left) - b.left;
  if (rows < 0 || cols < 0 || RectHeight(dst) == 0 || RectWidth(dst) == 0 ||
      rows + RectHeight(dst) > pixmap->Height() || cols + RectWidth(dst) > pixmap->Width())
    return false;
  return ReadChannels(
      list, pixmap,
      [&](const PSChannelPortsSuite1* ports, const ReadChannelDesc& c, const PixelMemoryDesc& base, int k) {
        PixelMemoryDesc d = PlaneDesc(base, *pixmap, k, static_cast<int32_t>(rows), static_cast<int32_t>(cols));
        VRect read = scaling->sourceRect;
        return ToOSErr(ports->ReadScaledPixels(c.port, &read, scaling, &d));
      },
      [&](const ChannelPortProcs* procs, const ReadChannelDesc& c, const PixelMemoryDesc& base, int k) {
        PixelMemoryDesc d = PlaneDesc(base, *pixmap, k, static_cast<int32_t>(rows), static_cast<int32_t>(cols));
        VRect wrote{0, 0, 0, 0};
        return procs->readPixelsProc(c.port, scaling, &scaling->destinationRect, &d, &wrote);
      });
}

// Copies one interleaved plane into a planar one, matching the top left corners of buffer and
// pixmap and stopping at the smaller size; pixmap samples beyond that are left alone.
bool readPixelsProcMy(int plane, APixmap* pixmap) {
  InBuffer in;
  if (!pixmap || plane < 0 || plane >= pixmap->Channels() || pixmap->SampleDepth() != 8 || !TakeInBuffer(&in) ||
      plane >= in.planes)
    return false;
  pixmap->Allocate();
  if (!pixmap->HasStorage()) return false;
  const ptrdiff_t rows = std::min<ptrdiff_t>(in.height, pixmap->Height());
  const ptrdiff_t cols = std::min<ptrdiff_t>(in.width, pixmap->Width());
  for (ptrdiff_t y = 0; y < rows; ++y) {
    const uint8_t* s = in.data + y * in.rowBytes + plane;
    uint8_t* d = pixmap->InnerRow(plane, y);
    // With 4 planes and plane 2, this takes bytes 2, 6, 10 and so on of the row.
    for (ptrdiff_t x = 0; x < cols; ++x) d[x] = s[x * in.planes];
  }
  return true;
}

bool ReadLayerMy(APixmap* pixmap) {
  if (!pixmap || !gFilterRecord) return false;
  // Pixmap channels beyond the host's plane count are not written.
  const int planes = std::min<int>(pixmap->Channels(), gFilterRecord->planes);
  for (int k = 0; k < planes; ++k)
    if (!readPixelsProcMy(k, pixmap)) return false;
  return true;
}

bool readPixelsScaledProcMy(int plane, int toChannel, APixmap* pixmap, const PSScaling* scaling) {
  InBuffer in;
  if (!pixmap || !scaling || toChannel < 0 || toChannel >= pixmap->Channels() || pixmap->SampleDepth() != 8 ||
      !TakeInBuffer(&in) || plane < 0 || plane >= in.planes)
    return false;
  pixmap->Allocate();
  if (!pixmap->HasStorage()) return false;
  const VRect& src = scaling->sourceRect;
  const VRect& dst = scaling->destinationRect;
  const VRect& b = pixmap->Bounds();
  const ptrdiff_t sw = RectWidth(src), sh = RectHeight(src), dw = RectWidth(dst), dh = RectHeight(dst);
  // An empty rectangle counts as success with nothing written, and the test keeps the divisions
  // below from dividing by zero.
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return true;
  const VRect inRect = GetInRect();
  const bool opaque = _ReadTransparancyLayer && plane >= 3;
  for (ptrdiff_t y = 0; y < dh; ++y) {
    const ptrdiff_t py = static_cast<ptrdiff_t>(dst.top) - b.top + y;
    // Nearest-sample scaling, rounded down: for 100 source rows onto 40, y = 3 gives 300 / 40 = 7.
    // The source position is taken relative to the in rectangle, the destination relative to the
    // pixmap's bounds.
    const ptrdiff_t sy = static_cast<ptrdiff_t>(src.top) - inRect.top + y * sh / dh;
    if (py < 0 || py >= pixmap->Height() || sy < 0 || sy >= in.height) continue;
    uint8_t* d = pixmap->InnerRow(toChannel, py);
    for (ptrdiff_t x = 0; x < dw; ++x) {
      const ptrdiff_t px = static_cast<ptrdiff_t>(dst.left) - b.left + x;
      const ptrdiff_t sx = static_cast<ptrdiff_t>(src.left) - inRect.left + x * sw / dw;
      // Pixels outside either buffer are skipped one by one, so a partly covered rectangle still
      // fills where it can.
      if (px < 0 || px >= pixmap->Width() || sx < 0 || sx >= in.width) continue;
      d[px] = opaque ? 255 : in.data[sy * in.rowBytes + sx * in.planes + plane];
    }
  }
  return true;
}

bool ReadScaledLayerMy(APixmap* pixmap, APixmap* alpha, PSScaling* scaling) {
  if (!pixmap || !scaling || !gFilterRecord) return false;
  const int colour = std::min({pixmap->Channels(), static_cast<int>(gFilterRecord->planes), 3});
  for (int k = 0; k < colour; ++k)
    if (!readPixelsScaledProcMy(k, k, pixmap, scaling)) return false;
  // The fourth plane goes to channel 0 of the separate alpha pixmap, placed by that pixmap's own
  // bounds. With three planes or fewer, alpha is left as it was and the call still succeeds.
  if (alpha && gFilterRecord->planes > 3) return readPixelsScaledProcMy(3, 0, alpha, scaling);
  return true;
}
