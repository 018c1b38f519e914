// The program run in a folder of its own, as a user runs it; the folder is
// removed after each test.
#ifndef TESSERLACE_HOSTAPP_TESTS_PROGRAMFIXTURE_H
#define TESSERLACE_HOSTAPP_TESTS_PROGRAMFIXTURE_H

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/ImageFile.h"
#include "hostapp/SampleImage.h"

namespace programtest {

using namespace hostapp;

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string BigEndian32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG chunk: its length, type, data and CRC.
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BigEndian32(static_cast<uint32_t>(data.size())) + body + BigEndian32(static_cast<uint32_t>(crc));
}

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Signature, IHDR of 18000 x 18000 RGB, 12 bytes of image data and IEND: 69
// bytes that promise a document just within the limits.
std::string TinyPngOfAHugeImage() {
  std::vector<Bytef> zeros(4096), packed(4096);
  uLongf packedSize = packed.size();
  if (compress(packed.data(), &packedSize, zeros.data(), zeros.size()) != Z_OK) return {};
  return std::string(kPngSignature, 8) + PngChunk("IHDR", BigEndian32(18000) + BigEndian32(18000) + std::string{8, 2, 0, 0, 0}) +
         PngChunk("IDAT", std::string(reinterpret_cast<const char*>(packed.data()), 12)) + PngChunk("IEND", "");
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps two test runs at once (release and sanitizer builds) apart.
    dir_ = ::testing::TempDir() + "hostapp-program-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf " + Quote(dir_) + " && mkdir -p " + Quote(dir_)).c_str()), 0);
    dir_ += "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the program in the test's folder; the registry is the folder's unless the
  // arguments say otherwise, so no run touches the real home.
  // `limits` is shell text run first (a ulimit).
  Outcome Run(const std::vector<std::string>& args, const std::string& env = "", const std::string& limits = "") {
    std::string cmd = limits + "cd " + Quote(dir_) + " && env XDG_CONFIG_HOME=" + Quote(dir_ + "config") +
                      " TESSERLACE_REGISTRY=" + Quote(dir_ + "registry") + " " + env + " " + Quote(TESSERLACE_PROGRAM);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " > " + Quote(dir_ + "stdout") + " 2> " + Quote(dir_ + "stderr");
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Slurp(dir_ + "stdout");
    o.err = Slurp(dir_ + "stderr");
    return o;
  }

  // A small picture: RGB, with alpha, or 16 bits.
  std::string Fixture(const std::string& name, int channels, int depth, int32_t w = 24, int32_t h = 16) {
    RasterImage img = MakeSampleImage(w, h);
    RasterImage out;
    out.width = w;
    out.height = h;
    out.channels = channels;
    out.depth = depth;
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
      for (int c = 0; c < channels; ++c) {
        uint32_t v = c < 3 ? img.samples[i * 3 + static_cast<size_t>(c)] : static_cast<uint32_t>(i * 5 % 256);
        out.samples.push_back(static_cast<uint16_t>(depth == 16 ? v * 257 : v));
      }
    }
    std::string error;
    EXPECT_TRUE(WritePng(dir_ + name, out, &error)) << error;
    return dir_ + name;
  }

  RasterImage ReadBack(const std::string& path) {
    RasterImage img;
    std::string error;
    EXPECT_TRUE(ReadPng(path, &img, &error)) << error;
    return img;
  }

  ActionDescriptor Recorded(const std::string& path) {
    ActionDescriptor d;
    std::string error;
    EXPECT_TRUE(ReadDescriptorFile(path, &d, &error)) << error;
    return d;
  }

  std::string dir_;
};

}  // namespace programtest

#endif
