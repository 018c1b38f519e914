#include "hostapp/HostSession.h"

#include <algorithm>
#include <cstring>

namespace hostapp {

namespace {
HostSession* gSession = nullptr;
constexpr int32_t kRowSlack = 16;  // strides larger than the minimum catch stride bugs
}  // namespace

struct SessionProcs {
  static OSErr Advance() { return gSession ? gSession->AdvanceState() : static_cast<OSErr>(errPlugInHostInsufficient); }
  static void Progress(int32_t done, int32_t total) {
    if (gSession) gSession->progress_.emplace_back(done, total);
  }
  static Boolean Abort() { return 0; }
  static SPErr Acquire(const char*, int32_t, const void** suite) {
    if (suite) *suite = nullptr;
    return kSPSuiteNotFoundError;
  }
  static SPErr Release(const char*, int32_t) { return kSPNoError; }
  static Boolean IsEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
};

const char* SelectorName(int16_t selector) {
  static const char* const kNames[] = {"About", "Parameters", "Prepare", "Start", "Continue", "Finish"};
  return selector >= 0 && selector <= 5 ? kNames[selector] : "Unknown";
}

Document Document::Filled(int32_t width, int32_t height, int16_t planes, int16_t mode, uint8_t value) {
  Document d;
  d.width = width;
  d.height = height;
  d.planes = planes;
  d.mode = mode;
  d.pixels.assign(d.RowBytes() * static_cast<size_t>(height), value);
  return d;
}

HostSession::HostSession(const PluginModule& module, PluginEntryProc entry)
    : module_(module), entry_(entry ? entry : module.Entry()) {
  basic_.AcquireSuite = SessionProcs::Acquire;
  basic_.ReleaseSuite = SessionProcs::Release;
  basic_.IsEqual = SessionProcs::IsEqual;
  about_.sSPBasic = &basic_;

  record_.serialNumber = 0;
  record_.abortProc = SessionProcs::Abort;
  record_.progressProc = SessionProcs::Progress;
  record_.advanceState = SessionProcs::Advance;
  record_.handleProcs = handles_.Procs();
  record_.sSPBasic = &basic_;
  record_.bigDocumentData = &big_;
  record_.maxSpace = 64 * 1024 * 1024;
  record_.imageHRes = record_.imageVRes = 72 << 16;
  record_.inputRate = record_.maskRate = 0x10000;
  record_.depth = 8;
  SetDocument(Document::Filled(1, 1, 3, plugInModeRGBColor, 0));
}

HostSession::~HostSession() {
  if (gSession == this) gSession = nullptr;
}

void HostSession::SetDocument(Document doc) {
  doc_ = std::move(doc);
  record_.imageMode = doc_.mode;
  record_.planes = doc_.planes;
  record_.imageSize = Point{static_cast<int16_t>(std::min(doc_.height, 32767)), static_cast<int16_t>(std::min(doc_.width, 32767))};
  record_.filterRect = Rect{0, 0, record_.imageSize.v, record_.imageSize.h};
  record_.wholeSize = record_.imageSize;
  big_.imageSize32 = VPoint{doc_.height, doc_.width};
  big_.filterRect32 = VRect{0, 0, doc_.height, doc_.width};
  big_.wholeSize32 = big_.imageSize32;
}

int16_t HostSession::Call(int16_t selector) {
  gSession = this;
  SetCurrentHandleSuite(&handles_);
  int16_t result = noErr;
  void* block = selector == filterSelectorAbout ? static_cast<void*>(&about_) : static_cast<void*>(&record_);
  entry_(selector, block, &dataCell_, &result);
  if (selector == filterSelectorStart) {
    if (result == noErr) CommitOutput();
    ReleaseBuffers();
  }
  return result;
}

int16_t HostSession::Run(bool firstRun) {
  if (firstRun && !record_.parameters) {
    if (int16_t r = Call(filterSelectorParameters)) return r;
  }
  if (int16_t r = Call(filterSelectorPrepare)) return r;
  if (int16_t r = Call(filterSelectorStart)) return r;
  return Call(filterSelectorFinish);
}

// The previous out buffer goes back into the document, then the requested
// rectangles are delivered afresh.
OSErr HostSession::AdvanceState() {
  ++advanceCalls_;
  CommitOutput();
  const bool big = big_.PluginUsing32BitCoordinates != 0;
  auto rectOf = [&](const Rect& r16, const VRect& r32) { return big ? r32 : VRect{r16.top, r16.left, r16.bottom, r16.right}; };
  const VRect in = rectOf(record_.inRect, big_.inRect32);
  const VRect out = rectOf(record_.outRect, big_.outRect32);
  auto valid = [&](const VRect& r) {
    return r.top >= 0 && r.left >= 0 && r.bottom <= doc_.height && r.right <= doc_.width && r.top <= r.bottom &&
           r.left <= r.right;
  };
  if (!valid(in) || !valid(out)) return paramErr;
  auto planesOk = [&](int16_t lo, int16_t hi) { return lo >= 0 && hi < doc_.planes && lo <= hi + 1; };
  if (!planesOk(record_.inLoPlane, record_.inHiPlane) || !planesOk(record_.outLoPlane, record_.outHiPlane)) return paramErr;

  auto deliver = [&](const VRect& r, int16_t lo, int16_t hi, std::vector<uint8_t>& buf, int32_t& rowBytes) -> void* {
    const int32_t w = r.right - r.left, h = r.bottom - r.top, n = hi - lo + 1;
    if (w <= 0 || h <= 0 || n <= 0) {
      buf.clear();
      rowBytes = 0;
      return nullptr;
    }
    rowBytes = w * n + kRowSlack;
    buf.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t p = 0; p < n; ++p)
          buf[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * n + p] =
              doc_.pixels[static_cast<size_t>(r.top + y) * doc_.RowBytes() + static_cast<size_t>(r.left + x) * doc_.planes + lo + p];
    return buf.data();
  };
  record_.inData = deliver(in, record_.inLoPlane, record_.inHiPlane, inBuf_, record_.inRowBytes);
  record_.outData = deliver(out, record_.outLoPlane, record_.outHiPlane, outBuf_, record_.outRowBytes);
  outRect_ = out;
  outLo_ = record_.outLoPlane;
  outHi_ = record_.outHiPlane;
  outRowBytes_ = record_.outRowBytes;
  outPending_ = record_.outData != nullptr;
  return noErr;
}

void HostSession::CommitOutput() {
  if (!outPending_) return;
  const int32_t w = outRect_.right - outRect_.left, h = outRect_.bottom - outRect_.top, n = outHi_ - outLo_ + 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t p = 0; p < n; ++p)
        doc_.pixels[static_cast<size_t>(outRect_.top + y) * doc_.RowBytes() + static_cast<size_t>(outRect_.left + x) * doc_.planes + outLo_ + p] =
            outBuf_[static_cast<size_t>(y) * outRowBytes_ + static_cast<size_t>(x) * n + p];
  outPending_ = false;
}

void HostSession::ReleaseBuffers() {
  inBuf_.clear();
  outBuf_.clear();
  record_.inData = record_.outData = nullptr;
  outPending_ = false;
}

}  // namespace hostapp
