// The byte-order routines on the processor that runs them: the reversals,
// PPCMirror swapping exactly on a big-endian build, and file values that lie
// little-endian in memory on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "carbon/PPCMirror.h"
#include "host/Globals.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(ReverseBytes, ReversesExplicitBytePatterns) {
  EXPECT_EQ(ReverseBytes(uint32_t(0x11223344u)), 0x44332211u);
  EXPECT_EQ(ReverseBytes(uint16_t(0x1234)), 0x3412);
  EXPECT_EQ(Bits(ReverseBytes(1.0f)), 0x0000803Fu);  // 3F 80 00 00 -> 00 00 80 3F
}

TEST(ReverseBytes, TwiceIsTheIdentity) {
  for (uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) EXPECT_EQ(ReverseBytes(ReverseBytes(v)), v);
  for (unsigned v : {0u, 1u, 0x8001u, 0xFFFFu}) EXPECT_EQ(ReverseBytes(ReverseBytes(uint16_t(v))), v);
  for (float f : {0.0f, -2.5f, 3.4e38f}) EXPECT_EQ(Bits(ReverseBytes(ReverseBytes(f))), Bits(f));
}

// The build's idea of its byte order is the processor's, seen through memory.
TEST(PPCMirror, BuildOrderIsTheProcessorOrder) {
  const uint32_t one = 1;
  uint8_t bytes[4];
  std::memcpy(bytes, &one, 4);
  EXPECT_EQ(kBigEndianBuild, bytes[3] == 1);
  _UsePPC = 255;
  DetectPPC();
  EXPECT_EQ(_UsePPC, kBigEndianBuild ? 1 : 0);
}

TEST(PPCMirror, SwapsOnBigEndianAndIsTheIdentityElsewhere) {
  const uint32_t v = 0x11223344u;
  EXPECT_EQ(PPCMirror(v), kBigEndianBuild ? 0x44332211u : v);
  EXPECT_EQ(PPCMirror(static_cast<unsigned short>(0x1234)), kBigEndianBuild ? 0x3412 : 0x1234);
  EXPECT_EQ(Bits(PPCMirror(1.0f)), kBigEndianBuild ? 0x0000803Fu : 0x3F800000u);
  for (uint32_t x : {0u, 0x80000000u, 0xDEADBEEFu}) EXPECT_EQ(PPCMirror(PPCMirror(x)), x);
}

// What the file readers and writers rely on: the bytes in memory are the
// file's little-endian bytes whatever the processor.
TEST(PPCMirror, FileValuesLieLittleEndianInMemory) {
  uint8_t b[4] = {};
  PutLE32(b, 0x11223344u);
  EXPECT_EQ(std::memcmp(b, "\x44\x33\x22\x11", 4), 0);
  EXPECT_EQ(GetLE32(b), 0x11223344u);
  PutLE16(b, 0x4D42);
  EXPECT_EQ(std::memcmp(b, "BM", 2), 0);
  EXPECT_EQ(GetLE16("BM"), 0x4D42);
  EXPECT_EQ(GetLE32("lCkB"), PLUGIN_FOURCC('B', 'k', 'C', 'l'));  // a preset key's text
}

}  // namespace
