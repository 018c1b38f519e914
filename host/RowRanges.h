// Row loops of staging and write-back on several threads: plain memory work
// over disjoint rows that calls no host proc, so that it runs at the memory's
// speed rather than one core's.
#ifndef TESSERLACE_HOST_ROWRANGES_H
#define TESSERLACE_HOST_ROWRANGES_H

#include <cstddef>
#include <functional>

// Runs body(first, end) over rows [0, rows) split into one range a thread
// (the render's thread count: TESSERLACE_THREADS=1 keeps it to one), the
// calling thread taking the last range. A job under a few megabytes
// (rows * bytesPerRow) runs in one piece on the calling thread. body must
// not throw and must write only its own rows.
void ForRowRanges(ptrdiff_t rows, size_t bytesPerRow, const std::function<void(ptrdiff_t, ptrdiff_t)>& body);

// memset of n bytes, in pieces on several threads when n is large: the first
// touch of fresh pages costs far more than the setting.
void FillBytes(void* p, int value, size_t n);

#endif
