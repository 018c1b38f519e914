// Growing a private anonymous mapping without copying it.
#ifndef TESSERLACE_HOSTAPP_MOVEMAPPING_H
#define TESSERLACE_HOSTAPP_MOVEMAPPING_H

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hostapp {

#if defined(__SANITIZE_THREAD__)
#define TESSERLACE_COPY_MAPPINGS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSERLACE_COPY_MAPPINGS 1
#endif
#endif

// mremap(p, bytes, newBytes, MREMAP_MAYMOVE): the pages move, they are not
// copied. ThreadSanitizer does not follow mremap: pages moved would keep the
// accesses of what lay at their new address before, reported as races of
// threads long done, so under it they are copied to a fresh mapping.
inline void* MoveMapping(void* p, size_t bytes, size_t newBytes) {
#if defined(TESSERLACE_COPY_MAPPINGS)
  void* q = mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (q == MAP_FAILED) return q;
  std::memcpy(q, p, std::min(bytes, newBytes));
  munmap(p, bytes);
  return q;
#else
  return mremap(p, bytes, newBytes, MREMAP_MAYMOVE);
#endif
}

}  // namespace hostapp

#endif
