// Row loops of staging and write-back on several threads: plain memory work
// over disjoint rows that calls no host proc, so that it runs at the memory's
// speed rather than one core's.
#ifndef TESSERLACE_HOST_ROWRANGES_H
#define TESSERLACE_HOST_ROWRANGES_H

#include <cstddef>
#include <functional>

// Runs body(first, end) over rows [0, rows) in pieces of about a megabyte
// (at least four a thread) that the calling thread and helper threads kept
// between jobs (as many as make the render's thread count:
// TESSERLACE_THREADS=1 keeps it to one) take in turn, so that a thread the
// system puts off holds up only its piece, and the caller never waits for a
// helper that has not started. A job under
// a few megabytes (rows * bytesPerRow) runs in one piece on the calling
// thread. body must not throw and must write only its own rows.
void ForRowRanges(ptrdiff_t rows, size_t bytesPerRow, const std::function<void(ptrdiff_t, ptrdiff_t)>& body);

// memset of n bytes, in pieces on several threads when n is large: the first
// touch of fresh pages costs far more than the setting.
void FillBytes(void* p, int value, size_t n);

// Chunks [0, chunks) each gathered, converted and scattered, through `slots`
// work areas: step(kind, chunk, slot) does one step of a chunk in its slot.
// Gathers and scatters run on helper threads and the calling thread, in any
// order; converts only on the calling thread (the one that may call the
// host), each as soon as its chunk is gathered, so that the host's
// conversion overlaps the memory work. A job under a few megabytes
// (chunks * bytesPerChunk) or on one thread runs every chunk's steps in
// turn on the calling thread. Gathers and scatters must not throw; a
// convert's exception ends the run (the helpers finish their steps) and
// passes on.
enum class ChunkStep { kGather, kConvert, kScatter };
void ForChunksInSteps(ptrdiff_t chunks, size_t bytesPerChunk, int slots,
                      const std::function<void(ChunkStep, ptrdiff_t chunk, int slot)>& step);
// The slots ForChunksInSteps keeps busy for a job of that size.
int ChunkSlots(ptrdiff_t chunks, size_t bytesPerChunk);

#endif
