// The work-path parser under malformed host data: a bounded, seeded mutation
// run of valid path records (GoogleTest), and a libFuzzer entry for clang
// builds. Every input must import and sample without a crash, an over-read,
// a leak or an unbalanced host handle.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

#include "FakePathHost.h"
#include "engine/WorkPath.h"
#include "host/ImageGlobals.h"

namespace {

// Bytes 0-5 choose the document (width, height, resolution); the rest is the
// host's path handle. False when an invariant of the result is broken.
bool FuzzOneWorkPath(const uint8_t* data, size_t size) {
  if (size < 6) return true;
  const int16_t width = static_cast<int16_t>(data[0] << 8 | data[1]);
  const int16_t height = static_cast<int16_t>(data[2] << 8 | data[3]);
  static const double kDpi[8] = {72, 0, 300, 1, 0.001, 72.5, -72, 1e6};
  bool ok = true;
  {
    FakePathHost host(width, height, kDpi[data[4] & 7], kDpi[data[5] & 7]);
    host.SetWorkPath(std::vector<uint8_t>(data + 6, data + size));
    ScaleF = 1;
    Starti = Startj = 0;
    IsPathExist();
    int32_t np = 0, nr = 0;
    GVPoint* points = nullptr;
    GVRib* ribs = nullptr;
    ConvertPath_2_GV(np, nr, points, ribs, -0.5f * width, -0.5f * height);
    ok = np == 2 * nr && nr >= 0 && nr <= kMaxPathRibs && (nr == 0) == (ribs == nullptr);
    for (int32_t k = 0; ok && k < nr; ++k) ok = ribs[k].p0 == 2 * k && ribs[k].p1 == 2 * k + 1 && ribs[k].flag == 1;
    std::free(points);
    std::free(ribs);
    ReleaseAllSegments();
    ok = ok && host.liveHandles == 0 && host.lockedHandles == 0;
  }
  return ok;
}

}  // namespace

#if defined(__clang__)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzOneWorkPath(data, size)) std::abort();
  return 0;
}
#endif

#ifndef TESSERLACE_LIBFUZZER
#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Seed(int which) {
  const double w = 400, h = 300;
  PathRecords r(w, h);
  const int32_t zero[6] = {};
  switch (which % 4) {
    case 0:
      r.Length(false, 2).Corner(false, 40, 150).Corner(false, 360, 150);
      break;
    case 1:
      r.Raw(6, zero).Length(true, 4).Corner(true, 100, 100).Corner(true, 200, 100).Corner(true, 200, 200).Corner(
          true, 100, 200);
      break;
    case 2:
      r.Length(false, 3).Knot(5, 10, 10, 20, 20, 80, 5).Knot(4, 90, 200, 150, 150, 200, 100).Corner(false, 390, 290);
      r.Length(true, 1).Corner(true, 5, 5);
      break;
    default:
      r.Length(true, 30000).Corner(true, 1, 1).Corner(true, 399, 299);
      break;
  }
  const uint8_t document[6] = {0x01, 0x90, 0x01, 0x2C, 0, 0};  // 400 x 300 at 72 dpi
  std::vector<uint8_t> out(document, document + 6);
  out.reserve(6 + r.bytes().size());
  for (uint8_t b : r.bytes()) out.push_back(b);
  return out;
}

TEST(WorkPathFuzz, SeededMutationsNeverBreakTheParser) {
  static const uint8_t kInteresting[] = {0, 0x7F, 0x80, 0xFF, 1, 6};
  std::mt19937 rng(20240611);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::vector<uint8_t> input = Seed(iteration);
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const size_t at = rng() % input.size();
      switch (rng() % 6) {
        case 0:  // flip a bit
          input[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:  // an interesting byte
          input[at] = kInteresting[rng() % sizeof kInteresting];
          break;
        case 2:  // truncate
          input.resize(at);
          break;
        case 3:  // duplicate a record-sized run
          if (at + 26 <= input.size()) {
            const std::vector<uint8_t> run(input.begin() + static_cast<std::ptrdiff_t>(at),
                                           input.begin() + static_cast<std::ptrdiff_t>(at + 26));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
          }
          break;
        case 4:  // drop a few bytes
          input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                      input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + rng() % 5)));
          break;
        default:  // a random 32-bit value
          for (size_t k = at; k < input.size() && k < at + 4; ++k) input[k] = static_cast<uint8_t>(rng());
          break;
      }
    }
    ASSERT_TRUE(FuzzOneWorkPath(input.data(), input.size())) << "iteration " << iteration;
  }
}

TEST(WorkPathFuzz, SeedsImport) {
  // The unmutated seeds give paths, so the mutations start from real data.
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> input = Seed(i);
    FakePathHost host(400, 300);
    host.SetWorkPath(std::vector<uint8_t>(input.begin() + 6, input.end()));
    IsPathExist();
    EXPECT_NE(_headSegment, nullptr) << "seed " << i;
    ReleaseAllSegments();
  }
}

}  // namespace
#endif
