/*
 * Decodes a PNG with libpng and copies its top-left corner into a fixed RGB buffer.
 * ReadBlickPicture owns the file and the pixel memory, Decode owns the libpng structs, and PngRead
 * carries the memory and the error text between them, so an error jump out of libpng loses
 * neither. LoadBlickPicture clears the shared picture first and moves a new one in only after a
 * complete read.
 */
#include "dialog/BlickPicture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mac/Bundle.h"

std::unique_ptr<uint8_t[]> MacBlickByte;

namespace {

constexpr png_uint_32 kMaxSide = 2048;  // ours is 72; anything far larger is not a picker picture

// libpng reports errors by longjmp: only plain data lives across the jump.
struct PngRead {
  jmp_buf jump;
  char message[200];
  // Kept here and not in Decode's locals, so that the caller can free both after a jump; they
  // start as null, which free accepts.
  png_bytep pixels;
  png_bytepp rows;
};

void OnError(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "unreadable PNG");
  // libpng requires that an error handler does not return.
  longjmp(st->jump, 1);
}
void OnWarning(png_structp, png_const_charp) {}

bool Decode(FILE* f, PngRead* st, uint8_t* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, OnError, OnWarning);
  if (!png) return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  }
  // Errors in the libpng calls below come back here. png and info are set before this point and
  // not changed until they are destroyed, so their values still hold after a jump.
  if (setjmp(st->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Set before the header is read, so an oversized picture fails there; the pixel memory is at
  // most 2048 * 3 * 2048 = 12582912 bytes.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  if (w < kBlickSide || h < kBlickSide) {
    std::snprintf(st->message, sizeof st->message, "%ux%u is smaller than %dx%d", unsigned(w), unsigned(h),
                  kBlickSide, kBlickSide);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Tested before any conversion is set up: palette, grey and alpha pictures are refused, not
  // converted.
  if (colorType != PNG_COLOR_TYPE_RGB || channels != 3) {
    std::snprintf(st->message, sizeof st->message, "%d samples a pixel, not 3 (RGB)", channels);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  // Like the 16-bit reduction, this has to precede png_read_update_info, which settles the row
  // size compared below.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  if (png_get_rowbytes(png, info) != rowBytes) {
    std::snprintf(st->message, sizeof st->message, "unexpected row layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  st->pixels = static_cast<png_bytep>(std::malloc(rowBytes * h));
  st->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * h));
  if (!st->pixels || !st->rows) {
    std::snprintf(st->message, sizeof st->message, "out of memory");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = st->pixels + rowBytes * y;
  png_read_image(png, st->rows);
  png_destroy_read_struct(&png, &info, nullptr);
  // Source rows are w * 3 bytes long and output rows 216, hence a copy row by row.
  for (int y = 0; y < kBlickSide; ++y) std::memcpy(out + y * kBlickSide * 3, st->rows[y], kBlickSide * 3);
  return true;
}

}  // namespace

bool ReadBlickPicture(const std::string& path, uint8_t* out, std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  PngRead st{};
  const bool ok = Decode(f, &st, out);
  std::free(st.pixels);
  std::free(st.rows);
  std::fclose(f);
  if (!ok && why) *why = path + ": " + st.message;
  return ok;
}

void LoadBlickPicture(const PluginBundle* bundle) {
  MacBlickByte.reset();
  if (!bundle) return;
  auto picture = std::make_unique<uint8_t[]>(kBlickBytes);
  if (ReadBlickPicture(BundleResourcePath(bundle, "blick.png"), picture.get(), nullptr))
    MacBlickByte = std::move(picture);
}
