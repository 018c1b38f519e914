#include "host/ImageGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "host/DialogGlue.h"
#include "host/Globals.h"
#include "platform/mac/HugePages.h"

int32_t _width = 0, _height = 0;
int32_t _rowbytes = 0;
int32_t _widthIn = 0, _heightIn = 0;
int32_t _planes = 4;
uint8_t _depth = 8;
uint8_t _Deep = 0;
uint8_t _SOURCECMYKMODE = 0;
uint8_t* _byte = nullptr;
uint8_t* _byte1 = nullptr;
uint8_t _haveMask = 0;
uint8_t* _bytemsk = nullptr;
int32_t _rowbytesmsk = 0;
int32_t Starti = 0, Startj = 0;
float ScaleF = 1.0f;

namespace {
uint8_t* gPatternImage = nullptr;  // the only owner of the pattern image
}  // namespace

uint8_t* AllocWorkingBuffer(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1)); }

namespace {
// The buffers mapped on huge-page boundaries, with their lengths: the rest
// came from malloc or calloc.
std::mutex gMappedLock;
std::vector<std::pair<uint8_t*, size_t>> gMapped;

}  // namespace

uint8_t* AllocZeroedWorkingBuffer(size_t bytes, bool hugePages) {
  if (bytes >= (size_t(8) << 20)) {
    size_t length = 0;
    if (uint8_t* p = MapHugeAligned(bytes, &length, hugePages)) {
      try {
        std::lock_guard<std::mutex> lock(gMappedLock);
        gMapped.emplace_back(p, length);
        return p;
      } catch (...) {  // no room to note it: the plain way
        UnmapHugeAligned(p, length);
      }
    }
  }
  return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

void FreeWorkingBuffer(uint8_t*& p) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> lock(gMappedLock);
    const auto it = std::find_if(gMapped.begin(), gMapped.end(), [p](const auto& m) { return m.first == p; });
    if (it != gMapped.end()) {
      UnmapHugeAligned(it->first, it->second);
      gMapped.erase(it);
      p = nullptr;
      return;
    }
  }
  std::free(p);
  p = nullptr;
}

namespace {
constexpr size_t kReleasePage = size_t(2) << 20;  // MapHugeAligned's boundary
// Rows done go back at once, not once their whole huge page is done (rows
// finish out of order, and a late one held its page), all but one small
// page: while rows over the huge page are still to come, that page keeps
// the huge page's table of small pages, so that their first touch backs a
// small page rather than a whole new huge one.
constexpr size_t kKeptPage = 4096;
// Only parts this large go back before their huge page is done: each call
// to the system costs every thread of the process a flush of its address
// cache, and a row at a time would make thousands.
constexpr size_t kSmallestPart = size_t(64) << 10;
}  // namespace

WorkingRowsRelease::WorkingRowsRelease(ptrdiff_t rows, size_t rowBytes)
    : used_(rows > 0 ? static_cast<size_t>(rows) * rowBytes : 0), rowBytes_(rowBytes) {
  uint8_t* const buffers[2] = {_byte, _byte1};
  std::lock_guard<std::mutex> lock(gMappedLock);
  for (int i = 0; i < 2; ++i) {
    const auto it = std::find_if(gMapped.begin(), gMapped.end(), [&](const auto& m) { return m.first == buffers[i]; });
    if (it == gMapped.end() || !buffers[i] || used_ > it->second) continue;
    const size_t pages = (used_ + kReleasePage - 1) / kReleasePage;
    blocks_[i].done.reset(new (std::nothrow) std::atomic<size_t>[pages]);
    if (!blocks_[i].done) continue;  // no room to count: kept whole
    for (size_t k = 0; k < pages; ++k) blocks_[i].done[k].store(0, std::memory_order_relaxed);
    blocks_[i].p = buffers[i];
  }
}

void WorkingRowsRelease::Done(ptrdiff_t first, ptrdiff_t end, Which which) {
  if (end <= first || first < 0) return;
  const size_t from = std::min(used_, static_cast<size_t>(first) * rowBytes_);
  const size_t to = std::min(used_, static_cast<size_t>(end) * rowBytes_);
  for (int i = 0; i < 2; ++i) {
    Block& b = blocks_[i];
    if (!b.p || (which == kResult && i != 0) || (which == kSource && i != 1)) continue;
    for (size_t page = from / kReleasePage; from < to && page <= (to - 1) / kReleasePage; ++page) {
      const size_t a = page * kReleasePage, z = std::min(used_, a + kReleasePage);
      const size_t lo = std::max(a, from), hi = std::min(z, to);
      if (b.done[page].fetch_add(hi - lo) + (hi - lo) == z - a) ReleaseHugeAlignedRange(b.p, a, a + kReleasePage);
      else if (hi - lo >= kSmallestPart) ReleaseHugeAlignedRange(b.p, lo, hi - kKeptPage);
    }
  }
}

namespace {
const FinishedRows* gFinishedRows = nullptr;
}  // namespace

void SetFinishedRows(const FinishedRows* sink) { gFinishedRows = sink; }

const FinishedRows* FinishedRowsSink() { return gFinishedRows; }

void SetPatternImage(uint8_t* owned) {
  if (owned != gPatternImage) std::free(gPatternImage);
  gPatternImage = owned;
  if (gParams) gParams->PatternImage = owned;
}

uint8_t* PatternImageOwned() { return gPatternImage; }

void EngineDelete() {
  FreeWorkingBuffer(_byte);
  FreeWorkingBuffer(_byte1);
  // A pointer found in the host's block is only a mirror: free what we own.
  std::free(gPatternImage);
  gPatternImage = nullptr;
  if (gParams) gParams->PatternImage = nullptr;
}

static int32_t ProgressInt(float v) {
  if (!std::isfinite(v)) return 0;
  if (v > 2147483520.0f) return 2147483647;
  if (v < -2147483520.0f) return -2147483647;
  return static_cast<int32_t>(v);
}

void SETPROGRESSOR(float done, float total) {
  if (DialogActive == 1) {
    // The dialog's progress bar, when a dialog layer is composed.
    if (const auto show = CurrentDialogGlue().setProgress) show(done, total);
    return;
  }
  if (gFilterRecord && gFilterRecord->progressProc) gFilterRecord->progressProc(ProgressInt(done), ProgressInt(total));
}

void ShowProgressEng(float done, float total) { SETPROGRESSOR(done, total); }
