// Rendering in bands, on one thread or several, gives the bytes of one walk
// over the whole image: the reference scenes in every draw mode, quality,
// depth and variant at 1, 2, 3 or 8 threads in turn, also on images tall enough
// for the last bands to be drawn in strips. Also the render tick: progress
// on the calling thread, and a stop that ends the render early.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "render/tests/ReferenceScenes.h"

namespace {

// Sets TESSERLACE_THREADS for the scope.
class ThreadCount {
 public:
  explicit ThreadCount(int n) { setenv("TESSERLACE_THREADS", std::to_string(n).c_str(), 1); }
  ~ThreadCount() { unsetenv("TESSERLACE_THREADS"); }
};

class Threads : public ::testing::Test {
 protected:
  void TearDown() override {
    __SetRenderTick(nullptr, nullptr);
    __ResetRenderSettings();
  }
};

TEST_F(Threads, EveryThreadCountGivesTheSameBytes) {
  std::mt19937 rng(20261216);
  int combination = 0;
  for (uint8_t mode : ref::kDrawModes)
    for (int quality = 0; quality < 2; ++quality)
      for (int deep = 0; deep < 2; ++deep)
        for (int variant = 0; variant < ref::kVariants; ++variant) {
          const ref::Mesh mesh = ref::RandomMesh(rng, variant);
          if (!ref::SweptHere(combination)) {
            ++combination;
            continue;
          }
          ref::Configure(mode, quality, deep, variant);
          bool ok = false;
          const std::vector<uint8_t> walk = ref::RenderOneWalk(mesh, variant, ok);
          ASSERT_TRUE(ok);
          for (int threads : ref::ThreadCountsFor(combination++)) {
            ThreadCount count(threads);
            ref::Configure(mode, quality, deep, variant);
            const std::vector<uint8_t> bytes = ref::Render(mesh, variant, ok);
            ASSERT_TRUE(ok);
            ASSERT_EQ(bytes, walk) << "mode " << int(mode) << " quality " << quality << " deep " << deep
                                   << " variant " << variant << " threads " << threads;
          }
        }
}

// Images tall enough that a pass's last bands are drawn in strips, each
// with only the band's triangles that reach it: the reference scenes
// stretched to six times their height, so that triangles cross strips.
TEST_F(Threads, BandsDrawnInStripsGiveTheSameBytes) {
  std::mt19937 rng(20261217);
  int combination = 0;
  for (uint8_t mode : ref::kDrawModes)
    for (int quality = 0; quality < 2; ++quality)
      for (int variant : {1, 5}) {
        ref::Mesh mesh = ref::RandomMesh(rng, variant);
        mesh.height *= 6, mesh.offY *= 6;
        for (__Point3ds& p : mesh.points) p.y *= 6;
        if (!ref::SweptHere(combination)) {
          ++combination;
          continue;
        }
        ref::Configure(mode, quality, 0, variant);
        bool ok = false;
        const std::vector<uint8_t> walk = ref::RenderOneWalk(mesh, variant, ok);
        ASSERT_TRUE(ok);
        for (int threads : ref::ThreadCountsFor(combination++, {2, 3, 8})) {
          ThreadCount count(threads);
          ref::Configure(mode, quality, 0, variant);
          const std::vector<uint8_t> bytes = ref::Render(mesh, variant, ok);
          ASSERT_TRUE(ok);
          ASSERT_EQ(bytes, walk) << "mode " << int(mode) << " quality " << quality << " variant " << variant
                                 << " threads " << threads;
        }
      }
}

// The caller's row hooks: each row readied once before anything is drawn
// on it, and told at most once, when it is final. The test's hooks spoil a
// told row of the image at once, and the source's rows as far as the render
// says it reads them no more (until it asks for them back), so that a row
// read or drawn after that shows in the bytes.
struct RowLog {
  RowLog(std::vector<uint8_t>& d, std::vector<uint8_t>& s, size_t rows)
      : dst(d.data()), src(s.data()), rowBytes(s.size() / rows), source(s), filled(rows), done(rows), kept(s.size()) {}
  uint8_t* dst;
  uint8_t* src;
  size_t rowBytes;
  std::vector<uint8_t> source;  // src as given
  std::vector<std::atomic<int>> filled, done;
  std::vector<uint8_t> kept;  // the told rows as they were told
  std::mutex lock;            // over the rest
  int low = 0, spoilt = 0, reach = -2, wholeCalls = 0;
  bool whole = false;
};

void FillRows(int y0, int y1, void* context) {
  auto& log = *static_cast<RowLog*>(context);
  for (int y = y0; y < y1; ++y) ++log.filled[size_t(y)];
  std::memcpy(log.dst + size_t(y0) * log.rowBytes, log.src + size_t(y0) * log.rowBytes, size_t(y1 - y0) * log.rowBytes);
}

void DoneRows(int y0, int y1, int reach, void* context) {
  auto& log = *static_cast<RowLog*>(context);
  for (int y = y0; y < y1; ++y) ++log.done[size_t(y)];
  const size_t at = size_t(y0) * log.rowBytes, n = size_t(y1 - y0) * log.rowBytes;
  std::memcpy(log.kept.data() + at, log.dst + at, n);
  std::memset(log.dst + at, 0xEE, n);
  std::lock_guard<std::mutex> hold(log.lock);
  log.reach = reach;
  const int rows = int(log.done.size());
  while (log.low < rows && log.done[size_t(log.low)] > 0) ++log.low;
  const int upTo = reach == 0 ? log.low : log.low - reach;
  if (reach < 0 || log.whole || upTo <= log.spoilt) return;
  std::memset(log.src + size_t(log.spoilt) * log.rowBytes, 0x11, size_t(upTo - log.spoilt) * log.rowBytes);
  log.spoilt = upTo;
}

void SourceWhole(void* context) {
  auto& log = *static_cast<RowLog*>(context);
  std::lock_guard<std::mutex> hold(log.lock);
  ++log.wholeCalls;
  log.whole = true;
  // Only the rows given up: the others are being read.
  std::memcpy(log.src, log.source.data(), size_t(log.spoilt) * log.rowBytes);
}

TEST_F(Threads, RowHooksReadyEveryRowFirstAndTellEachFinalRowOnce) {
  std::mt19937 rng(20261218);
  int combination = 0, told = 0, glassTold = 0, wholeAgain = 0;
  for (uint8_t mode : ref::kDrawModes)
    for (int quality = 0; quality < 2; ++quality)
      for (int v = 0; v <= ref::kVariants + 1; ++v) {
        // Two rounds more: the plain variant with a back pass, which with
        // no glass is drawn in bands too, and glass under a bump steep
        // enough to tilt normals past what the render promised.
        const int variant = v == ref::kVariants ? 0 : v == ref::kVariants + 1 ? 3 : v;
        const bool backPass = v == ref::kVariants;
        const float bump = v == ref::kVariants + 1 ? 40.0f : 0.06f;
        ref::Mesh mesh = ref::RandomMesh(rng, variant);
        mesh.height *= 4, mesh.offY *= 4;  // several bands
        for (__Point3ds& p : mesh.points) p.y *= 4;
        if (!ref::SweptHere(combination)) {
          ++combination;
          continue;
        }
        for (int threads : ref::ThreadCountsFor(combination++)) {
          ThreadCount count(threads);
          ref::Configure(mode, quality, 0, variant);
          __SetDrawBackFaces(backPass);
          bool ok = false;
          const std::vector<uint8_t> want = ref::Render(mesh, variant, ok, 1, bump);
          ASSERT_TRUE(ok);
          std::vector<uint8_t> src = ref::Source(mesh.width, mesh.height, false);
          std::vector<uint8_t> dst(src.size(), 0xCD);
          const size_t rows = size_t(mesh.height);
          RowLog log(dst, src, rows);
          const RowHooks hooks{FillRows, DoneRows, SourceWhole, &log};
          ref::Configure(mode, quality, 0, variant);
          __SetDrawBackFaces(backPass);
          __SetRowHooks(&hooks);
          ok = ref::RenderInto(mesh, variant, dst.data(), src.data(), 1, bump);
          __SetRowHooks(nullptr);
          ASSERT_TRUE(ok);
          const std::string where = "mode " + std::to_string(mode) + " quality " + std::to_string(quality) +
                                    " variant " + std::to_string(variant) + (backPass ? " with a back pass" : "") +
                                    (bump > 1 ? " with a steep bump" : "") + " threads " + std::to_string(threads);
          for (size_t y = 0; y < rows; ++y) {
            ASSERT_EQ(log.filled[y], 1) << where << " row " << y;
            ASSERT_LE(log.done[y], 1) << where << " row " << y;
            if (log.done[y] == 0) continue;
            ++told;
            std::memcpy(dst.data() + y * log.rowBytes, log.kept.data() + y * log.rowBytes, log.rowBytes);
          }
          ASSERT_EQ(dst, want) << where;
          ASSERT_LE(log.wholeCalls, 1) << where;
          if (log.reach == -2) continue;  // nothing told
          EXPECT_EQ(log.reach > 0, variant >= 3) << where << ": glass reads the source off its rows";
          glassTold += log.reach > 0;
          wholeAgain += log.wholeCalls;
        }
      }
  EXPECT_GT(told, 0) << "no render told its rows";
  EXPECT_GT(glassTold, 0) << "no render with glass told its rows";
  EXPECT_GT(wholeAgain, 0) << "no render asked for its source back";
}

struct TickLog {
  std::thread::id caller;
  std::vector<double> done;
  bool offThread = false;
  int stopAfter = -1;  // ticks before the stop, or -1
};

bool Tick(double done, void* context) {
  auto* log = static_cast<TickLog*>(context);
  if (std::this_thread::get_id() != log->caller) log->offThread = true;
  log->done.push_back(done);
  return log->stopAfter < 0 || int(log->done.size()) <= log->stopAfter;
}

// Many triangles over a tall image: a render long enough to tick.
ref::Mesh LongScene() {
  ref::Mesh m;
  m.width = 200, m.height = 600;
  for (int i = 0; i < 60000; ++i) {
    const float x = float(i % 190) + 5, y = float((i * 7) % 590) + 5;
    const int base = int(m.points.size());
    m.points.push_back(ref::Vertex(x, y, 1, 0, 0, 1, 0, 0));
    m.points.push_back(ref::Vertex(x + 6, y + 1, 1, 0, 0, 1, 1, 0));
    m.points.push_back(ref::Vertex(x + 2, y + 5, 1, 0, 0, 1, 0, 1));
    m.tris.push_back({base, base + 2, base + 1, 0, 0});
  }
  return m;
}

TEST_F(Threads, TickReportsProgressOnTheCallingThreadAndCanStop) {
  const ref::Mesh mesh = LongScene();
  for (int threads : {1, 4}) {
    ThreadCount count(threads);
    TickLog log{std::this_thread::get_id(), {}};
    ref::Configure(6, 1, 0, 1);
    __SetRenderTick(Tick, &log);
    bool ok = false;
    ref::Render(mesh, 1, ok);
    EXPECT_TRUE(ok) << threads;
    EXPECT_FALSE(RenderWasStopped());
    EXPECT_FALSE(log.offThread);
    ASSERT_FALSE(log.done.empty()) << threads;
    for (size_t i = 1; i < log.done.size(); ++i) EXPECT_GE(log.done[i], log.done[i - 1]);
    EXPECT_LE(log.done.back(), 1.0);

    TickLog stop{std::this_thread::get_id(), {}};
    stop.stopAfter = 0;
    __SetRenderTick(Tick, &stop);
    ref::Configure(6, 1, 0, 1);
    const std::vector<uint8_t> stopped = ref::Render(mesh, 1, ok);
    EXPECT_FALSE(ok) << threads;
    EXPECT_TRUE(RenderWasStopped());
    EXPECT_EQ(stop.done.size(), 1u);
    __SetRenderTick(nullptr, nullptr);
  }
}

}  // namespace
