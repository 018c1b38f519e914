/*
 * Maps anonymous memory at a 2 MB boundary by asking for more than needed and unmapping the
 * surplus. Outside Linux the mapping function returns null and the other two do nothing.
 */
#include "platform/mac/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__)
uint8_t* MapHugeAligned(size_t bytes, size_t* length, bool hugePages) {
  constexpr size_t kHuge = size_t(2) << 20;
  // Keeps the rounding and the extra page below from overflowing.
  if (bytes > SIZE_MAX - 2 * kHuge) return nullptr;
  // For 3 MB this gives 4 MB, and 6 MB are mapped. If they start 1 MB past a boundary, 1 MB is cut
  // from each end.
  const size_t len = (bytes + kHuge - 1) & ~(kHuge - 1);
  // The length and one page more, trimmed to the boundary.
  void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(raw);
  auto* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + kHuge - 1) & ~uintptr_t(kHuge - 1));
  if (p > base) munmap(base, static_cast<size_t>(p - base));
  if (base + len + kHuge > p + len) munmap(p + len, static_cast<size_t>(base + len + kHuge - (p + len)));
  madvise(p, len, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);  // a hint only
  *length = len;
  return p;
}

void UnmapHugeAligned(uint8_t* p, size_t length) {
  if (p) munmap(p, length);
}

void ReleaseHugeAlignedRange(uint8_t* p, size_t from, size_t to) {
  constexpr uintptr_t kSmall = 4096;
  // The start rounds up and the end down, so bytes outside the range survive: from 100 to 9000
  // releases only bytes 4096 to 8191.
  const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + from + kSmall - 1) & ~(kSmall - 1);
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + to) & ~(kSmall - 1);
  if (p && b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}
#else
uint8_t* MapHugeAligned(size_t, size_t*, bool) { return nullptr; }
void UnmapHugeAligned(uint8_t*, size_t) {}
void ReleaseHugeAlignedRange(uint8_t*, size_t, size_t) {}
#endif
