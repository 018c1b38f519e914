#include "render/ScratchMemory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Below this the C library's allocator serves better.
constexpr size_t kMappedFrom = size_t(4) << 20;
}  // namespace

void* AllocScratch(size_t bytes, bool zeroed) {
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: without huge pages the block still works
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
