#include "render/ScratchMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {
// Below this the C library's allocator serves better.
constexpr size_t kMappedFrom = size_t(4) << 20;
constexpr size_t kSmallPage = 4096;

#if defined(__linux__)
// madvise over n ranges of this process in one call; false where the system
// cannot (kernels before 6.13 take no such advice for the caller itself),
// and then the caller gives the advice range by range (doing it twice is
// harmless). A fresh pidfd a call: one kept would name the parent after a
// fork.
bool AdviseTogether(iovec* ranges, int n, int advice) {
#if defined(SYS_process_madvise) && defined(SYS_pidfd_open)
  const int self = int(syscall(SYS_pidfd_open, getpid(), 0));
  if (self < 0) return false;
  const long done = syscall(SYS_process_madvise, self, ranges, size_t(n), advice, 0u);
  close(self);
  size_t all = 0;
  for (int k = 0; k < n; ++k) all += ranges[k].iov_len;
  return done >= 0 && size_t(done) == all;
#else
  (void)ranges, (void)n, (void)advice;
  return false;
#endif
}
#endif
}  // namespace

void* AllocScratch(size_t bytes, bool zeroed, bool hugePages) {
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    if (hugePages) {
      // Mapped a huge page longer and trimmed to start on a huge page, so
      // that every whole huge page of the block can be one (and a range
      // given back at huge-page bounds frees whole ones).
      const size_t length = bytes + kHugePageBytes;
      void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      const uintptr_t from = reinterpret_cast<uintptr_t>(p), to = from + length;
      const uintptr_t start = (from + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
      const uintptr_t end = (start + bytes + kSmallPage - 1) & ~uintptr_t(kSmallPage - 1);
      if (start > from) munmap(p, start - from);
      if (to > end) munmap(reinterpret_cast<void*>(end), to - end);
      madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);  // only a hint: the block works without
      return reinterpret_cast<void*>(start);  // anonymous pages start zeroed
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;  // anonymous pages start zeroed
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
  const ScratchRange range{block, bytes, from, to};
  ReleaseScratchRanges(&range, 1);
}

void ReleaseScratchRanges(const ScratchRange* ranges, int count) {
#if defined(__linux__)
  constexpr int kTogether = 8;
  iovec pages[kTogether];
  for (int i = 0; i < count;) {
    int n = 0;
    for (; i < count && n < kTogether; ++i) {
      const ScratchRange& r = ranges[i];
      if (!r.block || r.bytes < kMappedFrom) continue;
      const uintptr_t base = reinterpret_cast<uintptr_t>(r.block);
      const uintptr_t a = (base + r.from + kSmallPage - 1) & ~uintptr_t(kSmallPage - 1);
      const uintptr_t b = (base + std::min(r.to, r.bytes)) & ~uintptr_t(kSmallPage - 1);
      if (b > a) pages[n++] = {reinterpret_cast<void*>(a), b - a};
    }
    if (n > 1 && AdviseTogether(pages, n, MADV_DONTNEED)) continue;
    for (int k = 0; k < n; ++k) madvise(pages[k].iov_base, pages[k].iov_len, MADV_DONTNEED);
  }
#else
  (void)ranges, (void)count;
#endif
}

bool PopulateScratchRange(void* block, size_t bytes, size_t from, size_t to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (!block || bytes < kMappedFrom) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  const uintptr_t a = (base + std::min(from, bytes)) & ~uintptr_t(kSmallPage - 1), b = base + std::min(to, bytes);
  return b > a && madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE) == 0;  // kernels before 5.14 refuse it
#else
  (void)block, (void)bytes, (void)from, (void)to;
  return false;
#endif
}
