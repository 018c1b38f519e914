#include "hostapp/BufferSuite.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "hostapp/Current.h"
#include "hostapp/HandleSuite.h"
#include "platform/mac/HugePages.h"

struct HostBufferRec {};

namespace hostapp {

struct BufferSuite::Rec : HostBufferRec {
  Rec() = default;
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
  ~Rec() {
    if (mapped) UnmapHugeAligned(bytes, mapped);
    else delete[] bytes;
  }
  uint8_t* bytes = nullptr;
  size_t mapped = 0;  // the length of a block on huge pages, else 0 (from new[])
  size_t size = 0;
  int locks = 0;
};

namespace {
// Without the checks, a buffer this large comes on whole huge pages: its
// first touch (the filter's pixmaps are zeroed as they are made) then costs
// a fault every 2 MB instead of every 4 KB. With them, plain new[] keeps the
// memory checker's guard zones around each buffer.
constexpr size_t kHugeBufferBytes = size_t(8) << 20;
}  // namespace

namespace {

using Cur = Current<BufferSuite>;

OSErr AllocateProc(int32_t size, BufferID* id) {
  return Cur::Get() ? Cur::Get()->Allocate(size, id) : static_cast<OSErr>(memFullErr);
}
Ptr LockProc(BufferID id, Boolean) { return Cur::Get() ? Cur::Get()->Lock(id) : nullptr; }
void UnlockProc(BufferID id) {
  if (Cur::Get()) Cur::Get()->Unlock(id);
}
void FreeProc(BufferID id) {
  if (Cur::Get()) Cur::Get()->Free(id);
}
int32_t SpaceProc() { return Cur::Get() ? Cur::Get()->Space() : 0; }

}  // namespace

BufferSuite::BufferSuite(int64_t space) : space_(space) {
  procs_.bufferProcsVersion = 2;
  procs_.numBufferProcs = 5;
  procs_.allocateProc = AllocateProc;
  procs_.lockProc = LockProc;
  procs_.unlockProc = UnlockProc;
  procs_.freeProc = FreeProc;
  procs_.spaceProc = SpaceProc;
}

BufferSuite::~BufferSuite() { Cur::Clear(this); }

BufferSuite::Rec* BufferSuite::Find(BufferID id) const {
  for (const auto& r : live_)
    if (static_cast<HostBufferRec*>(r.get()) == id) return r.get();
  return nullptr;
}

OSErr BufferSuite::Allocate(int32_t size, BufferID* id) {
  if (!id) return paramErr;
  *id = nullptr;
  if (size < 0) return paramErr;
  if (failNext_ > 0) {
    --failNext_;
    return memFullErr;
  }
  if (size > space_ - used_) return memFullErr;
  auto r = std::make_unique<Rec>();
  if (!poison_ && static_cast<size_t>(size) >= kHugeBufferBytes) r->bytes = MapHugeAligned(static_cast<size_t>(size), &r->mapped);
  if (!r->bytes) r->bytes = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
  if (!r->bytes) return memFullErr;
  r->size = static_cast<size_t>(size);
  if (poison_) std::memset(r->bytes, kPoison, r->size);
  used_ += size;
  *id = r.get();
  live_.push_back(std::move(r));
  ++created_;
  return noErr;
}

Ptr BufferSuite::Lock(BufferID id) {
  Rec* r = Find(id);
  if (!r) return nullptr;
  ++r->locks;
  return reinterpret_cast<Ptr>(r->bytes);
}

void BufferSuite::Unlock(BufferID id) {
  Rec* r = Find(id);
  if (r && r->locks > 0) --r->locks;
}

void BufferSuite::Free(BufferID id) {
  auto it = std::find_if(live_.begin(), live_.end(),
                         [&](const std::unique_ptr<Rec>& r) { return static_cast<HostBufferRec*>(r.get()) == id; });
  if (it == live_.end()) return;  // a stale or foreign ID is ignored
  used_ -= static_cast<int64_t>((*it)->size);
  live_.erase(it);
}

int32_t BufferSuite::Space() const {
  return static_cast<int32_t>(std::min<int64_t>(space_ - used_, std::numeric_limits<int32_t>::max()));
}

}  // namespace hostapp
