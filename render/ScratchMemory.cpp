#include "render/ScratchMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Below this the C library's allocator serves better.
constexpr size_t kMappedFrom = size_t(4) << 20;
}  // namespace

void* AllocScratch(size_t bytes, bool zeroed, bool hugePages) {
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (hugePages) madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: without huge pages the block still works
    return p;  // anonymous pages start zeroed
  }
#endif
  return zeroed ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
}

void FreeScratch(void* block, size_t bytes) {
  if (!block) return;
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    munmap(block, bytes);
    return;
  }
#endif
  std::free(block);
}

void ReleaseScratchRange(void* block, size_t bytes, size_t from, size_t to) {
#if defined(__linux__)
  if (!block || bytes < kMappedFrom) return;
  constexpr size_t kPage = 4096;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  const uintptr_t a = (base + from + kPage - 1) & ~uintptr_t(kPage - 1), b = (base + std::min(to, bytes)) & ~uintptr_t(kPage - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
#else
  (void)block, (void)bytes, (void)from, (void)to;
#endif
}

void PopulateScratchRange(void* block, size_t bytes, size_t from, size_t to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (!block || bytes < kMappedFrom) return;
  constexpr size_t kPage = 4096;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  const uintptr_t a = (base + std::min(from, bytes)) & ~uintptr_t(kPage - 1), b = base + std::min(to, bytes);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);  // kernels before 5.14 refuse it
#else
  (void)block, (void)bytes, (void)from, (void)to;
#endif
}
