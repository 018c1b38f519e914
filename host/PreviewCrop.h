// The tile's pictures sampled from the dialog's pictures at the current zoom
// and origin: the under-layer crop and the target layer's pixels.
#ifndef TESSERLACE_HOST_PREVIEWCROP_H
#define TESSERLACE_HOST_PREVIEWCROP_H

#include <cstddef>
#include <cstdint>

extern uint8_t* _byteBackground;  // RGB crop of _Background for the tile
extern int32_t _rowbytesBackground;

void CropBackground();
void PreviewPixToByte(unsigned char toOutput);

// Index of a preview sample: clamp(int((i + start) * scale), 0, size - 1),
// with NaN and out-of-range products clamped too. size must be positive.
ptrdiff_t SampleIndex(ptrdiff_t i, int32_t start, float scale, ptrdiff_t size);

#endif
