// Large scratch blocks of one render. On Linux, blocks of several megabytes
// come straight from the system as zeroed pages with a hint to back them by
// huge pages: a 12-megapixel render touches four such blocks, and first
// touches of small pages cost more than the drawing of many patterns.
#ifndef TESSERLACE_RENDER_SCRATCHMEMORY_H
#define TESSERLACE_RENDER_SCRATCHMEMORY_H

#include <cstddef>

// The size of a huge page, where blocks asked for with hugePages start.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// A block of bytes (zeroed when asked), or null. Free it with FreeScratch
// and the same size.
void* AllocScratch(size_t bytes, bool zeroed, bool hugePages = true);
void FreeScratch(void* block, size_t bytes);
// Gives the whole pages of bytes [from, to) of a block from AllocScratch back
// to the system (they read as zero afterwards); a block from the C library's
// allocator keeps them.
void ReleaseScratchRange(void* block, size_t bytes, size_t from, size_t to);
// The same for several ranges at once: where the system can, in one call,
// so that the other threads' address caches are flushed once rather than
// once a range.
struct ScratchRange {
  void* block;
  size_t bytes, from, to;
};
void ReleaseScratchRanges(const ScratchRange* ranges, int count);
// Backs the pages holding bytes [from, to) of a block from AllocScratch,
// about to be written, in one call rather than a fault a page; what they
// hold stays as it is. Only a hint: where the system cannot, nothing happens
// and the result is false.
bool PopulateScratchRange(void* block, size_t bytes, size_t from, size_t to);

#endif
