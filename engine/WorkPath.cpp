/*
 * Imports a path from the host and turns it into point and rib arrays. IsPathExist empties the
 * global segment list, sets the document size, fetches the path records and has ParseSubPath
 * append one cubic Bezier segment in pixels per pair of neighbouring knots. The document size must
 * be set before that, because knots are stored as fractions of it. ConvertPath_2_GV later reads
 * the list without changing it, counting the ribs first and then filling arrays of that size.
 */
#include "engine/WorkPath.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/Bezier.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "platform/pluginapi/PIUtilities.h"

PathSegment* _headSegment = nullptr;
PathSegment* _lastSegment = nullptr;
// In 16.16 points, not pixels; CalculateBoundingBox sets both.
int32_t gDocWidth = 0, gDocHeight = 0;

namespace {

constexpr OSType kSignature = PLUGIN_FOURCC('8', 'B', 'I', 'M');

enum : int16_t {
  kClosedLength = 0,
  kClosedLinked = 1,
  kClosedUnlinked = 2,
  kOpenLength = 3,
  kOpenLinked = 4,
  kOpenUnlinked = 5,
  kFirstOtherRecord = 6,  // fill rule, clipboard, initial fill: skipped
};

// The host's path handle, disposed however the import ends.
class ScopedHostHandle {
 public:
  explicit ScopedHostHandle(Handle h) : h_(h) {}
  ~ScopedHostHandle() { HostDisposeHandle(h_); }
  ScopedHostHandle(const ScopedHostHandle&) = delete;
  ScopedHostHandle& operator=(const ScopedHostHandle&) = delete;
  Handle get() const { return h_; }

