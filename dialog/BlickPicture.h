// The picture the light pickers paint their sphere with: the bundle's
// "blick.png" as 72 x 72 RGB triples, row 0 first, shared by every picker.
#ifndef TESSERLACE_DIALOG_BLICKPICTURE_H
#define TESSERLACE_DIALOG_BLICKPICTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct PluginBundle;

constexpr int kBlickSide = 72;
constexpr size_t kBlickBytes = kBlickSide * kBlickSide * 3;  // 15552

// Absent (null) until a picture loaded; pickers then draw plain grey shading.
extern std::unique_ptr<uint8_t[]> MacBlickByte;

// Reads the top-left 72 x 72 pixels of an RGB PNG into `out` (kBlickBytes).
// False, with the reason, for a missing or unreadable file, a picture smaller
// than 72 x 72 or one without exactly three samples a pixel.
bool ReadBlickPicture(const std::string& path, uint8_t* out, std::string* why);

// Replaces the shared picture with the bundle's; absent when it cannot be read.
void LoadBlickPicture(const PluginBundle* bundle);

#endif
