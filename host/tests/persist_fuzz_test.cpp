// A bounded, seeded mutation run over the preset reader and the BMP reader:
// whatever the bytes, no crash, no undefined behaviour, and nothing invalid
// stored. Built with clang, the same file offers a libFuzzer entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/Bmp.h"
#include "host/Globals.h"
#include "host/Params.h"
#include "host/PresetFile.h"
#include "host/tests/TestSupport.h"

namespace {

constexpr int kBmpWidth = 5, kBmpHeight = 3;

// Reads one input as a preset into a default record; false when a stored
// value is one that validation should have refused or clamped.
bool PresetInputIsHandled(const uint8_t* data, size_t size) {
  TFilterParams p{};
  TFilterData d{};
  gParams = &p;
  gData = &d;
  ResetParameters();
  gParams = nullptr;
  gData = nullptr;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\n');  // fmemopen wants at least one byte
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!f) return true;
  ReadPresetStream(f, p);
  std::fclose(f);
  for (const ParamKey& k : kParamKeys) {
    double v = GetParamValue(p, k);
    if (!std::isfinite(v)) return false;
    if (IsGrowerCount(k) && (v < k.allowedMin || v > k.allowedMax)) return false;
  }
  return true;
}

// Reads one input as the pattern image; false when a failed read touched the buffer.
bool BmpInputIsHandled(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back(0);
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!f) return true;
  std::vector<uint8_t> grey(kBmpWidth * kBmpHeight, 0x3C);
  bool read = ReadBMPGrey(f, grey.data(), kBmpWidth, kBmpHeight);
  std::fclose(f);
  return read || grey == std::vector<uint8_t>(grey.size(), 0x3C);
}

const char* const kTokens[] = {"\n", "\r", "\t", " ", ";", "-", ",", ".", "e", "E", "1e999", "-1e999", "nan",
                               "99999999999", "-2147483649", "tIxM ", "rTxM ", "1TxM ", "htdW ", "Version ",
                               "Tesserlace Preset;\n", "BM", "\xff\xff\xff\xff", "\0\0\0\0"};

std::string Mutate(std::string s, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (!s.empty()) s[at % s.size()] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty()) s[at % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 2: {
        const char* t = kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
        s.insert(at, t, std::strlen(t) ? std::strlen(t) : 4);
        break;
      }
      case 3:
        s.erase(at, rng() % 16);
        break;
      case 4:
        s.resize(at);
        break;
      case 5:
        if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), rng() % 64));
        break;
    }
  }
  return s;
}

template <typename Check>
void RunMutations(const std::vector<std::string>& seeds, int rounds, unsigned seed, Check check) {
  std::mt19937 rng(seed);
  for (int i = 0; i < rounds; ++i) {
    std::string input = Mutate(seeds[i % seeds.size()], rng);
    ASSERT_TRUE(check(reinterpret_cast<const uint8_t*>(input.data()), input.size())) << "round " << i;
  }
}

TEST(PersistFuzz, PresetReader) {
  std::string preset = testsupport::ReadAll(TESSERLACE_TEST_DATA "/default.tslset");
  ASSERT_FALSE(preset.empty());
  RunMutations({preset, "Tesserlace Preset;\ntIxM 4\nhtdW 1,5\n"}, 6000, 20240601u, PresetInputIsHandled);
}

TEST(PersistFuzz, BmpReader) {
  testsupport::TempDir dir;
  std::vector<uint8_t> rgb(kBmpWidth * kBmpHeight * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 29);
  ASSERT_EQ(SaveBMP(rgb.data(), kBmpWidth, kBmpHeight, 0, (dir / "seed.bmp").c_str()), 1);
  std::string bmp24 = testsupport::ReadAll(dir / "seed.bmp");
  // The same picture as an 8-bit palette file.
  std::string bmp8 = bmp24.substr(0, 54) + std::string(1024, '\0') + std::string(8 * kBmpHeight, '\x07');
  bmp8[10] = static_cast<char>((54 + 1024) & 255);
  bmp8[11] = static_cast<char>((54 + 1024) >> 8);
  bmp8[28] = 8;
  RunMutations({bmp24, bmp8}, 6000, 7u, BmpInputIsHandled);
}

}  // namespace

#ifdef __clang__
// libFuzzer entry (build this file without gtest_main, with -fsanitize=fuzzer):
// the first byte chooses the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool handled = data[0] & 1 ? BmpInputIsHandled(data + 1, size - 1) : PresetInputIsHandled(data + 1, size - 1);
  if (!handled) __builtin_trap();
  return 0;
}
#endif