 private:
  Handle h_;
};

GetPropertyProc PropertyProc() {
  return gFilterRecord && gFilterRecord->propertyProcs ? gFilterRecord->propertyProcs->getPropertyProc : nullptr;
}

bool ResultCellHoldsError() { return gResult && *gResult != noErr; }

void StoreResult(OSErr err) {
  if (gResult) *gResult = err;
}

// The host's 26-byte big-endian records as elements in host byte order. Only
// whole records inside the handle's size are read; a trailing part is ignored.
bool FixupPath(Handle hostPath, std::vector<SavedPathElement>& out) {
  // Takes over the handle, so the caller must not use it after this call, whatever is returned.
  ScopedHostHandle owner(hostPath);
  const int32_t size = HostGetHandleSize(hostPath);
  if (size <= 0) return true;
  int32_t count = size / kSizeHostPathRecord;
  if (count > kMaxPathRecords) count = kMaxPathRecords;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(HostLockHandle(hostPath, false));
  if (!bytes) return false;
  bool ok = true;
  // Caught here so that the handle is still unlocked below.
  try {
    out.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  for (int32_t i = 0; ok && i < count; ++i) {
    FixupOne(bytes + static_cast<size_t>(i) * kSizeHostPathRecord, out[static_cast<size_t>(i)]);
  }
  HostUnlockHandle(hostPath);
  return ok;
}

int32_t KnotCount(const SavedPathElement& e) {
  // v[0] covers bytes 2-5, so its upper half is the count: 0x00040000 gives 4.
  return static_cast<int16_t>(static_cast<uint32_t>(e.v[0]) >> 16);  // bytes 2-3, big-endian
}

struct Knot {
  Fixed preX, preY, x, y, leaveX, leaveY;
};

// Each pair is stored vertical first, hence the swapped indexes. The anchor is the middle pair,
// between the incoming and outgoing control points. A knot of the other open or closed kind is
// refused.
bool ReadKnot(const SavedPathElement& e, bool closed, Knot& k) {
  const bool rightKind = closed ? (e.selector == kClosedLinked || e.selector == kClosedUnlinked)
                                : (e.selector == kOpenLinked || e.selector == kOpenUnlinked);
  return rightKind && ConvertSavedPoint(e.v[3], e.v[2], k.x, k.y) && ConvertSavedPoint(e.v[1], e.v[0], k.preX, k.preY) &&
         ConvertSavedPoint(e.v[5], e.v[4], k.leaveX, k.leaveY);
}

// 16.16 points to document pixels at a resolution of dpi16 (16.16; 0 is 72).
float PointsToPixels(Fixed v, Fixed dpi16) {
  // At 144 dpi, 36 points become 72 pixels.
  const double dpi = dpi16 > 0 ? dpi16 / 65536.0 : 72.0;
  return static_cast<float>(v / 65536.0 * dpi / 72.0);
}

// An 8.24 fraction of a 16.16 size, in 16.16.
double FixProduct(int32_t fraction, Fixed size) { return fraction / 65536.0 * ((size >> 8) / 65536.0) * 65536.0; }

void NormaliseDirection(float& dx, float& dy) {
  // Divides by the sum of the absolute parts, not the Euclidean length: (3, 4) becomes about
  // (0.43, 0.57). A zero direction stays zero.
  const float n = std::fabs(dx) + std::fabs(dy);
  if (n != 0) {
    dx /= n;
    dy /= n;
  }
}

}  // namespace

void ReleaseAllSegments() {
  for (PathSegment* s = _headSegment; s;) {
    PathSegment* next = s->next;
    delete s;
    s = next;
  }
  _headSegment = _lastSegment = nullptr;
}

// False means the host could not be asked or refused; a count outside the int32_t range is
// reported as 0 with true.
bool GetPathCount(int32_t& count) {
  count = 0;
  GetPropertyProc get = PropertyProc();
  intptr_t n = 0;
  if (!get || get(kSignature, PLUGIN_FOURCC('n', 'u', 'p', 'a'), 0, &n, nullptr) != noErr) return false;
  count = n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
  return true;
}

// Reports through the segment list and the host's result cell. An error already in that cell stops
// the import, with the old list gone.
void IsPathExist() {
  ReleaseAllSegments();
  if (ResultCellHoldsError()) return;
  GetPropertyProc get = PropertyProc();
  if (!get) return;

  intptr_t paths = 0;
  OSErr err = get(kSignature, PLUGIN_FOURCC('n', 'u', 'p', 'a'), 0, &paths, nullptr);
  StoreResult(err);
  if (err != noErr || !CalculateBoundingBox() || paths <= 0) return;

  int32_t index = 0;
  if (!PIGetWorkPathIndex(&index)) index = 0;  // paths but no work path: the first one

  Handle hostPath = nullptr;
  err = get(kSignature, PLUGIN_FOURCC('p', 'a', 't', 'h'), index, nullptr, &hostPath);
  StoreResult(err);
  if (err != noErr || !hostPath) return;

  std::vector<SavedPathElement> elements;
  if (!FixupPath(hostPath, elements)) return;
  const int32_t count = static_cast<int32_t>(elements.size());
  // ParseSubPath moves i to the last record it used, even when it returns false, so ++i goes on
  // with the next one.
  for (int32_t i = 0; i < count; ++i) ParseSubPath(elements.data(), count, i);
}

int16_t SwapWord(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

int32_t SwapLong(const uint8_t* p) {
  // Widened to unsigned before shifting, so a top byte of 128 or more does not overflow a signed
  // int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

void FixupOne(const uint8_t* record, SavedPathElement& out) {
  out.selector = SwapWord(record);
  out.pad = 0;
  for (int k = 0; k < 6; ++k) out.v[k] = SwapLong(record + 2 + 4 * k);
}

void AdvanceOneElement(int32_t count, int32_t& index) {
  if (index < count) ++index;
}

void SkipUnidentifiedElements(const SavedPathElement* elements, int32_t count, int32_t& index) {
  while (index < count && elements[index].selector >= kFirstOtherRecord) ++index;
}

// Steps first and looks afterwards, so index must still be on the record already handled.
const SavedPathElement* GetNextElement(const SavedPathElement* elements, int32_t count, int32_t& index) {
  AdvanceOneElement(count, index);
  SkipUnidentifiedElements(elements, count, index);
  return index < count ? &elements[index] : nullptr;
}

double DoFloor(double v) { return std::floor(v); }

bool CheckRange(int32_t fraction, Fixed size) {
  // Taken in 64 bits, as INT32_MIN has no positive int32_t counterpart. A fraction of 2.0 of 20000
  // points gives 40000 and is refused here; 1.9 passes this test and fails the next.
  const int64_t a = std::llabs(static_cast<int64_t>(fraction));
  if ((a >> 24) * (size >> 16) > 32767) return false;
  // The test above lets a fraction up to 2 of a large document through; its
  // product would not fit a 16.16 value.
  return std::fabs(FixProduct(fraction, size)) < 2147483647.0;
}

// Half (0x800000) of 612 points: 128 * 2.390625 is 306, scaled back to 16.16. Clamped because
// converting an out-of-range double to an integer is undefined.
Fixed DoFixMul(int32_t fraction, Fixed size) {
  const double v = FixProduct(fraction, size);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<Fixed>(v);
}

// 1000 pixels at 144 dpi give 500 points, rounded to the nearest 1/65536. More than 32767 points
// would not fit 16.16 and is refused.
bool ConvertToPoints(int32_t pixels, Fixed resolution, Fixed& out) {
  const double dpi = resolution > 0 ? resolution / 65536.0 : 72.0;
  const double d = pixels * 72.0 / dpi;
  if (!(d >= 0) || d > 32767) return false;
  out = static_cast<Fixed>(DoFloor(72.0 / dpi * pixels * 65536.0 + 0.5));
  return true;
}

bool CalculateBoundingBox() {
  if (!gFilterRecord) return false;
  const VPoint size = GetImageSize();
  Fixed w = 0, h = 0;
  if (!ConvertToPoints(size.v, gFilterRecord->imageVRes, h) || !ConvertToPoints(size.h, gFilterRecord->imageHRes, w))
    return false;
  // Stored after both conversions succeed, so a failure leaves the old pair intact.
  gDocHeight = h;
  gDocWidth = w;
  return true;
}

bool ConvertSavedPoint(int32_t x, int32_t y, Fixed& outX, Fixed& outY) {
  if (!CheckRange(x, gDocWidth) || !CheckRange(y, gDocHeight)) return false;
  outX = DoFixMul(x, gDocWidth);
  outY = DoFixMul(y, gDocHeight);
  return true;
}

// Appends one segment, scaling each axis by its own resolution. False means that memory ran out,
// with the list unchanged.
bool WriteSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
  PathSegment* s = new (std::nothrow) PathSegment;
  if (!s) return false;
  const Fixed hres = gFilterRecord ? gFilterRecord->imageHRes : 0;
  const Fixed vres = gFilterRecord ? gFilterRecord->imageVRes : 0;
  const Fixed xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3};
  for (int i = 0; i < 4; ++i) {
    s->x[i] = PointsToPixels(xs[i], hres);
    s->y[i] = PointsToPixels(ys[i], vres);
  }
  s->length = BezierLength(s->x, s->y);
  s->next = nullptr;
  if (_lastSegment)
    _lastSegment->next = s;
  else
    _headSegment = s;
  _lastSegment = s;
  return true;
}

// On entry index is the record to start from, on return the last one used. A false return keeps
// the segments written so far.
bool ParseSubPath(const SavedPathElement* elements, int32_t count, int32_t& index) {
  int32_t i = index;
  SkipUnidentifiedElements(elements, count, i);
  if (i >= count) {
    // Nothing but skipped records remained; this ends the caller's loop.
    index = count - 1;
    return true;
  }
  index = i;
  const SavedPathElement& head = elements[i];
  if (head.selector != kClosedLength && head.selector != kOpenLength) return false;
  const bool closed = head.selector == kClosedLength;
  const int32_t knots = KnotCount(head);
  if (knots < 1) return false;

  Knot first{}, prev{};
  for (int32_t k = 0; k < knots; ++k) {
    // A knot count larger than the records present, or a record of another
    // kind, ends the subpath; that record is looked at again as a new one.
    const SavedPathElement* next = GetNextElement(elements, count, i);
    Knot cur;
    if (!next || !ReadKnot(*next, closed, cur)) return false;
    // Moved once the knot is accepted, so a refused record is still ahead of index.
    index = i;
    if (k == 0)
      first = cur;
    else if (!WriteSegment(prev.x, prev.y, prev.leaveX, prev.leaveY, cur.preX, cur.preY, cur.x, cur.y))
      return false;
    prev = cur;
  }
  // The closing segment runs from the last knot to the first: three knots give three segments when
  // closed, two when open.
  if (closed) return WriteSegment(prev.x, prev.y, prev.leaveX, prev.leaveY, first.preX, first.preY, first.x, first.y);
  return true;
}

float SafeScaleF() { return std::isfinite(ScaleF) && ScaleF > 0 ? ScaleF : 1.0f; }

// One rib per five whole pixels: 23.7 gives 4, and less than 5 gives none. The negated test also
// catches NaN, and the cap keeps the cast in range.
int32_t CalcN_inSegment(float L) {
  if (!(L > 0)) return 0;
  const int32_t whole = L < 2e9f ? static_cast<int32_t>(L) : 2000000000;
  return whole / 5;
}

// Leaves zero counts and null arrays when there is nothing to convert. The counts set at the end
// are the ribs written, not the number allocated for.
void ConvertPath_2_GV(int32_t& pointCount, int32_t& ribCount, GVPoint*& points, GVRib*& ribs, float offX,
                      float offY) {
  pointCount = ribCount = 0;
  points = nullptr;
  ribs = nullptr;
  int64_t total = 0;
  for (const PathSegment* s = _headSegment; s && total < kMaxPathRibs; s = s->next) total += CalcN_inSegment(s->length);
  if (total > kMaxPathRibs) total = kMaxPathRibs;
  if (total == 0) return;
  const int32_t ribTotal = static_cast<int32_t>(total);
  const int32_t pointTotal = 2 * ribTotal;
  if (!AllocEmitterArrays(static_cast<size_t>(pointTotal), static_cast<size_t>(ribTotal), points, ribs)) return;
  int32_t index = 0;
  for (const PathSegment* s = _headSegment; s && index < ribTotal; s = s->next)
    ConvertSegment_2_GV(pointTotal, ribTotal, index, points, ribs, offX, offY, s->x, s->y, s->length);
  ribCount = index;
  pointCount = 2 * index;
}

void ConvertSegment_2_GV(int32_t pointTotal, int32_t ribLimit, int32_t& ribIndex, GVPoint* points, GVRib* ribs,
                         float offX, float offY, const float X[4], const float Y[4], float L) {
  const int32_t n = CalcN_inSegment(L);
  if (n == 0 || !points || !ribs) return;
  // Steps are equal in the curve parameter, not in distance. For L = 23, du is about 0.217 and the
  // four ribs end at about 0.87.
  const float du = std::fmin(1.0f, 5.0f / L);
  const float scale = SafeScaleF();
  auto map = [&](float& x, float& y) {
    x = x / scale - Starti + offX;
    y = y / scale - Startj + offY;
  };
  float px, py, pdx, pdy;
  BezierPartPosDer(0, X, Y, px, py, pdx, pdy);
  // Directions need no map: both axes are divided by the same positive scale, and an offset does
  // not turn them.
  NormaliseDirection(pdx, pdy);
  map(px, py);
  // Counted steps: a float sum of du may miss the last one and leave a
  // counted rib unwritten.
  for (int32_t j = 1; j <= n && ribIndex < ribLimit && 2 * static_cast<int64_t>(ribIndex) + 1 < pointTotal; ++j) {
    float x, y, dx, dy;
    BezierPartPosDer(static_cast<float>(j) * du, X, Y, x, y, dx, dy);
    NormaliseDirection(dx, dy);
    map(x, y);
    // Rib k owns points 2k and 2k + 1, so ribs that meet hold separate copies of the joint.
    // ribIndex runs on across segments.
    const int32_t k = ribIndex;
    GVRib& r = ribs[k];
    r.p0 = 2 * k;
    r.p1 = 2 * k + 1;
    r.length = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    CalcNormAB(px, py, x, y, r.nx, r.ny);
    r.nz = 0;
    r.flag = 1;
    points[2 * k] = GVPoint{px, py, 0, pdx, pdy, 0, 1};
    points[2 * k + 1] = GVPoint{x, y, 0, dx, dy, 0, 1};
    // The end just computed starts the next rib, so the curve is evaluated once per step.
    px = x, py = y, pdx = dx, pdy = dy;
    ++ribIndex;
  }
}
