// What the staging files share: picture sizes checked before they are
// allocated, the pictures they may sample, and the modes they tell apart.
#ifndef TESSERLACE_HOST_STAGINGSUPPORT_H
#define TESSERLACE_HOST_STAGINGSUPPORT_H

#include <cstddef>
#include <cstdint>

#include "host/APixmap.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/Staging.h"

inline bool IsCmykMode(int16_t mode) { return mode == plugInModeCMYKColor || mode == plugInModeCMYK64; }
inline bool DialogRuns() { return DialogActive == 1; }

// Bytes of a w x h picture; false when it is negative or over the limit.
inline bool PictureBytes(int64_t w, int64_t h, int64_t perPixel, size_t* bytes) {
  if (w < 0 || h < 0 || w > INT32_MAX / perPixel) return false;
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(perPixel);
  if (n > kMaxStagingBytes) return false;
  *bytes = static_cast<size_t>(n);
  return true;
}

// A zeroed working buffer (FreeWorkingBuffer frees it), straight from the
// system (no memset), so its pages are first touched by whoever fills them.
inline uint8_t* NewPicture(size_t bytes, bool hugePages = true) { return AllocZeroedWorkingBuffer(bytes, hugePages); }

// Sample (row, col) of an 8-bit plane, or `missing` for a plane it lacks.
inline uint8_t PlaneAt(const APixmap& p, int k, ptrdiff_t row, ptrdiff_t col, uint8_t missing) {
  return k < p.Channels() ? p.InnerRow(k, row)[col] : missing;
}

inline bool UsablePicture(const APixmap* p) {
  return p && p->HasStorage() && p->SampleDepth() == 8 && p->Width() > 0 && p->Height() > 0 && p->Channels() > 0;
}

#endif
