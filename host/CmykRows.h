// CMYK host rows to the 8-bit RGBA rows the filter and the navigator work
// on, and the record's plain CMYK to RGB.
#ifndef TESSERLACE_HOST_CMYKROWS_H
#define TESSERLACE_HOST_CMYKROWS_H

#include <cstddef>

#include "host/ColorRows.h"
#include "host/HostPixels.h"

// Rows [0, rows) of a CMYK host source (8- or 16-bit samples) as 8-bit RGBA
// rows at dst through `convert`; alpha is plane 4 when asked for, else 255.
void CmykToRgba(const HostPixels& src, ptrdiff_t rows, ptrdiff_t cols, bool alpha, CmykToRgbRun& convert,
                uint8_t* dst, ptrdiff_t dstRowBytes);

void CMYKtoRGB(int c, int m, int y, unsigned char k, unsigned char& r, unsigned char& g, unsigned char& b);

#endif
