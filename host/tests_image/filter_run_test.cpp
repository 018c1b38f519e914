// One pass of the filter over fake host buffers: staging, a stand-in engine
// that paints where a test says, and the write-back rules for RGB and CMYK
// at 8 and 16 bits, the unsupported-mode copy and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/EngineRun.h"
#include "host/ColorRows.h"
#include "host/FilterRun.h"
#include "host/Staging.h"
#include "host/tests_image/FakeHost.h"

namespace {
std::function<void()> gEngine;  // what the pass's engine does; a copy of the source when empty
int gEngineRuns = 0;
}  // namespace

void doEngine() {
  ++gEngineRuns;
  if (gEngine) gEngine();
  else std::memcpy(_byte, _byte1, static_cast<size_t>(_rowbytes) * static_cast<size_t>(_height));
}

namespace {

using fake::ColourSpace;
using fake::Host;

// The engine draws one RGBA pixel and leaves the rest as the source.
void EngineDraws(int32_t row, int32_t col, std::vector<uint8_t> rgba) {
  gEngine = [=] {
    std::memcpy(_byte, _byte1, static_cast<size_t>(_rowbytes) * static_cast<size_t>(_height));
    std::memcpy(_byte + row * _rowbytes + 4 * col, rgba.data(), 4);
  };
}

class FilterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEngine = nullptr;
    gEngineRuns = 0;
    alertLog_ = ::testing::TempDir() + "image_alerts.log";
    std::remove(alertLog_.c_str());
    setenv("TESSERLACE_ALERT_LOG", alertLog_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TESSERLACE_ALERT_LOG");
    gEngine = nullptr;
    EngineDelete();
  }
  std::string Alerts() const {
    std::ifstream f(alertLog_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string alertLog_;
};

std::vector<uint16_t> OutPixel(const Host& h, int32_t row, int32_t col) {
  std::vector<uint16_t> v;
  for (int k = 0; k < h.record.planes; ++k) v.push_back(h.Out(row, col, k));
  return v;
}

TEST_F(FilterRunTest, FlattenedRgbIsMultipliedByTheResultAlpha) {
  struct Case {
    std::vector<uint8_t> result;
    std::vector<uint16_t> want;
  } cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25}},
      {{200, 100, 50, 255}, {200, 100, 50}},
      {{200, 100, 50, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Host host(2, 2, 3, plugInModeRGBColor);
    host.SetIn(1, 1, {9, 9, 9});
    EngineDraws(1, 1, c.result);
    DoFilter();
    EXPECT_EQ(host.result, noErr);
    EXPECT_EQ(OutPixel(host, 1, 1), c.want) << int(c.result[3]);
    EXPECT_EQ(OutPixel(host, 0, 0), (std::vector<uint16_t>{0, 0, 0})) << "untouched pixels keep the source";
  }
}

TEST_F(FilterRunTest, TransparentRgbGetsTheResultUnchanged) {
  Host host(2, 1, 4, plugInModeRGBColor);
  host.SetIn(0, 0, {1, 2, 3, 4});
  host.SetIn(0, 1, {5, 6, 7, 8});
  EngineDraws(0, 1, {200, 100, 50, 128});
  DoFilter();
  EXPECT_EQ(OutPixel(host, 0, 1), (std::vector<uint16_t>{200, 100, 50, 128}));
  EXPECT_EQ(OutPixel(host, 0, 0), (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST_F(FilterRunTest, AFinalRunEndsWithEverythingFreed) {
  Host host(3, 3, 3, plugInModeRGBColor);
  TFilterParams params{};
  gParams = &params;
  SetPatternImage(static_cast<uint8_t*>(std::malloc(16)));
  DoFilter();
  gParams = nullptr;
  EXPECT_EQ(_byte, nullptr);
  EXPECT_EQ(_byte1, nullptr);
  EXPECT_EQ(params.PatternImage, nullptr);
  EXPECT_EQ(PatternImageOwned(), nullptr);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_EQ(host.progress.front(), (std::pair<int32_t, int32_t>{0, 100}));
  EXPECT_EQ(host.progress.back(), (std::pair<int32_t, int32_t>{0, 100}));
  EXPECT_EQ(host.progress.size(), 4u) << "0, 5, 10 while staging, 0 at the end";
}

// The final write-back gives the working buffers' pages back as their rows
// are done, in any order: a page with a row still to come keeps every byte.
// The stand-in engine's drawing: every third pixel a colour of its own
// (half of them not opaque), the rest left as the source.
void DrawEveryThirdPixel() {
  const size_t bytes = static_cast<size_t>(_rowbytes) * static_cast<size_t>(_height);
  std::memcpy(_byte, _byte1, bytes);
  for (size_t i = 0; 4 * i < bytes; i += 3) {
    const uint8_t px[4] = {uint8_t(i), uint8_t(i >> 3), uint8_t(200 - i), uint8_t(i % 2 ? 255 : 77)};
    std::memcpy(_byte + 4 * i, px, 4);
  }
}

// DrawEveryThirdPixel, first checking whether the run takes rows as they are drawn.
std::function<void()> DrawingWhereRowsAre(bool taken, const char* why) {
  return [=] {
    EXPECT_EQ(FinishedRowsSink() != nullptr, taken) << why;
    DrawEveryThirdPixel();
  };
}

// A render that hands its rows on: DrawEveryThirdPixel, then bands of
// `band` rows out of order, on two threads, each band's result rows
// spoilt once handed on (they may be gone). After each band the source's
// rows the render may still read (from `reach` above the lowest row not
// handed on) must be as staged; after `wholeAt` bands (when not negative)
// it asks for the whole source back, and every row must then be as staged.
void HandRowsOn(int band, int reach, int wholeAt, bool* gaveBack) {
  DrawEveryThirdPixel();
  const FinishedRows* sink = FinishedRowsSink();
  ASSERT_NE(sink, nullptr);
  const size_t row = size_t(_rowbytes);
  const std::vector<uint8_t> staged(_byte1, _byte1 + row * size_t(_height));
  auto asStaged = [&](int y0, int y1) {
    y0 = std::max(y0, 0), y1 = std::min(y1, _height);
    return y0 >= y1 || std::memcmp(_byte1 + size_t(y0) * row, staged.data() + size_t(y0) * row, size_t(y1 - y0) * row) == 0;
  };
  const int bands = (_height + band - 1) / band;
  std::vector<int> order(static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) order[size_t(b)] = b;
  // Each run of eight bands backwards: out of order, and yet the lowest
  // row still to draw moves on.
  for (size_t k = 0; k < order.size(); k += 8) std::reverse(order.begin() + long(k), order.begin() + long(std::min(order.size(), k + 8)));
  std::vector<bool> handed(static_cast<size_t>(bands), false);
  std::atomic<int> next{0};
  std::mutex lock;
  bool whole = false;
  auto hand = [&] {
    for (int k; (k = next.fetch_add(1)) < bands;) {
      const int y0 = order[size_t(k)] * band, y1 = std::min(_height, y0 + band);
      {
        // Counted as handed on first: the checks on another thread must not take it for one still to draw.
        std::lock_guard<std::mutex> hold(lock);
        handed[size_t(order[size_t(k)])] = true;
      }
      sink->drawn(y0, y1, reach, sink->context);
      std::memset(_byte + size_t(y0) * row, 0xEE, size_t(y1 - y0) * row);
      std::lock_guard<std::mutex> hold(lock);
      int low = 0;
      while (low < bands && handed[size_t(low)]) ++low;
      low *= band;
      if (whole) {
        EXPECT_TRUE(asStaged(0, _height)) << "after " << k << " bands";
      } else if (reach >= 0) {
        // The rows still to draw, and `reach` rows above the first of them.
        EXPECT_TRUE(asStaged(low - reach, low)) << "rows from " << low - reach << " after " << k;
        for (int b = low / band, seen = 0; b < bands && seen < 3; ++b) {
          if (handed[size_t(b)]) continue;
          EXPECT_TRUE(asStaged(b * band, (b + 1) * band)) << "band " << b << " after " << k;
          ++seen;
        }
      } else {
        EXPECT_TRUE(asStaged(0, 3 * band)) << "after " << k << " bands";
      }
      if (k == wholeAt) {
        sink->wholeAgain(sink->context);
        whole = true;
        EXPECT_TRUE(asStaged(0, _height)) << "staged again";
      }
    }
  };
  std::thread other(hand);
  hand();
  other.join();
  *gaveBack = !asStaged(0, 1);
}

// Where the render hands rows on as it draws them, they are written at once
// and never again (their working rows may be gone by the end); the rest is
// written after the engine, and the result is the one of a write-back after
// it. The staged source goes back behind the bands as far as the render
// says it reads no more, and comes back whole when the render asks.
TEST_F(FilterRunTest, RowsHandedOnByTheRenderAreWrittenAtOnceAndTheRestAfter) {
  struct Case {
    int32_t w, h;
    int16_t planes, depth;
    int reach, wholeAt;
    bool givesBack;  // the source's first rows go back (a picture mapped by pages)
  } cases[] = {
      {37, 29, 3, 8, 0, -1, false},    {37, 29, 4, 16, 5, -1, false},  {37, 29, 3, 16, -1, -1, false},
      {1024, 2100, 3, 8, 0, -1, true}, {1024, 2100, 3, 8, 40, -1, true}, {1024, 2100, 4, 8, 40, 60, false},
      {1024, 2100, 3, 8, -1, -1, false},
  };
  for (const Case& t : cases) {
    const std::string where = std::to_string(t.w) + " x " + std::to_string(t.h) + ", " + std::to_string(t.planes) +
                              " planes, depth " + std::to_string(t.depth) + ", reach " + std::to_string(t.reach) +
                              (t.wholeAt >= 0 ? ", whole again" : "");
    auto fill = [&](Host& h) {
      for (int32_t r = 0; r < t.h; ++r)
        for (int32_t c = 0; c < t.w; ++c) {
          std::vector<uint16_t> px;
          for (int k = 0; k < t.planes; ++k)
            px.push_back(uint16_t((r * 31 + c * 7 + k * 50) % 256 * (t.depth == 16 ? 128 : 1)));
          h.SetIn(r, c, px);
        }
    };
    std::vector<uint8_t> want;
    {
      Host plain(t.w, t.h, t.planes, plugInModeRGBColor, t.depth);
      fill(plain);
      gEngine = DrawingWhereRowsAre(true, "a final RGB run takes rows as they are drawn");
      DoFilter();
      ASSERT_EQ(plain.result, noErr) << where;
      want = plain.out;
    }
    Host banded(t.w, t.h, t.planes, plugInModeRGBColor, t.depth);
    fill(banded);
    bool gaveBack = false;
    gEngine = [&] { HandRowsOn(t.h > 100 ? 16 : 4, t.reach, t.wholeAt, &gaveBack); };
    DoFilter();
    ASSERT_EQ(banded.result, noErr) << where;
    EXPECT_TRUE(banded.out == want) << where;
    EXPECT_EQ(gaveBack, t.givesBack) << where;
  }
  EXPECT_EQ(FinishedRowsSink(), nullptr) << "taken back after the run";
  Host cmyk(4, 4, 4, plugInModeCMYKColor);
  cmyk.WithColourSpaceSuite();
  gEngine = DrawingWhereRowsAre(false, "CMYK is converted on the host's thread, after the render");
  DoFilter();
  EXPECT_EQ(cmyk.result, noErr);
}

// Rows go back as they are done, in any order, and no row still to come
// loses a byte; told for one buffer, the other keeps its rows.
TEST_F(FilterRunTest, WorkingRowsGoBackAsTheyAreDoneAndNoOtherRowIsLost) {
  constexpr ptrdiff_t kRows = 3001;
  constexpr size_t kRowBytes = 4 * 1001, kBytes = kRows * kRowBytes;
  for (const auto which : {WorkingRowsRelease::kBoth, WorkingRowsRelease::kResult}) {
    _byte = AllocZeroedWorkingBuffer(kBytes);  // large enough to be mapped by pages
    _byte1 = AllocZeroedWorkingBuffer(kBytes);
    ASSERT_TRUE(_byte && _byte1);
    std::memset(_byte, 0x5A, kBytes);
    std::memset(_byte1, 0xA5, kBytes);
    // Pieces of 1 to 40 rows (4 to 160 KB), in a shuffled order.
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> pieces;
    for (ptrdiff_t r = 0, k = 0; r < kRows; r = pieces.back().second, ++k)
      pieces.emplace_back(r, std::min(kRows, r + 1 + (k * 13) % 40));
    for (size_t i = pieces.size() - 1; i > 0; --i) std::swap(pieces[i], pieces[(i * 7919) % (i + 1)]);
    std::vector<bool> done(kRows, false);
    WorkingRowsRelease release(kRows, kRowBytes);
    for (size_t k = 0; k < pieces.size(); ++k) {
      release.Done(pieces[k].first, pieces[k].second, which);
      for (ptrdiff_t r = pieces[k].first; r < pieces[k].second; ++r) done[size_t(r)] = true;
      if (k % 61 != 0 && k + 1 != pieces.size()) continue;
      for (ptrdiff_t r = 0; r < kRows; ++r) {
        if (done[size_t(r)]) continue;
        for (size_t i = size_t(r) * kRowBytes; i < size_t(r + 1) * kRowBytes; i += 127) {
          ASSERT_EQ(_byte[i], 0x5A) << "row " << r << " after " << k << " pieces";
          ASSERT_EQ(_byte1[i], 0xA5) << "row " << r << " after " << k << " pieces";
        }
      }
    }
    // Every row done: the pages have gone back (they read as zero), the
    // source's only when it was told too.
    size_t zero = 0, zero1 = 0, kept1 = 0;
    for (size_t i = 0; i < kBytes; i += 4096) zero += _byte[i] == 0, zero1 += _byte1[i] == 0, kept1 += _byte1[i] == 0xA5;
    EXPECT_EQ(zero, (kBytes + 4095) / 4096);
    if (which == WorkingRowsRelease::kBoth) EXPECT_EQ(zero1, zero);
    else EXPECT_EQ(kept1, zero);
    EngineDelete();
  }
}

TEST_F(FilterRunTest, CmykIsConvertedThroughTheSuite) {
  for (int16_t planes : {4, 5}) {
    Host host(2, 1, planes, plugInModeCMYKColor);
    host.WithColourSpaceSuite();
    host.SetIn(0, 0, {11, 22, 33, 200, 255});
    EngineDraws(0, 1, {200, 100, 50, 128});
    DoFilter();
    ASSERT_EQ(host.result, noErr);
    // The fake suite puts R, G, B in the colour planes with no black.
    if (planes == 5) {
      EXPECT_EQ(OutPixel(host, 0, 1), (std::vector<uint16_t>{200, 100, 50, 255, 128})) << "unmultiplied, alpha in plane 4";
    } else {
      EXPECT_EQ(OutPixel(host, 0, 1), (std::vector<uint16_t>{100, 50, 25, 255}));
    }
    EXPECT_EQ(host.Out(0, 0, 3), 200) << "an untouched pixel keeps its own black";
    EXPECT_EQ(fake::Basic::Get().acquired, fake::Basic::Get().released);
  }
}

TEST_F(FilterRunTest, CmykWithoutTheSuiteFallsBackToThePlainConversions) {
  Host host(2, 1, 4, plugInModeCMYKColor);  // no colour-space suite
  host.SetIn(0, 0, {200, 150, 100, 230});
  host.SetIn(0, 1, {10, 10, 10, 10});
  gEngine = [] {
    // The staged colour must be set, and a drawn pixel must reach the output.
    const uint8_t cmyk[4] = {200, 150, 100, 230};
    uint8_t rgb[3];
    PlainHostCmykToRgb(cmyk, rgb);
    EXPECT_EQ(std::vector<uint8_t>(_byte1, _byte1 + 3), std::vector<uint8_t>(rgb, rgb + 3));
    std::memcpy(_byte, _byte1, 8);
    const uint8_t drawn[4] = {0, 128, 255, 255};
    std::memcpy(_byte + 4, drawn, 4);
  };
  DoFilter();
  ASSERT_EQ(host.result, noErr);
  EXPECT_EQ(OutPixel(host, 0, 0), (std::vector<uint16_t>{200, 150, 100, 230}));
  uint8_t want[4];
  const uint8_t rgb[3] = {0, 128, 255};
  PlainRgbToHostCmyk(rgb, want);
  EXPECT_EQ(OutPixel(host, 0, 1), (std::vector<uint16_t>{want[0], want[1], want[2], want[3]}));
}

TEST_F(FilterRunTest, SixteenBitRunsKeepUntouchedSamplesExact) {
  struct Case {
    int16_t mode, planes;
  } cases[] = {{plugInModeRGB48, 3}, {plugInModeRGB48, 4}, {plugInModeCMYK64, 4}, {plugInModeCMYK64, 5}};
  for (const Case& c : cases) {
    Host host(3, 2, c.planes, c.mode, 16);
    host.WithColourSpaceSuite();
    // Samples that 8 bits cannot hold exactly.
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) host.SetIn(y, x, {12345, 23456, 31001, 32768, 32768});
    EngineDraws(1, 2, {255, 0, 128, 255});
    DoFilter();
    ASSERT_EQ(host.result, noErr);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        if (y == 1 && x == 2) continue;
        for (int k = 0; k < c.planes; ++k) ASSERT_EQ(host.Out(y, x, k), host.In(y, x, k)) << c.mode << " " << k;
      }
    EXPECT_EQ(host.Out(1, 2, 0), 32768) << "255 widens to the host's full scale";
    EXPECT_EQ(host.Out(1, 2, 1), 0);
    EXPECT_EQ(host.Out(1, 2, 2), Widen8to16(128));
  }
}

TEST_F(FilterRunTest, UnsupportedModesAreCopiedThroughWithTheirTrueWidth) {
  struct Case {
    int16_t mode, planes, depth;
  } cases[] = {{plugInModeGrayScale, 1, 8}, {plugInModeGray16, 1, 16}, {plugInModeLabColor, 3, 8},
               {plugInModeRGBColor, 3, 32}};
  for (const Case& c : cases) {
    Host host(5, 3, c.planes, c.mode, c.depth);
    host.record.inRowBytes = host.record.outRowBytes = 5 * c.planes * std::max(1, c.depth / 8);
    host.in.assign(static_cast<size_t>(host.record.inRowBytes) * 3, 0);
    host.out.assign(host.in.size(), 0);
    host.record.inData = host.in.data();
    host.record.outData = host.out.data();
    for (size_t i = 0; i < host.in.size(); ++i) host.in[i] = static_cast<uint8_t>(i * 7 + 1);
    DoFilter();
    EXPECT_EQ(host.result, noErr);
    EXPECT_EQ(host.out, host.in) << "mode " << c.mode << " depth " << c.depth;
    EXPECT_EQ(gEngineRuns, 0);
  }
  EXPECT_NE(Alerts().find("Wrong Image mode!\\r\\n Image should be RGB or CMYK"), std::string::npos);
}

TEST_F(FilterRunTest, BuffersThatCannotBeHadEndWithMemFullAndTheImageUntouched) {
  Host host(4, 4, 3, plugInModeRGBColor);
  // The host says the pass is huge, and hands buffers that could not hold it.
  host.big.outRect32 = host.big.inRect32 = VRect{0, 0, 100000, 100000};
  host.record.inRowBytes = host.record.outRowBytes = 300000;
  host.in.assign(300000, 5);
  host.out.assign(300000, 6);
  host.record.inData = host.in.data();
  host.record.outData = host.out.data();
  DoFilter();
  EXPECT_EQ(host.result, memFullErr);
  EXPECT_EQ(host.out, std::vector<uint8_t>(300000, 6));
  EXPECT_EQ(_byte, nullptr);
  EXPECT_EQ(_byte1, nullptr);
  EXPECT_EQ(gEngineRuns, 0);
}

TEST_F(FilterRunTest, AnAllocationFailureInsideThePassIsCaught) {
  Host host(2, 2, 3, plugInModeRGBColor);
  gEngine = [] { throw HostAllocError(memFullErr); };
  EXPECT_NO_THROW(DoFilter());
  EXPECT_EQ(host.result, memFullErr);
  EXPECT_EQ(host.out, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(_byte, nullptr);
}

TEST_F(FilterRunTest, OutputTooShortForTheTileIsRefused) {
  Host host(4, 2, 3, plugInModeRGBColor);
  host.record.outRowBytes = 8;
  DoFilter();
  EXPECT_EQ(host.result, paramErr);
  EXPECT_EQ(gEngineRuns, 0);
}

TEST_F(FilterRunTest, WhileTheDialogRunsCmykProxiesAreWrittenAsRgba) {
  Host host(2, 1, 4, plugInModeCMYKColor);
  host.WithColourSpaceSuite();
  DialogActive = 1;
  ASSERT_EQ(AdvancedState(), noErr);
  EngineDraws(0, 0, {1, 2, 3, 4});
  DoFilter();
  DialogActive = 0;
  EXPECT_EQ(OutPixel(host, 0, 0), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_NE(_byte, nullptr) << "the dialog keeps its buffers between renders";
}

TEST_F(FilterRunTest, TheSilentRunRequestsTheWholeRectangleOnce) {
  Host host(3, 2, 3, plugInModeRGBColor);
  static int calls;
  calls = 0;
  host.big.inRect32 = host.big.outRect32 = VRect{0, 0, 0, 0};
  // The request sets the rectangles; the fake keeps the buffers it has.
  host.record.advanceState = [] {
    ++calls;
    Host* h = Host::Current();
    EXPECT_EQ(h->big.inRect32.bottom, 2);
    EXPECT_EQ(h->big.outRect32.right, 3);
    EXPECT_EQ(h->record.inputRate, 0x10000);
    return OSErr{noErr};
  };
  StartWithAdvanceState();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(host.result, noErr);
  EXPECT_EQ(gEngineRuns, 1);
  EXPECT_EQ(host.big.outRect32.bottom, 0) << "the rectangles are emptied afterwards";
}

}  // namespace

// A picture large enough for staging and write-back to share their rows out
// among threads: the same output on one thread and on several, drawn pixels
// from the result and every other sample the host's own.
// Big enough to be split among threads and, for CMYK, into several blocks
// of rows for the colour-space suite.
TEST_F(FilterRunTest, LargePicturesComeOutTheSameOnOneThreadAndOnSeveral) {
  struct Case {
    int16_t mode, planes, depth;
  } cases[] = {{plugInModeRGBColor, 3, 8}, {plugInModeRGB48, 3, 16}, {plugInModeCMYKColor, 5, 8},
               {plugInModeCMYK64, 5, 16}, {plugInModeCMYKColor, 4, 8}};
  for (const Case& c : cases) {
    const bool cmyk = c.planes >= 4;
    std::vector<uint8_t> outputs[2], staged[2];
    for (int run = 0; run < 2; ++run) {
      if (run == 0) setenv("TESSERLACE_THREADS", "1", 1);
      else setenv("TESSERLACE_THREADS", "5", 1);
      Host host(1100, 700, c.planes, c.mode, c.depth);
      if (cmyk) host.WithColourSpaceSuite();
      for (int32_t r = 0; r < 700; r += 3)
        for (int32_t col = 0; col < 1100; col += 5)
          host.SetIn(r, col, {uint16_t(r % 200), uint16_t(col % 250), 77, 255, 99});
      gEngine = [&staged, run] {
        const size_t bytes = static_cast<size_t>(_rowbytes) * static_cast<size_t>(_height);
        staged[run].assign(_byte1, _byte1 + bytes);
        std::memcpy(_byte, _byte1, bytes);
        for (int32_t r = 0; r < _height; r += 2)
          for (int32_t col = r % 7; col < _width; col += 7) {
            uint8_t* p = _byte + r * _rowbytes + 4 * col;
            p[0] = 250, p[1] = uint8_t(col), p[2] = uint8_t(r), p[3] = col % 3 ? 255 : 128;
          }
      };
      DoFilter();
      ASSERT_EQ(host.result, noErr);
      outputs[run] = host.out;
      auto wide = [&](int v) { return uint16_t(c.depth == 16 ? Widen8to16(uint8_t(v)) : v); };
      // Drawn in the last block, and untouched there (the host's own samples).
      const int32_t r = 698, col = 7 * 99 + r % 7;
      if (cmyk && c.planes == 5) {
        EXPECT_EQ(OutPixel(host, r, col),
                  (std::vector<uint16_t>{wide(250), wide(col % 256), wide(r % 256), wide(255), wide(255)}));
      } else if (!cmyk) {
        EXPECT_EQ(OutPixel(host, r, col), (std::vector<uint16_t>{wide(250), wide(col % 256), wide(r % 256)}));
      }
      EXPECT_EQ(OutPixel(host, 699, 1095)[1], host.In(699, 1095, 1)) << "untouched";
      EXPECT_EQ(OutPixel(host, 699, 1095)[0], host.In(699, 1095, 0)) << "untouched";
      EngineDelete();
    }
    unsetenv("TESSERLACE_THREADS");
    EXPECT_TRUE(staged[0] == staged[1]) << c.mode << ": staging differs between one thread and five";
    EXPECT_TRUE(outputs[0] == outputs[1]) << c.mode << ": output differs between one thread and five";
  }
}

namespace {

// The staging and write-back rules one pixel at a time, the suite given one
// colour a call: what the row and block loops must reproduce byte for byte.
struct Reference {
  const Host& host;
  bool deep() const { return host.record.depth == 16; }
  bool cmyk() const { return host.record.imageMode == plugInModeCMYKColor || host.record.imageMode == plugInModeCMYK64; }
  uint8_t Narrow(uint16_t v) const { return deep() ? Convert16to8(v) : static_cast<uint8_t>(v); }
  uint16_t Wide(uint8_t v) const { return deep() ? Widen8to16(v) : v; }

  std::vector<uint8_t> Staged(int32_t r, int32_t c) const {
    const int planes = host.record.planes;
    std::vector<uint8_t> d(4, 255);
    if (cmyk()) {
      if (deep()) {
        Color16 v;
        for (int k = 0; k < 4; ++k) v[k] = host.In(r, c, k);
        ColourSpace::Convert16(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, &v, 1);
        for (int k = 0; k < 3; ++k) d[k] = Convert16to8(v[k + 1]);
      } else {
        Color8 v;
        for (int k = 0; k < 4; ++k) v[k] = static_cast<uint8_t>(host.In(r, c, k));
        ColourSpace::Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, &v, 1);
        for (int k = 0; k < 3; ++k) d[k] = v[k + 1];
      }
      if (planes > 4) d[3] = Narrow(host.In(r, c, 4));
      return d;
    }
    for (int k = 0; k < 3; ++k) d[k] = Narrow(host.In(r, c, k));
    if (planes > 3) d[3] = Narrow(host.In(r, c, 3));
    return d;
  }

  // The host's samples for a result pixel over what was staged.
  std::vector<uint16_t> Written(int32_t r, int32_t c, const uint8_t* result, const uint8_t* staged) const {
    const int planes = host.record.planes;
    std::vector<uint16_t> out;
    if (std::memcmp(result, staged, 4) == 0) {
      for (int k = 0; k < planes; ++k) out.push_back(host.In(r, c, k));
      return out;
    }
    const uint8_t a = result[3];
    auto premultiplied = [&](int k) { return static_cast<uint8_t>(result[k] * (a / 255.0f)); };
    if (!cmyk()) {
      for (int k = 0; k < 3; ++k) out.push_back(Wide(planes < 4 && a != 255 ? premultiplied(k) : result[k]));
      if (planes >= 4) out.push_back(Wide(a));
      return out;
    }
    const bool plain = planes > 4 || a == 255;
    uint8_t rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = plain ? result[k] : premultiplied(k);
    if (deep()) {
      Color16 v = {32768, Widen8to16(rgb[0]), Widen8to16(rgb[1]), Widen8to16(rgb[2])};
      ColourSpace::Convert16(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, &v, 1);
      out.assign(v, v + 4);
    } else {
      Color8 v = {255, rgb[0], rgb[1], rgb[2]};
      ColourSpace::Convert8(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, &v, 1);
      out.assign(v, v + 4);
    }
    if (planes > 4) out.push_back(Wide(a));
    return out;
  }
};

struct Mode {
  int16_t mode, planes, depth;
  const char* name;
};
const Mode kModes[] = {{plugInModeRGBColor, 3, 8, "Rgb8"},      {plugInModeRGBColor, 4, 8, "Rgba8"},
                       {plugInModeRGB48, 3, 16, "Rgb16"},       {plugInModeRGB48, 4, 16, "Rgba16"},
                       {plugInModeCMYKColor, 4, 8, "Cmyk8"},    {plugInModeCMYKColor, 5, 8, "Cmyka8"},
                       {plugInModeCMYK64, 4, 16, "Cmyk16"},     {plugInModeCMYK64, 5, 16, "Cmyka16"}};

// One mode a test, so that the modes can run side by side.
class FilterRunModeTest : public FilterRunTest, public ::testing::WithParamInterface<Mode> {};

}  // namespace

// Every mode, depth and plane count, on rows padded past their pixels, at
// sizes from one pixel to several blocks of odd rows and columns (and a row
// longer than one suite call), on one thread and five, the largest through
// the whole pass: every staged byte and every written sample as the
// one-pixel rules give them.
TEST_P(FilterRunModeTest, StagingAndWriteBackMatchTheOnePixelRules) {
  const Mode& m = GetParam();
  struct Size {
    int32_t w, h;
  } sizes[] = {{1, 1}, {37, 23}, {33001, 3}, {1101, 703}};
  for (const Size& s : sizes) {
    for (const char* threads : {"1", "5"}) {
      setenv("TESSERLACE_THREADS", threads, 1);
      Host host(s.w, s.h, m.planes, m.mode, m.depth);
      const bool cmyk = m.planes >= 4 && m.mode != plugInModeRGBColor && m.mode != plugInModeRGB48;
      if (cmyk) host.WithColourSpaceSuite();
      // Rows an odd number of samples longer than their pixels.
      const int32_t rowBytes = host.record.inRowBytes + 3 * (m.depth == 16 ? 2 : 1);
      host.in.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(s.h), 0);
      host.out.assign(host.in.size(), 0);
      host.record.inData = host.in.data();
      host.record.outData = host.out.data();
      host.record.inRowBytes = host.record.outRowBytes = rowBytes;
      const int maxValue = m.depth == 16 ? 32768 : 255;
      uint32_t seed = 7u + static_cast<uint32_t>(s.w);
      auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
      for (int32_t r = 0; r < s.h; ++r)
        for (int32_t c = 0; c < s.w; ++c)
          for (int k = 0; k < m.planes; ++k) {
            const uint32_t v = next();
            // Mostly in range, with the 16-bit extremes and values over full
            // scale where the fake suite does not take them (it multiplies in int).
            uint16_t sample = static_cast<uint16_t>(v % (maxValue + 1));
            if (m.depth == 16 && v % 17 == 0 && (!cmyk || k == 4))
              sample = static_cast<uint16_t>(v % 3 == 0 ? 65535 : 32768 + v % 300);
            host.Put(host.in, host.Index(r, c, k), sample);
          }
      std::vector<uint8_t> staged, result;  // the working buffers go with the engine
      gEngine = [&] {
        const size_t bytes = static_cast<size_t>(_rowbytes) * static_cast<size_t>(_height);
        staged.assign(_byte1, _byte1 + bytes);
        std::memcpy(_byte, _byte1, bytes);
        // Drawn pixels opaque, half and fully transparent; some left as staged.
        for (int32_t r = 0; r < _height; ++r)
          for (int32_t c = 0; c < _width; ++c) {
            const uint32_t v = next();
            if (v % 3 == 0) continue;
            uint8_t* p = _byte + r * _rowbytes + 4 * c;
            p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
            p[3] = v % 5 == 0 ? 128 : v % 7 == 0 ? 0 : 255;
          }
        result.assign(_byte, _byte + bytes);
      };
      // The largest through the whole pass (the host's delivery included).
      if (s.w * s.h > 500000) {
        host.record.advanceState = [] { return OSErr{noErr}; };
        StartWithAdvanceState();
      } else {
        DoFilter();
      }
      ASSERT_EQ(host.result, noErr);
      ASSERT_EQ(staged.size(), static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 4);
      const Reference ref{host};
      int wrong = 0;
      for (int32_t r = 0; r < s.h && wrong < 3; ++r)
        for (int32_t c = 0; c < s.w && wrong < 3; ++c) {
          const size_t at = (static_cast<size_t>(r) * static_cast<size_t>(s.w) + static_cast<size_t>(c)) * 4;
          const uint8_t *st = &staged[at], *res = &result[at];
          const std::vector<uint8_t> wantStaged = ref.Staged(r, c);
          std::vector<uint16_t> got;
          for (int k = 0; k < m.planes; ++k) got.push_back(host.Out(r, c, k));
          const bool same = std::equal(wantStaged.begin(), wantStaged.end(), st) && got == ref.Written(r, c, res, st);
          if (!same) ++wrong;
          EXPECT_TRUE(same) << "mode " << m.mode << " planes " << m.planes << " " << s.w << "x" << s.h << " threads "
                            << threads << " at row " << r << " column " << c;
        }
      EngineDelete();
    }
  }
  unsetenv("TESSERLACE_THREADS");
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FilterRunModeTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
