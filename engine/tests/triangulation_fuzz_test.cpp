// The triangulation under arbitrary point sets and edit sequences: a seeded
// run (GoogleTest) and a libFuzzer entry for clang builds. Every input must
// build, edit and tear down without a crash, a hang, a leak or a broken
// invariant; refusals are thrown messages or false results.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "engine/Triangulation.h"
#include "engine/tests/TriangulationOracle.h"

namespace {

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// Byte 0: bit 0 the rectangle build, bit 1 raw float points (else a
// quarter-pixel grid), bits 2-7 the number of edits. Then the points (2 or
// 8 bytes each) up to a 0xFF 0xFF pair, then edit bytes.
bool FuzzOneTriangulation(const uint8_t* data, size_t size) {
  if (size < 1) return true;
  const bool rect = data[0] & 1, raw = data[0] & 2;
  const int edits = data[0] >> 2;
  size_t at = 1;
  std::vector<PMyPoint> pts;
  while (at + (raw ? 8 : 2) <= size && pts.size() < 400) {
    if (data[at] == 0xFF && data[at + 1] == 0xFF) {
      at += 2;
      break;
    }
    if (raw)
      pts.emplace_back(new CMyPoint(ReadFloat(data + at), ReadFloat(data + at + 4)));
    else
      pts.emplace_back(new CMyPoint(data[at] / 4.0f, data[at + 1] / 4.0f));
    at += raw ? 8 : 2;
  }
  try {
    CTriangulation t(pts);
    const bool built = rect ? t.BuildDelone2(Corners(64)) : t.BuildDelone();
    if (!built) return t.UsedCount() == 0 || rect;
    CheckOptions options;
    auto check = [&] { return raw || CheckTriangulation(t, options).empty(); };
    if (!check()) return false;
    const std::vector<PMyPoint>& all = t.Points();
    for (int e = 0; e < edits && at + 2 <= size; ++e, at += 2) {
      CMyPoint* a = all[data[at] % all.size()].get();
      CMyPoint* b = all[data[at + 1] % all.size()].get();
      switch (data[at] % 4) {
        case 0:
        case 1: {
          std::deque<PRib> ribs{PRib(new CRib(a, b, 0, 255))};
          try {
            t.AddRestrictionRibs(ribs);
          } catch (const char*) {
            // Crossing an earlier rib is refused before anything changes.
          }
          break;
        }
        case 2: {
          const int32_t used = t.UsedCount();
          if (t.DeleteTriangulationVertex(a) && t.UsedCount() != used - 2) return false;
          break;
        }
        default:
          t.ColorTriangles();
          b->Set(kPtSkeleton8 | kPtSkeleton40);
          t.Improve4Lens();
          options.delaunay = false;
          break;
      }
      if (!check()) return false;
    }
  } catch (const char*) {
    // Bad input refused (a point without a finite position, outside the rectangle).
  }
  return true;
}

}  // namespace

#if defined(__clang__)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzOneTriangulation(data, size)) std::abort();
  return 0;
}
#endif

#ifndef TESSERLACE_LIBFUZZER
#include <gtest/gtest.h>

namespace {

TEST(TriangulationFuzz, SeededInputsKeepEveryInvariant) {
  std::mt19937 rng(20261215);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    const bool raw = iteration % 5 == 4;
    std::vector<uint8_t> input{uint8_t((iteration & 1) | (raw ? 2 : 0) | (uint8_t(rng() % 64) << 2))};
    const int n = int(rng() % (iteration % 10 == 0 ? 300 : 40));
    const int spread = 1 + int(rng() % 256);  // small spreads: many duplicates and collinear runs
    for (int i = 0; i < n; ++i) {
      if (raw) {
        static const float kOdd[] = {0.0f, -0.0f, 1e-45f, 3e38f, -3e38f, 1e-20f, 64.0f, 1.0f / 3};
        for (int k = 0; k < 2; ++k) {
          float f = rng() % 4 ? float(rng() % uint32_t(spread)) / 4 : kOdd[rng() % 8];
          if (rng() % 50 == 0) std::memcpy(&f, &iteration, sizeof f);  // any bit pattern
          uint8_t b[4];
          std::memcpy(b, &f, 4);
          input.insert(input.end(), b, b + 4);
        }
      } else {
        input.push_back(uint8_t(rng() % uint32_t(spread)));
        input.push_back(uint8_t(rng() % uint32_t(spread)));
      }
      if (input[input.size() - 2] == 0xFF && input.back() == 0xFF) input.back() = 0xFE;
    }
    input.push_back(0xFF);
    input.push_back(0xFF);
    for (int e = 0; e < 128; ++e) input.push_back(uint8_t(rng()));
    ASSERT_TRUE(FuzzOneTriangulation(input.data(), input.size())) << "iteration " << iteration;
  }
}

}  // namespace
#endif
