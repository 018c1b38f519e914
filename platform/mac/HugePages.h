// Large memory blocks mapped on whole 2 MB pages: a block from malloc or
// calloc starts and ends inside a 2 MB page, and each of its small pages
// costs a fault at the first touch.
#ifndef TESSERLACE_PLATFORM_MAC_HUGEPAGES_H
#define TESSERLACE_PLATFORM_MAC_HUGEPAGES_H

#include <cstddef>
#include <cstdint>

// Zeroed memory of at least `bytes`, at a 2 MB boundary and a whole number
// of 2 MB pages long (*length), with the hint for huge pages (or, without
// hugePages, the hint against them); null when the system refuses (or has
// no such mapping), and the caller then allocates the plain way.
uint8_t* MapHugeAligned(size_t bytes, size_t* length, bool hugePages = true);
// Gives back a block of MapHugeAligned with its length.
void UnmapHugeAligned(uint8_t* p, size_t length);
// Gives the whole small pages of bytes [from, to) of such a block back to the
// system; they read as zero afterwards.
void ReleaseHugeAlignedRange(uint8_t* p, size_t from, size_t to);

#endif
