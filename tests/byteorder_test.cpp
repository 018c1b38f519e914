#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "carbon/PPCMirror.h"
#include "host/ByteOrder.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(PPCMirror, ReversesExplicitBytePatterns) {
  EXPECT_EQ(carbon::PPCMirror(0x11223344u), 0x44332211u);
  EXPECT_EQ(carbon::PPCMirror(static_cast<unsigned short>(0x1234)), 0x3412);
  EXPECT_EQ(Bits(carbon::PPCMirror(1.0f)), 0x0000803Fu);  // 3F 80 00 00 -> 00 00 80 3F
}

TEST(PPCMirror, TwiceIsTheIdentity) {
  for (unsigned int v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) EXPECT_EQ(carbon::PPCMirror(carbon::PPCMirror(v)), v);
  for (unsigned short v : {0, 1, 0x8001, 0xFFFF})
    EXPECT_EQ(carbon::PPCMirror(carbon::PPCMirror(static_cast<unsigned short>(v))), v);
  for (float f : {0.0f, -2.5f, 3.4e38f}) EXPECT_EQ(Bits(carbon::PPCMirror(carbon::PPCMirror(f))), Bits(f));
}

TEST(PPCMirror, LittleEndianBuildIsTheIdentity) {
  for (long v : {0L, 0x11223344L, -1L}) EXPECT_EQ(PPCMirror(v), v);
}

}  // namespace
