// Pixel layout converters and 8/16-bit sample converters.
#ifndef TESSERLACE_RENDER_CONVERT_H
#define TESSERLACE_RENDER_CONVERT_H

#include <cstddef>
#include <cstdint>

#include "render/Scene.h"

// Allocates out (width * 4 * height bytes, malloc) and fills it with RGBA
// pixels from src (pixel size 1..4; fewer than 4 samples get alpha 255).
// Returns false when the sizes are bad or memory cannot be had.
bool Convert_byte_byte4(uint8_t*& out, const uint8_t* src, int width, int height, int srcRowBytes,
                        int srcPixelSize);
// Writes RGBA pixels into an existing dst of pixel size 4 or 3 (3: colour
// premultiplied by alpha / 255).
void Convert_byte4_byte(uint8_t*& dst, const uint8_t* src, int width, int height, int dstRowBytes,
                        int dstPixelSize);

// Replace a malloc'ed buffer of rows * samplesPerRow samples by one of the
// other depth (the old buffer is freed). False, buffer untouched, on failure.
bool __ConvertBYTE8TO16(uint8_t*& buffer, int ignored, int rows, int samplesPerRow);
bool __ConvertBYTE16TO8(uint8_t*& buffer, int ignored, int rows, int samplesPerRow);

// Converts a present texture to the current sample depth (_Deep).
void __ConvertText(__Texture* texture);

#endif
