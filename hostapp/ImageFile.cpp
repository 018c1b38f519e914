#include "hostapp/ImageFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostapp/Document.h"

namespace hostapp {

namespace {

// libpng reports errors by longjmp; only plain data lives across the jump.
struct PngErrorState {
  jmp_buf jump;
  char message[256];
};

void OnPngError(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "libpng error");
  longjmp(st->jump, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
  FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// The libpng part of reading, kept free of objects with destructors. The
// size is checked from the header, against the smallest document the image
// can make, before anything of the image's size is allocated; rows are then
// decoded one at a time straight into the samples (interlaced images need
// every row at once, so they alone go through a whole-image buffer).
bool DecodePng(FILE* f, RasterImage* image, std::vector<uint8_t>* bytes, std::vector<png_bytep>* rows,
               PngErrorState* st) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, OnPngError, OnPngWarning);
  if (!png) return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  }
  if (setjmp(st->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxDocumentSide, kMaxDocumentSide);
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  size_t documentBytes = 0;
  if (!CheckedImageBytes(w, h, alpha ? 4 : 3, 2, kMaxDocumentBytes, &documentBytes)) {
    std::snprintf(st->message, sizeof st->message, "image of %ux%u is too large: the document is too large",
                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  size_t rowBytes = 0, total = 0;
  if (channels < 1 || channels > 4 || !CheckedImageBytes(w, 1, channels, depth / 8, kMaxDocumentBytes, &rowBytes) ||
      !CheckedImageBytes(w, h, channels, 2, kMaxDocumentBytes, &total) || png_get_rowbytes(png, info) != rowBytes) {
    std::snprintf(st->message, sizeof st->message, "image of %ux%u is too large", static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const size_t perRow = static_cast<size_t>(w) * static_cast<size_t>(channels);
  image->samples.resize(perRow * h);
  auto toSamples = [&](const uint8_t* row, uint16_t* out) {
    if (depth == 16)
      for (size_t i = 0; i < perRow; ++i) out[i] = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
    else
      for (size_t i = 0; i < perRow; ++i) out[i] = row[i];
  };
  if (passes > 1) {
    bytes->resize(rowBytes * h);
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = bytes->data() + static_cast<size_t>(y) * rowBytes;
    png_read_image(png, rows->data());
    for (png_uint_32 y = 0; y < h; ++y) toSamples((*rows)[y], image->samples.data() + y * perRow);
  } else {
    bytes->resize(rowBytes);
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, bytes->data(), nullptr);
      toSamples(bytes->data(), image->samples.data() + y * perRow);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image->width = static_cast<int32_t>(w);
  image->height = static_cast<int32_t>(h);
  image->channels = channels;
  image->depth = depth;
  return true;
}

bool EncodePng(FILE* f, const RasterImage& image, std::vector<png_bytep>* rows, int level, PngErrorState* st) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, st, OnPngError, OnPngWarning);
  if (!png) return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::snprintf(st->message, sizeof st->message, "out of memory"), false;
  }
  if (setjmp(st->jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), image.depth,
               kTypes[image.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, std::clamp(level, 0, 9));
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ValidImage(const RasterImage& image, int maxChannels, std::string* error) {
  size_t n = 0;
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > maxChannels ||
      (image.depth != 8 && image.depth != 16) ||
      !CheckedImageBytes(image.width, image.height, image.channels, 1, kMaxDocumentBytes, &n) ||
      image.samples.size() != n) {
    *error = "internal error: malformed image";
    return false;
  }
  return true;
}


}  // namespace

bool ReadPng(const std::string& path, RasterImage* image, std::string* error) {
  FileCloser file;
  file.f = std::fopen(path.c_str(), "rb");
  if (!file.f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fileno(file.f), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = path + " is not a PNG file";
    return false;
  }
  std::rewind(file.f);
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
  PngErrorState st2{};
  RasterImage decoded;
  if (!DecodePng(file.f, &decoded, &bytes, &rows, &st2)) {
    *error = "cannot read " + path + ": " + st2.message;
    return false;
  }
  *image = std::move(decoded);
  return true;
}

bool StagePng(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error, int level) {
  if (!ValidImage(image, 4, error)) return false;
  const size_t bps = static_cast<size_t>(image.depth / 8);
  std::vector<uint8_t> bytes(image.samples.size() * bps);
  for (size_t i = 0; i < image.samples.size(); ++i) {
    if (bps == 2) {
      bytes[2 * i] = static_cast<uint8_t>(image.samples[i] >> 8);
      bytes[2 * i + 1] = static_cast<uint8_t>(image.samples[i]);
    } else {
      bytes[i] = static_cast<uint8_t>(std::min<uint16_t>(image.samples[i], 255));
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels) * bps;
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = bytes.data() + y * rowBytes;

  if (!staged->Open(path, error)) return false;
  PngErrorState st{};
  errno = 0;
  if (!EncodePng(staged->stream(), image, &rows, level, &st)) {
    // libpng says only "Write Error"; the stream knows why (a full disk).
    const int why = errno;
    *error = std::ferror(staged->stream()) && why ? DurableWriteError(path, why) : "cannot write " + path + ": " + st.message;
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const RasterImage& image, std::string* error, int level) {
  StagedFile staged;
  return StagePng(path, image, &staged, error, level) && staged.Commit(error);
}

bool MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool StageCmykPam(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error) {
  if (!ValidImage(image, 5, error)) return false;
  if (image.channels < 4) {
    *error = "internal error: a CMYK file needs 4 or 5 channels";
    return false;
  }
  std::string out = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                    "\nDEPTH " + std::to_string(image.channels) + "\nMAXVAL " + std::to_string(image.maxValue()) +
                    "\nTUPLTYPE " + (image.channels == 5 ? "CMYK_ALPHA" : "CMYK") + "\nENDHDR\n";
  for (uint16_t v : image.samples) {
    if (image.depth == 16) out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
  }
  if (!staged->Open(path, error)) return false;
  if (std::fwrite(out.data(), 1, out.size(), staged->stream()) != out.size()) {
    *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool WriteCmykPam(const std::string& path, const RasterImage& image, std::string* error) {
  StagedFile staged;
  return StageCmykPam(path, image, &staged, error) && staged.Commit(error);
}

}  // namespace hostapp
