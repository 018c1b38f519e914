// Image files the host reads and writes: PNG (grey, grey + alpha, RGB, RGBA,
// 8 or 16 bits, with libpng) and, for CMYK documents, a Netpbm PAM file.
// Files are staged (StagedFile.h) and put in place whole, so a failed or
// killed write never leaves half a file.
#ifndef TESSERLACE_HOSTAPP_IMAGEFILE_H
#define TESSERLACE_HOSTAPP_IMAGEFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/StagedFile.h"

namespace hostapp {

struct RasterImage {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (or 4 CMYK, 5 CMYK + alpha for PAM)
  int depth = 8;     // 8: samples 0..255; 16: samples 0..65535
  std::vector<uint16_t> samples;  // rows of width * channels

  uint16_t maxValue() const { return depth == 16 ? 65535 : 255; }
  bool hasAlpha() const { return channels == 2 || channels == 4; }
};

bool ReadPng(const std::string& path, RasterImage* image, std::string* error);
bool WritePng(const std::string& path, const RasterImage& image, std::string* error);
// A PAM of tuple type CMYK or CMYK_ALPHA: samples as ink, 0 = none.
bool WriteCmykPam(const std::string& path, const RasterImage& image, std::string* error);
// The same, staged in *staged and left for the caller to commit.
bool StagePng(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error);
bool StageCmykPam(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error);

// mkdir -p of the folder that holds `path`.
bool MakeParentFolders(const std::string& path);

}  // namespace hostapp

#endif
