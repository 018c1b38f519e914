// Test and benchmark helper: fresh working buffers for a w x h tile that is
// the whole image (no zoom, no offset), as the staging leaves them.
#ifndef TESSERLACE_ENGINE_TESTS_RUN_WORKINGIMAGE_H
#define TESSERLACE_ENGINE_TESTS_RUN_WORKINGIMAGE_H

#include <cstddef>

#include "host/ImageGlobals.h"

// Returns the byte size of each buffer (4 * w * h).
inline size_t MakeWorkingImage(int w, int h) {
  FreeWorkingBuffer(_byte);
  FreeWorkingBuffer(_byte1);
  _width = _widthIn = w;
  _height = _heightIn = h;
  _rowbytes = 4 * w;
  ScaleF = 1;
  Starti = Startj = 0;
  const size_t bytes = size_t(4) * size_t(w) * size_t(h);
  _byte = AllocWorkingBuffer(bytes);
  _byte1 = AllocWorkingBuffer(bytes);
  return bytes;
}

#endif
