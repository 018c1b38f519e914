// Writes 8-bit RGB or RGBA pixels, rows top to bottom without padding, as a
// PNG file.
#ifndef TESSERLACE_TOOLS_PNGWRITE_H
#define TESSERLACE_TOOLS_PNGWRITE_H

#include <cstdint>

// false when the file cannot be made or written whole.
bool WritePng(const char* path, const uint8_t* pixels, int width, int height, bool alpha);

#endif
