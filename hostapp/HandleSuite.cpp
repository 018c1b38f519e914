/*
 * Backs the plug-in's handles with heap records and routes the procs, which get no context
 * argument, to the suite that is current. A record stays in live_ from New until Dispose or the
 * destructor, and Find compares addresses there without reading through the handle. Lock counts
 * hold a block in place while its pointer is out.
 */
#include "hostapp/HandleSuite.h"

#include <algorithm>
#include <cstring>

#include "hostapp/Current.h"

struct HostHandleRec {};

namespace hostapp {

struct HandleSuite::Rec : HostHandleRec {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

namespace {

constexpr int32_t kMaxHandleSize = 1 << 30;

HandleSuite* Cur() { return Current<HandleSuite>::Get(); }

Handle NewProc(int32_t size) { return Cur() ? Cur()->New(size) : nullptr; }
void DisposeProc(Handle h) {
  if (Cur()) Cur()->Dispose(h);
}
int32_t GetSizeProc(Handle h) { return Cur() ? Cur()->Size(h) : 0; }
OSErr SetSizeProc(Handle h, int32_t size) { return Cur() ? Cur()->SetSize(h, size) : static_cast<OSErr>(nilHandleErr); }
Ptr LockProc(Handle h, Boolean) { return Cur() ? Cur()->Lock(h) : nullptr; }
void UnlockProc(Handle h) {
  if (Cur()) Cur()->Unlock(h);
}
void RecoverSpaceProc(int32_t) {}

}  // namespace


HandleSuite::HandleSuite() {
  procs_.handleProcsVersion = 1;
  procs_.numHandleProcs = 8;
  procs_.newProc = NewProc;
  procs_.disposeProc = DisposeProc;
  procs_.getSizeProc = GetSizeProc;
  procs_.setSizeProc = SetSizeProc;
  procs_.lockProc = LockProc;
  procs_.unlockProc = UnlockProc;
  procs_.recoverSpaceProc = RecoverSpaceProc;
  procs_.disposeRegularHandleProc = DisposeProc;
}

HandleSuite::~HandleSuite() {
  for (Rec* r : live_) delete r;
  Current<HandleSuite>::Clear(this);
}

HandleSuite::Rec* HandleSuite::Find(Handle h) const {
  if (!h) return nullptr;
  auto it = std::find(live_.begin(), live_.end(), static_cast<const HostHandleRec*>(h));
  return it == live_.end() ? nullptr : *it;
}

Handle HandleSuite::New(int32_t size) {
  if (size < 0 || size > kMaxHandleSize) return nullptr;
  // Only sizes in range use up a planned failure; NewWithBytes counts too, as it allocates through
  // New.
  if (failNext_ > 0) {
    --failNext_;
    return nullptr;
  }
  Rec* r = new Rec;
  r->bytes.assign(static_cast<size_t>(size), kPoison);
  live_.push_back(r);
  ++created_;
  return static_cast<Handle>(static_cast<HostHandleRec*>(r));
}

void HandleSuite::Dispose(Handle h) {
  Rec* r = Find(h);
  if (!r) return;  // a stale or foreign handle is ignored, never freed
  live_.erase(std::find(live_.begin(), live_.end(), r));
  delete r;
}

OSErr HandleSuite::SetSize(Handle h, int32_t size) {
  Rec* r = Find(h);
  if (!r) return nilHandleErr;
  if (size < 0 || size > kMaxHandleSize || r->locks > 0) return memFullErr;  // a locked block cannot move
  // Growing from 4 to 6 bytes keeps the first four and poisons the last two. The block may move,
  // so earlier pointers from Data no longer hold.
  r->bytes.resize(static_cast<size_t>(size), kPoison);
  return noErr;
}

Ptr HandleSuite::Lock(Handle h) {
  Rec* r = Find(h);
  if (!r) return nullptr;
  ++r->locks;
  // An empty vector's data() may be null, which would look like a dead handle; empty blocks share
  // this byte instead.
  static uint8_t empty;
  return reinterpret_cast<Ptr>(r->bytes.empty() ? &empty : r->bytes.data());
}

void HandleSuite::Unlock(Handle h) {
  Rec* r = Find(h);
  // An extra unlock must not take the count below zero, or the next Lock would leave it at 0 and
  // SetSize could move a locked block.
  if (r && r->locks > 0) --r->locks;
}

Handle HandleSuite::NewWithBytes(const void* bytes, size_t size) {
  // Tested before the cast, which could turn 2^32 + 4 into an acceptable 4.
  if (size > static_cast<size_t>(kMaxHandleSize)) return nullptr;
  Handle h = New(static_cast<int32_t>(size));
  if (h && size) std::memcpy(Find(h)->bytes.data(), bytes, size);
  return h;
}

std::string HandleSuite::Bytes(Handle h) const {
  Rec* r = Find(h);
  return r ? std::string(r->bytes.begin(), r->bytes.end()) : std::string();
}

bool HandleSuite::IsLive(Handle h) const { return Find(h) != nullptr; }

int32_t HandleSuite::Size(Handle h) const {
  Rec* r = Find(h);
  return r ? static_cast<int32_t>(r->bytes.size()) : 0;
}

uint8_t* HandleSuite::Data(Handle h) const {
  Rec* r = Find(h);
  // Null for an empty block as well, unlike Lock, and no lock is counted.
  return r && !r->bytes.empty() ? r->bytes.data() : nullptr;
}

int HandleSuite::LockCount(Handle h) const {
  Rec* r = Find(h);
  return r ? r->locks : 0;
}

}  // namespace hostapp
