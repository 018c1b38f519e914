/*
 * Writes packed 8-bit rows to a PNG through libpng, giving up with false on a bad size, an
 * unopenable file or a libpng error. The caller keeps ownership of the pixels.
 */
#include "tools/png_write/PngWrite.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

bool WritePng(const char* path, const uint8_t* pixels, int width, int height, bool alpha) {
  if (width <= 0 || height <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handlers given, libpng reports a failure in any call below by jumping back here,
  // where both structs and the file are released.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + size_t(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so its result decides success.
  return std::fclose(f) == 0;
}
