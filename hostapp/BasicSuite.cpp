/*
 * Backs a table of plain C callbacks with a host object. The callbacks receive no object pointer,
 * so those that need state look up the current BasicSuite and forward to it, or return an error
 * when there is none. Suites must be offered before they can be acquired; acquisitions are counted
 * per suite, and allocated blocks are held in a set that decides which pointers may be freed or
 * resized.
 */
#include "hostapp/BasicSuite.h"

#include <cstdlib>
#include <cstring>

#include "hostapp/Current.h"

namespace hostapp {

namespace {

using Cur = Current<BasicSuite>;
constexpr size_t kMaxBlock = size_t{1} << 30;
constexpr size_t kMaxRequestsLogged = 10000;

SPErr AcquireProc(const char* name, int32_t version, const void** suite) {
  return Cur::Get() ? Cur::Get()->Acquire(name, version, suite) : static_cast<SPErr>(kSPSuiteNotFoundError);
}
SPErr ReleaseProc(const char* name, int32_t version) {
  return Cur::Get() ? Cur::Get()->Release(name, version) : static_cast<SPErr>(kSPSuiteNotFoundError);
}
Boolean IsEqualProc(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
SPErr AllocateProc(size_t size, void** block) { return Cur::Get() ? Cur::Get()->Allocate(size, block) : static_cast<SPErr>(memFullErr); }
SPErr FreeProc(void* block) { return Cur::Get() ? Cur::Get()->FreeBlock(block) : static_cast<SPErr>(paramErr); }
SPErr ReallocateProc(void* block, size_t size, void** out) {
  return Cur::Get() ? Cur::Get()->Reallocate(block, size, out) : static_cast<SPErr>(memFullErr);
}
SPErr UndefinedProc() { return kSPSuiteNotFoundError; }

}  // namespace

BasicSuite::BasicSuite() {
  procs_.AcquireSuite = AcquireProc;
  procs_.ReleaseSuite = ReleaseProc;
  procs_.IsEqual = IsEqualProc;
  procs_.AllocateBlock = AllocateProc;
  procs_.FreeBlock = FreeProc;
  procs_.ReallocateBlock = ReallocateProc;
  procs_.Undefined = UndefinedProc;
}

BasicSuite::~BasicSuite() {
  // Blocks still held by a caller are released here, so their pointers must not be used after the
  // suite is gone.
  for (void* b : blocks_) std::free(b);
  Cur::Clear(this);
}

void BasicSuite::Offer(const char* name, int32_t version, const void* suite) {
  offered_.push_back(Offered{name, version, suite, 0});
}

// The version must match exactly; a newer one does not stand in for an older. If a pair is offered
// twice, the first entry wins.
BasicSuite::Offered* BasicSuite::Find(const char* name, int32_t version) {
  if (!name) return nullptr;
  for (Offered& o : offered_)
    if (o.version == version && o.name == name) return &o;
  return nullptr;
}

SPErr BasicSuite::Acquire(const char* name, int32_t version, const void** suite) {
  // Logged before any check, so failed requests appear too, until the log is full.
  if (requests_.size() < kMaxRequestsLogged) requests_.push_back(std::string(name ? name : "(null)") + " " + std::to_string(version));
  if (!suite) return paramErr;
  *suite = nullptr;
  Offered* o = Find(name, version);
  if (!o) return kSPSuiteNotFoundError;
  ++o->acquired;
  *suite = o->suite;
  return kSPNoError;
}

SPErr BasicSuite::Release(const char* name, int32_t version) {
  Offered* o = Find(name, version);
  if (!o || o->acquired == 0) return kSPSuiteNotFoundError;
  --o->acquired;
  return kSPNoError;
}

int BasicSuite::Outstanding() const {
  int n = 0;
  for (const Offered& o : offered_) n += o.acquired;
  return n;
}

SPErr BasicSuite::Allocate(size_t size, void** block) {
  if (!block) return paramErr;
  *block = nullptr;
  if (size > kMaxBlock) return memFullErr;
  // A zero size still gets one byte, so success yields a real pointer that can be tracked.
  void* p = std::malloc(size ? size : 1);
  if (!p) return memFullErr;
  std::memset(p, 0xA5, size);
  blocks_.insert(p);
  *block = p;
  return kSPNoError;
}

SPErr BasicSuite::FreeBlock(void* block) {
  // Erasing first rejects null, foreign and already freed pointers before they reach free.
  if (!blocks_.erase(block)) return paramErr;
  std::free(block);
  return kSPNoError;
}

SPErr BasicSuite::Reallocate(void* block, size_t size, void** out) {
  if (!out) return paramErr;
  *out = nullptr;
  if (!block) return Allocate(size, out);
  if (!blocks_.count(block) || size > kMaxBlock) return block ? paramErr : memFullErr;
  void* p = std::realloc(block, size ? size : 1);
  // On failure realloc leaves the old block intact, so it stays tracked and the caller still owns
  // it. Bytes added by growth are not filled, unlike those from Allocate.
  if (!p) return memFullErr;
  blocks_.erase(block);
  blocks_.insert(p);
  *out = p;
  return kSPNoError;
}

}  // namespace hostapp
