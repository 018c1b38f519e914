/*
 * Serves saved-path records to plug-in code through handle and property callbacks, and counts the
 * handles and locks in use. The callbacks are plain functions without an instance argument, so
 * they reach the FakePathHost through gHost, which the constructor sets and the destructor clears;
 * one instance can therefore be in use at a time. A path request copies the stored bytes into a
 * new handle that the caller must dispose. PathRecords builds those bytes, most significant byte
 * first.
 */
#include "FakePathHost.h"

#include <cmath>
#include <cstring>

#include "host/Globals.h"

struct HostHandleRec {
  std::vector<char> bytes;
  int locks = 0;
};

namespace {

FakePathHost* gHost = nullptr;

// Size 0 gives a live handle without bytes; a negative size gives null and counts nothing. New
// bytes are zero.
Handle NewH(int32_t size) {
  if (size < 0) return nullptr;
  ++gHost->liveHandles;
  Handle h = new HostHandleRec;
  h->bytes.resize(static_cast<size_t>(size));
  return h;
}

void DisposeH(Handle h) {
  if (!h) return;
  --gHost->liveHandles;
  // Locks still held go with the handle, so the total stays the sum over the handles alive.
  gHost->lockedHandles -= h->locks;
  delete h;
}

int32_t SizeH(Handle h) { return h ? static_cast<int32_t>(h->bytes.size()) : 0; }

OSErr SetSizeH(Handle h, int32_t size) {
  if (!h || size < 0) return paramErr;
  // Growing can move the bytes, so a pointer from an earlier LockH must not be used afterwards.
  h->bytes.resize(static_cast<size_t>(size));
  return noErr;
}

Ptr LockH(Handle h, Boolean) {
  if (!h) return nullptr;
  ++h->locks;
  ++gHost->lockedHandles;
  return h->bytes.data();
}

void UnlockH(Handle h) {
  // A surplus unlock is ignored, which keeps both counters from going negative.
  if (!h || h->locks == 0) return;
  --h->locks;
  --gHost->lockedHandles;
}

OSErr GetProperty(OSType signature, OSType key, int32_t index, intptr_t* simple, Handle* complex) {
  if (signature != PLUGIN_FOURCC('8', 'B', 'I', 'M')) return errPlugInHostInsufficient;
  if (key == PLUGIN_FOURCC('n', 'u', 'p', 'a')) {
    if (gHost->pathCountError != noErr) return gHost->pathCountError;
    *simple = gHost->pathCount;
    return noErr;
  }
  if (key == PLUGIN_FOURCC('w', 'k', 'p', 'a')) {
    if (!gHost->hasWorkPathIndex) return errPlugInHostInsufficient;
    *simple = gHost->workPathIndex;
    return noErr;
  }
  if (key == PLUGIN_FOURCC('p', 'a', 't', 'h')) {
    // Noted before the error checks, so a test can see which index was asked for even when the
    // call fails.
    gHost->lastPathIndexAsked = index;
    if (gHost->pathError != noErr) return gHost->pathError;
    auto it = gHost->paths.find(index);
    if (it == gHost->paths.end()) return paramErr;
    Handle h = NewH(static_cast<int32_t>(it->second.size()));
    if (!it->second.empty()) std::memcpy(h->bytes.data(), it->second.data(), it->second.size());
    *complex = h;
    return noErr;
  }
  return errPlugInHostInsufficient;
}

}  // namespace

FakePathHost::FakePathHost(int16_t width, int16_t height, double hDpi, double vDpi) {
  handleProcs.numHandleProcs = 6;
  handleProcs.newProc = NewH;
  handleProcs.disposeProc = DisposeH;
  handleProcs.getSizeProc = SizeH;
  handleProcs.setSizeProc = SetSizeH;
  handleProcs.lockProc = LockH;
  handleProcs.unlockProc = UnlockH;
  propertyProcs.numPropertyProcs = 2;
  propertyProcs.getPropertyProc = GetProperty;
  record.handleProcs = &handleProcs;
  record.propertyProcs = &propertyProcs;
  record.imageSize = Point{height, width};
  // Resolutions are 16.16 fixed point: 72 dpi becomes 72 * 65536 = 4718592.
  record.imageHRes = static_cast<Fixed>(std::lround(hDpi * 65536));
  record.imageVRes = static_cast<Fixed>(std::lround(vDpi * 65536));
  gHost = this;
  gFilterRecord = &record;
  gResult = &result;
}

FakePathHost::~FakePathHost() {
  gFilterRecord = nullptr;
  gResult = nullptr;
  gHost = nullptr;
}

void FakePathHost::SetWorkPath(const std::vector<uint8_t>& records) {
  pathCount = 1;
  workPathIndex = 0;
  paths[0] = records;
}

void PathRecords::Put16(int16_t v) {
  bytes_.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
}

void PathRecords::Put32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int s = 24; s >= 0; s -= 8) bytes_.push_back(static_cast<uint8_t>(u >> s));
}

int32_t PathRecords::Fraction(double pixels, double size) const {
  // 8.24 fixed point: pixel 50 of 100 gives 0.5 * 16777216 = 8388608.
  return static_cast<int32_t>(std::lround(pixels / size * 16777216.0));
}

PathRecords& PathRecords::Length(bool closed, int16_t knots) {
  Put16(closed ? 0 : 3);
  Put16(knots);
  // Pads the record to its 26 bytes: 2 for the selector, 2 for the knot count and 22 zeros.
  for (int i = 0; i < 22; ++i) bytes_.push_back(0);
  return *this;
}

PathRecords& PathRecords::Corner(bool closed, double x, double y) {
  return Knot(closed ? 1 : 4, x, y, x, y, x, y);
}

PathRecords& PathRecords::Knot(int16_t selector, double preX, double preY, double x, double y, double leaveX,
                               double leaveY) {
  Put16(selector);
  // Each point is stored y before x, y as a fraction of the height and x of the width.
  Put32(Fraction(preY, h_));
  Put32(Fraction(preX, w_));
  Put32(Fraction(y, h_));
  Put32(Fraction(x, w_));
  Put32(Fraction(leaveY, h_));
  Put32(Fraction(leaveX, w_));
  return *this;
}

PathRecords& PathRecords::Raw(int16_t selector, const int32_t v[6]) {
  Put16(selector);
  for (int i = 0; i < 6; ++i) Put32(v[i]);
  return *this;
}
