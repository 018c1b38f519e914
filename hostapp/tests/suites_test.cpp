// The host's records, procs and suites, exercised from inside the probe filter.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hostapp/BufferSuite.h"
#include "hostapp/ColorEngine.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/SvgPath.h"
#include "ProbeFixture.h"

namespace {

using hostapp::Document;
using probe::ProbeTest;

// The remainder keeps each value for non-negative coordinates within 0 to 250, so it fits an 8-bit
// sample and can't equal 255. The plane step of 50 makes neighbouring planes differ: Pattern(3, 2,
// 3) = (21 + 26 + 150) % 251 = 197. The 64-bit arguments leave room for coordinates beyond 16
// bits.
uint16_t Pattern(int64_t x, int64_t y, int p) { return static_cast<uint16_t>((x * 7 + y * 13 + p * 50) % 251); }

// A one-layer document whose every sample follows Pattern (scaled for 16 bits).
Document PatternDocument(int32_t w, int32_t h, int16_t mode, bool transparency) {
  // The transparency plane is counted on top of the mode's colour channels, so an RGB document
  // with transparency has four planes and its last one, plane 3, follows Pattern as well.
  Document d = Document::Filled(w, h, static_cast<int16_t>(hostapp::ColorChannelsOfMode(mode) + (transparency ? 1 : 0)), mode, 0);
  const int planes = d.planes(d.targetLayer());
  // Samples are interleaved by pixel and rows follow each other without a gap: sample p of pixel
  // (x, y) is at (y * w + x) * planes + p. The checks further down index the layer the same way.
  // At 16 bits the largest value is 250 * 128 = 32000, under the host's maximum of 32768.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int p = 0; p < planes; ++p)
        d.targetLayer().samples[(static_cast<size_t>(y) * w + x) * planes + p] =
            static_cast<uint16_t>(Pattern(x, y, p) * (d.depth() == 16 ? 128 : 1));
  return d;
}

// Reads one sample from a buffer the host handed out. The coordinates count from the buffer's top
// left, not the document's, n is the number of samples per pixel and rowBytes is the stride in
// bytes even when the samples are 16 bits wide.
uint16_t SampleAt(const void* data, int32_t rowBytes, int64_t x, int64_t y, int n, int p, bool deep) {
  const uint8_t* b = static_cast<const uint8_t*>(data) + y * rowBytes + (x * n + p) * (deep ? 2 : 1);
  if (!deep) return *b;
  uint16_t v;
  // Copying the two bytes avoids any demand on the alignment of the address, which a cast to
  // uint16_t* would make.
  std::memcpy(&v, b, 2);
  return v;
}

// Asks for a rectangle that sticks out on all four sides, at several rates and paddings, and works
// out each expected sample from Pattern. Inside the document the rate picks every rate-th pixel;
// outside it the padding decides.
TEST_F(ProbeTest, InputIsSampledAtTheRateWithItsPadding) {
  const int32_t W = 10, H = 7;
  session_->SetDocument(PatternDocument(W, H, plugInModeRGBColor, false));
  struct Case {
    int rate;
    int16_t padding;
  };
  const Case cases[] = {{1, 0}, {1, 200}, {2, -1}, {3, 255}, {3, -1}, {2, -2}, {1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " padding " << c.padding);
    // The rectangle is in scaled coordinates, so the document's size is divided by the rate and
    // rounded up before the border is added. At rate 3 the 10 x 7 document becomes 4 x 3, and the
    // rectangle runs from row -1 to 4 and from column -2 to 6.
    const VRect in{-1, -2, (H + c.rate - 1) / c.rate + 1, (W + c.rate - 1) / c.rate + 2};
    // The lambda runs while the filter handles Start. An ASSERT that fails in it leaves the lambda
    // and not the test, so the next case still runs.
    EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                r->inRect = Rect{static_cast<int16_t>(in.top), static_cast<int16_t>(in.left),
                                 static_cast<int16_t>(in.bottom), static_cast<int16_t>(in.right)};
                // Planes 1 and 2 are asked for, so the buffer holds two samples per pixel and its
                // sample p is the document's plane p + 1.
                r->inLoPlane = 1;
                r->inHiPlane = 2;
                // The rate is a 16.16 fixed-point number, so 3 is passed as 0x30000.
                r->inputRate = c.rate << 16;
                r->inputPadding = c.padding;
                ASSERT_EQ(r->advanceState(), noErr);
                ASSERT_NE(r->inData, nullptr);
                const int64_t w = in.right - in.left, h = in.bottom - in.top;
                // Two samples per pixel would make a tight row even. An odd, larger stride shows
                // up any reader that derives the row length from the width instead of using
                // inRowBytes.
                EXPECT_GT(r->inRowBytes, w * 2) << "the stride is larger than the minimum";
                EXPECT_EQ(r->inRowBytes % 2, 1) << "and an odd number of samples";
                for (int64_t y = 0; y < h; ++y) {
                  for (int64_t x = 0; x < w; ++x) {
                    // Scaling comes before the bounds test: at rate 3, column 3 reads document
                    // column 9, the last one, while column 4 would be 12 and is outside.
                    int64_t sy = (in.top + y) * c.rate, sx = (in.left + x) * c.rate;
                    const bool outside = sy < 0 || sy >= H || sx < 0 || sx >= W;
                    // Padding -1 repeats the nearest edge pixel. The scaled position is what gets
                    // clamped, so at rate 3 row 3 becomes 9 and then 6, the last row, although 6
                    // is also what row 2 reads.
                    if (outside && c.padding == -1) sy = std::clamp<int64_t>(sy, 0, H - 1), sx = std::clamp<int64_t>(sx, 0, W - 1);
                    for (int p = 0; p < 2; ++p) {
                      const uint16_t got = SampleAt(r->inData, r->inRowBytes, x, y, 2, p, false);
                      // Padding of 0 or more is the fill value itself, and -2 is expected to leave
                      // the 0xA5 that the host puts into fresh memory. With -1 the position was
                      // clamped above, so the last branch serves both the edge copies and the
                      // pixels inside.
                      const uint16_t want = outside && c.padding >= 0 ? c.padding
                                            : outside && c.padding == -2 ? 0xA5
                                                                         : Pattern(sx, sy, p + 1);
                      ASSERT_EQ(got, want) << "at " << x << "," << y << " plane " << p;
                    }
                  }
                }
                // An empty rectangle says that no tile is left to deliver, so that Start isn't
                // followed by Continue.
                r->inRect = Rect{0, 0, 0, 0};
                *result = noErr;
              }),
              noErr);
  }
}

// Each case starts from a request that is valid as a whole and spoils it in one respect, so a
// refusal can be put down to that one change.
TEST_F(ProbeTest, BadRequestsAreRefused) {
  session_->SetDocument(PatternDocument(8, 8, plugInModeRGBColor, false));
  struct Case {
    const char* what;
    std::function<void(FilterRecord*)> set;
  };
  // An RGB document without transparency has planes 0 to 2, which makes 3 the first one out of
  // range. The mask padding is judged although the document has no selection. For -3, the
  // rectangle has to leave the document as well, here by the row above it.
  const Case cases[] = {
      {"plane beyond the document", [](FilterRecord* r) { r->inHiPlane = 3; }},
      {"negative plane", [](FilterRecord* r) { r->outLoPlane = -1; }},
      {"zero rate", [](FilterRecord* r) { r->inputRate = 0; }},
      {"padding 300", [](FilterRecord* r) { r->inputPadding = 300; }},
      {"padding -4", [](FilterRecord* r) { r->maskPadding = -4; }},
      {"inverted rectangle", [](FilterRecord* r) { r->outRect = Rect{5, 0, 2, 8}; }},
      {"outside with -3", [](FilterRecord* r) { r->inRect = Rect{-1, 0, 8, 8}, r->inputPadding = -3; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                // All fields are set again for each case, before c.set changes them, so nothing
                // spoiled by one case can reach the next.
                r->inRect = r->outRect = Rect{0, 0, 8, 8};
                r->inLoPlane = r->outLoPlane = 0;
                r->inHiPlane = r->outHiPlane = 2;
                r->inputRate = 0x10000;
                r->inputPadding = r->outputPadding = r->maskPadding = 0;
                c.set(r);
                *result = r->advanceState();
              }),
              paramErr)
        << c.what;
  }
  // Only Start and Continue get pixels.
  EXPECT_NE(session_->WriteBackAndDeliver(), noErr);
}

// Follows written bytes through the host: into the next, overlapping tile, into the document when
// Start ends, and nowhere when the run is cancelled.
TEST_F(ProbeTest, OutputIsTheCurrentPixelsAndGoesBackWithTheNextCall) {
  session_->SetDocument(PatternDocument(6, 4, plugInModeRGBColor, true));
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              r->outLoPlane = 0;
              r->outHiPlane = 3;
              // With transparency a pixel has four planes, so the four columns of this tile take
              // 16 bytes per row, the length of the memset below. The bytes between 16 and the
              // stride aren't touched.
              r->outRect = Rect{0, 0, 4, 4};
              ASSERT_EQ(r->advanceState(), noErr);
              EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 3, 2, 4, 3, false), Pattern(3, 2, 3));
              for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 9, 16);
              // An overlapping tile sees what the previous one wrote.
              r->outRect = Rect{0, 2, 4, 6};
              // This call first takes back the 9s and then fills the new tile, which is what lets
              // the overlap show them.
              ASSERT_EQ(r->advanceState(), noErr);
              // The tile now starts at column 2, so x = 1 is document column 3, which the first
              // tile wrote, and x = 2 is column 4, which it didn't reach and which still has
              // Pattern(4, 0, 0) = 28.
              EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 1, 0, 4, 0, false), 9);
              EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 2, 0, 4, 0, false), Pattern(4, 0, 0));
              // Twelve bytes are three pixels of four planes, so the write lands on buffer column
              // 3, document column 2 + 3 = 5.
              std::memset(static_cast<uint8_t*>(r->outData) + 3 * r->outRowBytes + 12, 7, 4);  // pixel (5, 3)
              // The last buffer is still pending here. No further advanceState is made, so the
              // commit is left to the end of Start.
              r->outRect = Rect{0, 0, 0, 0};
              *result = noErr;
            }),
            noErr);
  const Document& d = session_->document();
  EXPECT_EQ(d.targetLayer().samples[(0 * 6 + 0) * 4 + 0], 9);
  EXPECT_EQ(d.targetLayer().samples[(3 * 6 + 5) * 4 + 2], 7) << "the last buffer is committed when Start returns 0";
  // Pixel (4, 3) is the left neighbour of the one written and lay in the same tile. It must come
  // back unchanged, with (28 + 39) % 251 = 67.
  EXPECT_EQ(d.targetLayer().samples[(3 * 6 + 4) * 4 + 0], Pattern(4, 3, 0));

  // A failed run leaves the document as it was.
  const std::vector<uint16_t> before = d.targetLayer().samples;
  // The second advanceState hands the zeroed bytes to the host before the filter cancels. The host
  // therefore has to undo a write it already accepted, and not just drop a pending buffer.
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              r->outRect = Rect{0, 0, 4, 6};
              ASSERT_EQ(r->advanceState(), noErr);
              std::memset(r->outData, 0, 10);
              ASSERT_EQ(r->advanceState(), noErr);
              *result = userCanceledErr;
            }),
            userCanceledErr);
  EXPECT_EQ(session_->document().targetLayer().samples, before);
}

// The rows a window writes change, every other row keeps its samples, with
// the host's checks (copies) and without (the layer's own rows at the end),
// in a small layer (its rows copied as needed) and a large one (a
// copy-on-write view of it).
TEST_F(ProbeTest, AWindowsWritesKeepTheRestOfTheLayer) {
  // The pairs are width and height. Both layers are at least 9 rows high because the test writes
  // row 8; in the small one that is the last row, which the padded request also covers.
  for (const auto& size : {std::pair<int16_t, int16_t>{5, 9}, {1000, 400}}) {
    const int16_t W = size.first, H = size.second;  // lambdas capture variables, not bindings
    for (bool checks : {true, false}) {
      SCOPED_TRACE(testing::Message() << W << " x " << H << (checks ? " with checks" : " without"));
      session_->SetChecks(checks);
      session_->SetDocument(PatternDocument(W, H, plugInModeRGBColor, false));
      EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                  r->outLoPlane = 0;
                  r->outHiPlane = 2;
                  // Columns 1 to 3 of three planes make the 9 bytes that the memset writes per
                  // row.
                  r->outRect = Rect{3, 1, 5, 4};  // rows 3 and 4
                  ASSERT_EQ(r->advanceState(), noErr);
                  for (int y = 0; y < 2; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 9, 9);
                  // Below the layer, padded with its last row.
                  r->outputPadding = -1;
                  // Three rows are asked for, of which just the first, H - 1, is in the layer.
                  // Buffer row 2 stands for row H + 1 and must repeat row H - 1. For the 5 x 9
                  // layer that is Pattern(2, 8, 1) = 168.
                  r->outRect = Rect{static_cast<int16_t>(H - 1), 0, static_cast<int16_t>(H + 2), W};
                  ASSERT_EQ(r->advanceState(), noErr);
                  EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 2, 2, 3, 1, false), Pattern(2, H - 1, 1));
                  // The whole layer shows the window's writes and the rest as it was.
                  r->outputPadding = 0;
                  // By now the first window has been taken back and the padded one was left as it
                  // came, so this view must show the 9s at (2, 4) and the pattern everywhere else
                  // that is sampled.
                  r->outRect = Rect{0, 0, H, W};
                  ASSERT_EQ(r->advanceState(), noErr);
                  EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 2, 4, 3, 0, false), 9);
                  EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 0, 4, 3, 0, false), Pattern(0, 4, 0));
                  EXPECT_EQ(SampleAt(r->outData, r->outRowBytes, 2, 7, 3, 2, false), Pattern(2, 7, 2));
                  std::memset(static_cast<uint8_t*>(r->outData) + 8 * r->outRowBytes, 4, 3);  // pixel (0, 8)
                  // Start ends with the mark at (0, 8) in the pending buffer, so the loop below
                  // also checks that the final commit happened.
                  r->outRect = Rect{0, 0, 0, 0};
                  *result = noErr;
                }),
                noErr);
      // Every sample is compared, so a write that spills over a window's side or into the stride's
      // spare bytes would be noticed in a neighbouring pixel or row.
      const auto& s = session_->document().targetLayer().samples;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          for (int p = 0; p < 3; ++p) {
            // The bounds repeat the half-open Rect{3, 1, 5, 4}: the bottom row 5 and the right
            // column 4 aren't part of the window.
            const bool window = y >= 3 && y < 5 && x >= 1 && x < 4, marked = y == 8 && x == 0;
            ASSERT_EQ(s[(static_cast<size_t>(y) * W + x) * 3 + p], window ? 9 : marked ? 4 : Pattern(x, y, p))
                << x << "," << y << " plane " << p;
          }

      // Only a window written, then left: the layer keeps that window alone.
      session_->SetDocument(PatternDocument(W, H, plugInModeRGBColor, false));
      // No planes are set here. The 6 bytes written are two pixels of three planes, which holds as
      // long as the record's output planes are 0 to 2 when Start is called.
      EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                  r->outRect = Rect{6, 0, 7, 2};
                  ASSERT_EQ(r->advanceState(), noErr);
                  std::memset(r->outData, 1, 6);
                  r->outRect = Rect{0, 0, 0, 0};
                  *result = noErr;
                }),
                noErr);
      // Plane 1 alone is compared, the middle one of the three that the memset covers.
      const auto& t = session_->document().targetLayer().samples;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          ASSERT_EQ(t[(static_cast<size_t>(y) * W + x) * 3 + 1], y == 6 && x < 2 ? 1 : Pattern(x, y, 1)) << x << "," << y;

      // The whole layer written, then cancelled: the document as it was.
      session_->SetDocument(PatternDocument(W, H, plugInModeRGBColor, false));
      // A copy is needed, as a reference would follow whatever the run does to the layer and
      // compare it with itself.
      const std::vector<uint16_t> before = session_->document().targetLayer().samples;
      // Unlike the cancelled run in the test before, this one makes no second advanceState: every
      // row of the layer is written in a buffer that is still out when the filter cancels. Without
      // the checks that buffer may be the layer's own rows, so the restore must cover direct
      // writes too.
      EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                  r->outRect = Rect{0, 0, H, W};
                  r->outLoPlane = 0;
                  r->outHiPlane = 2;
                  ASSERT_EQ(r->advanceState(), noErr);
                  for (int y = 0; y < H; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 7, 3 * W);
                  *result = userCanceledErr;
                }),
                userCanceledErr);
      EXPECT_EQ(session_->document().targetLayer().samples, before);
      // And kept: the rows written, the rest of each row as it was.
      EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
                  // The same document is used again without SetDocument, which also shows that a
                  // cancelled run leaves the session fit for another.
                  r->outRect = Rect{0, 0, H, W};
                  ASSERT_EQ(r->advanceState(), noErr);
                  // Three bytes are the first pixel of a row, and just the even rows get them. The
                  // odd rows and column 1 are the neighbours that the check below expects to be
                  // unchanged.
                  for (int y = 0; y < H; y += 2) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 7, 3);
                  r->outRect = Rect{0, 0, 0, 0};
                  *result = noErr;
                }),
                noErr);
      const auto& u = session_->document().targetLayer().samples;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < 2; ++x)
          ASSERT_EQ(u[(static_cast<size_t>(y) * W + x) * 3], y % 2 == 0 && x == 0 ? 7 : Pattern(x, y, 0)) << x << "," << y;
    }
  }
}

// The classic road: Start names the first tile, each Continue fills one and names the next.
TEST_F(ProbeTest, ContinueIsCalledWhileTheFilterLeavesTilesToFill) {
  session_->SetDocument(PatternDocument(4, 6, plugInModeRGBColor, false));
  // The count has two uses: it numbers the calls and it picks the fill, so tile 1 gets 10, tile 2
  // gets 20 and tile 3 gets 30. The hook holds it by reference, so it has to live until Run
  // returns.
  int continues = 0;
  hook_ = [&](int16_t selector, FilterRecord* r, int16_t* result) {
    if (selector == filterSelectorStart) {
      // Start names the tile but doesn't call advanceState. The host has to deliver it before the
      // first Continue, which is why outData can be checked there at once.
      r->outRect = Rect{0, 0, 2, 4};
      r->outLoPlane = 0;
      r->outHiPlane = 2;
    } else if (selector == filterSelectorContinue) {
      ++continues;
      ASSERT_NE(r->outData, nullptr);
      for (int y = 0; y < 2; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 10 * continues, 12);
      // The bottom of the tile just filled is the top of the next: 0, 2, 4. At 6, the document's
      // height, an empty rectangle ends the loop, after three Continue calls.
      const int16_t next = static_cast<int16_t>(r->outRect.bottom);
      r->outRect = next < 6 ? Rect{next, 0, static_cast<int16_t>(next + 2), 4} : Rect{0, 0, 0, 0};
    } else if (selector == filterSelectorParameters) {
      // The hook takes these calls in place of the probe, so it makes the parameter handle itself.
      r->parameters = r->handleProcs->newProc(4);
    }
    *result = noErr;
  };
  // The address of hook_ is passed on, not a copy, so hook_ must stay alive and in place during
  // the run.
  setHook_(&probe::Trampoline, &hook_);
  EXPECT_EQ(session_->Run(), noErr);
  EXPECT_EQ(continues, 3);
  const auto& s = session_->document().targetLayer().samples;
  // One sample per tile: row 0 is in the first tile, row 3 in the second and row 5 in the third.
  EXPECT_EQ(s[(0 * 4 + 3) * 3 + 2], 10);
  EXPECT_EQ(s[(3 * 4 + 0) * 3 + 0], 20);
  EXPECT_EQ(s[(5 * 4 + 1) * 3 + 1], 30);
  std::vector<int16_t> road;
  for (const auto& step : session_->road()) road.push_back(step.first);
  // The selectors are Parameters (1), Prepare (2), Start (3), three times Continue (4) and Finish
  // (5).
  EXPECT_EQ(road, (std::vector<int16_t>{1, 2, 3, 4, 4, 4, 5}));
}

// Selects a 4 x 4 square whose left column is half selected, then writes 0 over it. The mask must
// reach the filter as it is, and the host, not the filter, must apply it to the result.
TEST_F(ProbeTest, SelectionSetsTheFilterRectangleAndBlendsTheResult) {
  Document d = PatternDocument(8, 6, plugInModeRGBColor, false);
  // The selection has one byte per pixel, row after row, 8 * 6 = 48 of them, with 255 for fully
  // selected.
  d.selection.assign(48, 0);
  for (int y = 1; y < 5; ++y)
    for (int x = 2; x < 6; ++x) d.selection[y * 8 + x] = x == 2 ? 128 : 255;
  session_->SetDocument(d);
  const Rect& f = session_->record().filterRect;
  // The rectangle bounds the pixels that aren't 0 and is half open: rows 1 to 4 and columns 2 to
  // 5. The half selected column counts as inside. SetDocument has already filled the record; no
  // run is needed for it.
  EXPECT_EQ((std::vector<int>{f.top, f.left, f.bottom, f.right}), (std::vector<int>{1, 2, 5, 6}));
  EXPECT_TRUE(session_->record().haveMask);
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              // All three rectangles are the same, so the mask's byte (x, y) belongs to the
              // output's pixel (x, y).
              r->outRect = r->maskRect = r->filterRect;
              r->outLoPlane = 0;
              r->outHiPlane = 2;
              r->maskRate = 0x10000;
              ASSERT_EQ(r->advanceState(), noErr);
              ASSERT_NE(r->maskData, nullptr);
              // As with pixel data, the mask's stride is larger than its four columns, and byte
              // maskRowBytes + 1 is row 1, column 1 of the tile: document pixel (3, 2).
              EXPECT_GT(r->maskRowBytes, 4);
              EXPECT_EQ(static_cast<uint8_t*>(r->maskData)[0], 128);
              EXPECT_EQ(static_cast<uint8_t*>(r->maskData)[r->maskRowBytes + 1], 255);
              for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes, 0, 12);
              r->outRect = r->maskRect = Rect{0, 0, 0, 0};  // done: no Continue wanted
              *result = noErr;
            }),
            noErr);
  const auto& s = session_->document().targetLayer().samples;
  EXPECT_EQ(s[(2 * 8 + 3) * 3], 0) << "fully selected: the result";
  // The old value keeps the weight 255 - 128 = 127 and the written 0 adds nothing; the second 127
  // is for rounding. Pattern(2, 2, 0) is 40, so (40 * 127 + 127) / 255 gives 20.
  EXPECT_EQ(s[(2 * 8 + 2) * 3], (Pattern(2, 2, 0) * 127 + 127) / 255) << "half selected: half way";
}

// At 40000 pixels the width doesn't fit a 16-bit coordinate. The filter has to switch to the
// 32-bit rectangles to reach the right end.
TEST_F(ProbeTest, ThirtyTwoBitRectanglesReachBeyondSixteenBits) {
  session_->SetDocument(PatternDocument(40000, 2, plugInModeRGBColor, false));
  EXPECT_EQ(session_->record().imageSize.h, 32767) << "the 16-bit fields saturate";
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              BigDocumentStruct* big = r->bigDocumentData;
              ASSERT_NE(big, nullptr);
              EXPECT_EQ(big->imageSize32.h, 40000);
              EXPECT_EQ(big->filterRect32.right, 40000);
              // The flag tells the host to take inRect32 instead of inRect, so it must be set
              // before advanceState.
              big->PluginUsing32BitCoordinates = 1;
              big->inRect32 = VRect{0, 39990, 2, 40000};
              r->inLoPlane = 0;
              r->inHiPlane = 2;
              ASSERT_EQ(r->advanceState(), noErr);
              // Buffer column 9 is document column 39990 + 9 = 39999, the last one, where the
              // pattern is 280106 % 251 = 241.
              EXPECT_EQ(SampleAt(r->inData, r->inRowBytes, 9, 1, 3, 2, false), Pattern(39999, 1, 2));
              // With the flag set, the 32-bit rectangle is the one that has to be emptied.
              big->inRect32 = VRect{0, 0, 0, 0};
              *result = noErr;
            }),
            noErr);
}

// Builds two documents from the same request, first CMYK at 8 bits and then RGB at 16, and checks
// the numbers a filter sees in each.
TEST_F(ProbeTest, CmykIsStoredInvertedAndSixteenBitsSpanTheHostRange) {
  hostapp::DocumentRequest req;
  hostapp::LayerImage l;
  l.name = "L";
  l.image.width = 4;
  l.image.height = 1;
  l.image.channels = 3;
  l.image.depth = 8;
  // Four RGB pixels: white, black, red and (10, 20, 30).
  l.image.samples = {255, 255, 255, 0, 0, 0, 255, 0, 0, 10, 20, 30};
  req.layers.push_back(l);
  req.cmyk = true;
  Document d;
  std::string error;
  ASSERT_TRUE(hostapp::BuildDocument(req, &d, &error)) << error;
  session_->SetDocument(d);
  EXPECT_EQ(session_->record().imageMode, plugInModeCMYKColor);
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              r->inRect = r->filterRect;
              r->inLoPlane = 0;
              r->inHiPlane = 3;
              ASSERT_EQ(r->advanceState(), noErr);
              const uint8_t* p = static_cast<const uint8_t*>(r->inData);
              // One row of four pixels with four planes, so 16 bytes can be read without the
              // stride. In the last pixel the stored black is the largest component, 30, and the
              // others are 255 minus their distance from it: 255 - (30 - 10) = 235, 245 and 255.
              EXPECT_EQ(std::vector<int>(p, p + 16), (std::vector<int>{255, 255, 255, 255,  // white: no ink
                                                                      255, 255, 255, 0,     // black: all black ink
                                                                      255, 0, 0, 255,       // red: magenta and yellow
                                                                      235, 245, 255, 30}));
              // The colour-space suite reads these bytes back to the same RGB.
              const void* suite = nullptr;
              ASSERT_EQ(r->sSPBasic->AcquireSuite(kPSColorSpaceSuite, 1, &suite), kSPNoError);
              // Colours are four bytes each. CMYK fills all four from index 0, while the RGB
              // result is read from indexes 1 to 3. The conversion is done in place.
              Color8 c[4];
              for (int i = 0; i < 4; ++i) std::memcpy(c[i], p + 4 * i, 4);
              ASSERT_EQ(static_cast<const PSColorSpaceSuite1*>(suite)->Convert8(plugIncolorServicesCMYKSpace,
                                                                                plugIncolorServicesRGBSpace, c, 4),
                        kSPNoError);
              EXPECT_EQ((std::vector<int>{c[3][1], c[3][2], c[3][3]}), (std::vector<int>{10, 20, 30}));
              r->sSPBasic->ReleaseSuite(kPSColorSpaceSuite, 1);
              *result = noErr;
            }),
            noErr);

  // 16 bits: a full 16-bit PNG sample is the host's 32768; writes above it are cut.
  l.image.depth = 16;
  l.image.samples = {65535, 0, 32768, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The request holds its own copy of the layer from push_back, so the changed depth and samples
  // must be assigned to it again.
  req.layers = {l};
  req.cmyk = false;
  ASSERT_TRUE(hostapp::BuildDocument(req, &d, &error)) << error;
  session_->SetDocument(d);
  EXPECT_EQ(session_->record().depth, 16);
  EXPECT_EQ(session_->record().imageMode, plugInModeRGB48);
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              r->inRect = r->outRect = r->filterRect;
              r->inLoPlane = r->outLoPlane = 0;
              r->inHiPlane = r->outHiPlane = 2;
              ASSERT_EQ(r->advanceState(), noErr);
              EXPECT_EQ(SampleAt(r->inData, r->inRowBytes, 0, 0, 3, 0, true), 32768);
              // The input 32768 is half of 65535 and must become half of the host's range, 16384.
              // Copying the sample or halving the whole range wrongly would show here or at 65535.
              EXPECT_EQ(SampleAt(r->inData, r->inRowBytes, 0, 0, 3, 2, true), 16384);
              // The minimum for four pixels of three planes is 24 bytes, a multiple of 4. A
              // remainder of 2 means that the stride was widened by an odd number of samples and
              // still keeps them on even offsets.
              EXPECT_EQ(r->inRowBytes % 4, 2) << "an odd number of 16-bit samples";
              // 60000 fits a uint16_t but is above 32768, so the cut has to happen when the host
              // takes the buffer back.
              const uint16_t big = 60000;
              std::memcpy(r->outData, &big, 2);
              r->inRect = r->outRect = Rect{0, 0, 0, 0};
              *result = noErr;
            }),
            noErr);
  EXPECT_EQ(session_->document().targetLayer().samples[0], 32768);
}

TEST_F(ProbeTest, HandlesAndBuffersArePoisonedTrackedAndCanFail) {
  // One failure is armed for each suite before the run. It has to reach the hook unspent, so an
  // allocation of a handle or buffer ahead of it would break the first checks.
  session_->handles().FailNextAllocations(1);
  session_->buffers().FailNextAllocations(1);
  EXPECT_EQ(InStart([&](FilterRecord* r, int16_t* result) {
              EXPECT_EQ(r->handleProcs->newProc(16), nullptr) << "the failing allocation";
              Handle h = r->handleProcs->newProc(16);
              ASSERT_NE(h, nullptr);
              Ptr p = r->handleProcs->lockProc(h, 0);
              // The last byte is read, so the fill is known to reach the end of the block.
              EXPECT_EQ(static_cast<uint8_t>(p[15]), 0xA5);
              // Growing could move the block while p still points into it; after the unlock the
              // same request must succeed.
              EXPECT_NE(r->handleProcs->setSizeProc(h, 32), noErr) << "a locked handle cannot grow";
              r->handleProcs->unlockProc(h);
              EXPECT_EQ(r->handleProcs->setSizeProc(h, 32), noErr);
              EXPECT_EQ(r->handleProcs->getSizeProc(h), 32);
              r->handleProcs->disposeProc(h);

              BufferID id = nullptr;
              EXPECT_EQ(r->bufferProcs->allocateProc(100, &id), memFullErr);
              // The space is read after the failed allocation, so the difference below is due to
              // the 100 bytes that follow.
              const int32_t space = r->bufferProcs->spaceProc();
              ASSERT_EQ(r->bufferProcs->allocateProc(100, &id), noErr);
              EXPECT_EQ(r->bufferProcs->spaceProc(), space - 100);
              EXPECT_EQ(static_cast<uint8_t>(r->bufferProcs->lockProc(id, 0)[99]), 0xA5);
              // With 100 bytes in use, the earlier amount is 100 too many. The refusal also sets
              // id to null, which drops the one reference to the live buffer; that is the buffer
              // counted after the run.
              EXPECT_EQ(r->bufferProcs->allocateProc(space, &id), memFullErr) << "beyond the space";
              EXPECT_EQ(id, nullptr);
              *result = noErr;
            }),
            noErr);
  EXPECT_EQ(session_->handles().LiveCount(), 0u);
  EXPECT_EQ(session_->buffers().LiveCount(), 1u) << "the buffer the filter never freed is seen";
}

// Buffers of every size, with the checks and without (where large ones come
// on huge pages): the whole block is the filter's, the space comes back.
TEST(BufferSuiteAlone, EveryBufferIsWholeAndGivesItsSpaceBack) {
  // The extra 3 bytes give the large sizes an end that isn't on a page or word boundary, where a
  // block that is cut short would show.
  struct Case {
    bool poison;
    int32_t size;
  } cases[] = {{true, 100}, {false, 100}, {true, (8 << 20) + 3}, {false, (8 << 20) + 3}, {false, 64 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.poison ? " poisoned" : " plain"));
    // Each case gets a new suite, so the space and the live count start afresh and one case can't
    // hide a leak in another.
    hostapp::BufferSuite suite;
    suite.SetPoison(c.poison);
    const int32_t space = suite.Space();
    BufferID id = nullptr;
    ASSERT_EQ(suite.Allocate(c.size, &id), noErr);
    EXPECT_EQ(suite.Space(), space - c.size);
    auto* p = reinterpret_cast<uint8_t*>(suite.Lock(id));
    ASSERT_NE(p, nullptr);
    if (c.poison) {
      // Without poison the content of a new buffer isn't specified, so it isn't checked.
      EXPECT_EQ(p[c.size - 1], 0xA5);
    }
    // Every byte is written. The three sampled ones, first, middle and last, then add up to 3 * 7
    // = 21.
    std::memset(p, 7, static_cast<size_t>(c.size));
    EXPECT_EQ(p[0] + p[c.size / 2] + p[c.size - 1], 21);
    suite.Unlock(id);
    suite.Free(id);
    EXPECT_EQ(suite.LiveCount(), 0u);
    EXPECT_EQ(suite.Space(), space);
  }
}

TEST_F(ProbeTest, SuitesByNameAndVersion) {
  // Seven of the nine rows are offered. Version 4 shows that a known name with an unknown version
  // is refused like an unknown name.
  struct Case {
    const char* name;
    int32_t version;
    bool offered;
  } cases[] = {{kPSActionDescriptorSuite, 2, true}, {kPSActionDescriptorSuite, 3, true},
               {kPSActionDescriptorSuite, 4, false}, {kPSActionReferenceSuite, 3, true},
               {kPSBasicActionControlSuite, 1, true}, {kPSDescriptorRegistrySuite, 1, true},
               {kPSColorSpaceSuite, 1, true}, {kPSChannelPortsSuite, 2, true},
               {"no such suite", 1, false}};
  // The result is left unset and InStart's return is ignored; the checks inside the lambda are the
  // test.
  InStart([&](FilterRecord* r, int16_t*) {
    for (const Case& c : cases) {
      // A pointer that isn't null goes in, so the null expected for a refused suite must have been
      // written by the call.
      const void* s = reinterpret_cast<const void*>(1);
      const SPErr err = r->sSPBasic->AcquireSuite(c.name, c.version, &s);
      EXPECT_EQ(err == kSPNoError && s != nullptr, c.offered) << c.name << " " << c.version;
      if (!c.offered) {
        EXPECT_EQ(s, nullptr);
      }
    }
    // The two versions of the descriptor suite count separately, and the refused requests add
    // nothing.
    EXPECT_EQ(session_->basic().Outstanding(), 7);
    for (const Case& c : cases)
      if (c.offered) r->sSPBasic->ReleaseSuite(c.name, c.version);
    // The surplus release must be refused without being counted, or the balance checked after the
    // run would fall below 0.
    EXPECT_NE(r->sSPBasic->ReleaseSuite(kPSColorSpaceSuite, 1), kSPNoError) << "released once too often";
  });
  EXPECT_EQ(session_->basic().Outstanding(), 0);
}

// Reads the saved path records of the work path through the property procs.
std::vector<uint8_t> WorkPathRecords(FilterRecord* r) {
  const OSType sig = PLUGIN_FOURCC('8', 'B', 'I', 'M');
  intptr_t count = 0, index = -1;
  // Plain numbers come back through the fourth argument and data through the handle in the fifth;
  // the one that isn't used is null.
  EXPECT_EQ(r->propertyProcs->getPropertyProc(sig, PLUGIN_FOURCC('n', 'u', 'p', 'a'), 0, &count, nullptr), noErr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(r->propertyProcs->getPropertyProc(sig, PLUGIN_FOURCC('w', 'k', 'p', 'a'), 0, &index, nullptr), noErr);
  Handle h = nullptr;
  EXPECT_EQ(r->propertyProcs->getPropertyProc(sig, PLUGIN_FOURCC('p', 'a', 't', 'h'), static_cast<int32_t>(index), nullptr, &h), noErr);
  if (!h) return {};
  const int32_t size = r->handleProcs->getSizeProc(h);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r->handleProcs->lockProc(h, 0));
  // The bytes are copied while the handle is locked. The caller of the proc owns the handle and
  // has to dispose of it, which the path test confirms by counting live handles.
  std::vector<uint8_t> bytes(p, p + size);
  r->handleProcs->unlockProc(h);
  r->handleProcs->disposeProc(h);
  return bytes;
}

// Reads a big-endian number. Two bytes go through int16_t, so FF FF becomes -1 and not 65535; 00
// 06 gives 6. The caller must make sure that at + bytes is within the vector.
int32_t BE(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return bytes == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

TEST_F(ProbeTest, WorkPathsArriveAsSavedPathRecords) {
  // Selectors 3 and 4 mark the length and the knots of an open subpath, 0 and 1 those of a closed
  // one. The last case returns to its start before Z, and that repeated point must not become a
  // fifth knot.
  struct Case {
    const char* svg;
    int16_t lengthSelector, knotSelector;
    std::vector<std::pair<double, double>> anchors;  // x, y in pixels
  } cases[] = {
      {"M 20 10 L 120 60", 3, 4, {{20, 10}, {120, 60}}},
      {"m10,10 h0 l40 0 0 40 -40 0 z", 0, 1, {{10, 10}, {50, 10}, {50, 50}, {10, 50}}},
      {"M10 10 L50 10 L50 50 L10 50 L10 10 Z", 0, 1, {{10, 10}, {50, 10}, {50, 50}, {10, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    Document d = Document::Filled(200, 100, 3, plugInModeRGBColor, 0);
    hostapp::DocumentPath path;
    std::string error;
    if (!hostapp::ParseSvgPath(c.svg, &path, &error)) {
      // The parser may refuse a path that has an h in it. For the other two a refusal fails the
      // test, as find returns npos. If the h path is accepted, it's checked like the rest.
      EXPECT_NE(std::string(c.svg).find('h'), std::string::npos) << error;  // H is outside the subset
      continue;
    }
    d.paths.push_back(path);
    d.workPath = 0;
    session_->SetDocument(d);
    InStart([&](FilterRecord* r, int16_t*) {
      const std::vector<uint8_t> b = WorkPathRecords(r);
      // A record is 26 bytes: one for the fill rule, one for the subpath's length, then one per
      // knot, so four anchors make 156. ASSERT stops here on any other size, which keeps the reads
      // below within the vector.
      ASSERT_EQ(b.size(), 26 * (2 + c.anchors.size()));
      EXPECT_EQ(BE(b, 0, 2), 6) << "the fill-rule record first";
      EXPECT_EQ(BE(b, 26, 2), c.lengthSelector);
      EXPECT_EQ(BE(b, 28, 2), static_cast<int32_t>(c.anchors.size()));
      for (size_t k = 0; k < c.anchors.size(); ++k) {
        const size_t at = 52 + 26 * k;
        EXPECT_EQ(BE(b, at, 2), c.knotSelector);
        // Positions are fractions of the document's height or width with 24 bits after the point,
        // and 16777216 is 1.0. Anchor (50, 10) in 200 x 100 gives y = 0.1, or 1677722 after
        // rounding, and x = 0.25, or 4194304.
        const int32_t y = static_cast<int32_t>(std::lround(c.anchors[k].second / 100 * 16777216));
        const int32_t x = static_cast<int32_t>(std::lround(c.anchors[k].first / 200 * 16777216));
        // After the 2-byte selector a knot has three points of 8 bytes, the vertical coordinate
        // before the horizontal one: 2 + 3 * 8 = 26.
        for (int point = 0; point < 3; ++point) {  // straight segments: controls sit on the anchor
          EXPECT_EQ(BE(b, at + 2 + 8 * static_cast<size_t>(point), 4), y) << "knot " << k << " point " << point;
          EXPECT_EQ(BE(b, at + 6 + 8 * static_cast<size_t>(point), 4), x) << "knot " << k << " point " << point;
        }
      }
    });
  }
  EXPECT_EQ(session_->handles().LiveCount(), 0u) << "the filter disposed every path handle";

  // Paths but no work path: the index is an error, the paths are still there.
  Document d = Document::Filled(20, 20, 3, plugInModeRGBColor, 0);
  hostapp::DocumentPath p;
  std::string error;
  ASSERT_TRUE(hostapp::ParseSvgPath("M1 1 C 2 2 3 3 4 4", &p, &error));
  d.paths.push_back(p);
  session_->SetDocument(d);
  InStart([&](FilterRecord* r, int16_t*) {
    intptr_t v = 0;
    // workPath was not set on this document, so asking for its index must fail, while the path can
    // still be fetched by its own index 0.
    EXPECT_NE(r->propertyProcs->getPropertyProc(PLUGIN_FOURCC('8', 'B', 'I', 'M'), PLUGIN_FOURCC('w', 'k', 'p', 'a'), 0, &v, nullptr), noErr);
    Handle h = nullptr;
    EXPECT_EQ(r->propertyProcs->getPropertyProc(PLUGIN_FOURCC('8', 'B', 'I', 'M'), PLUGIN_FOURCC('p', 'a', 't', 'h'), 0, nullptr, &h), noErr);
    // Two knots after the fill-rule and length records make four records, 104 bytes.
    EXPECT_EQ(r->handleProcs->getSizeProc(h), 26 * 4);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r->handleProcs->lockProc(h, 0));
    // The curve's first knot leaves towards (2, 2): y = 2/20 of the height.
    EXPECT_EQ(BE(std::vector<uint8_t>(b, b + 104), 52 + 18, 4), static_cast<int32_t>(std::lround(0.1 * 16777216)));
    r->handleProcs->disposeProc(h);
  });
}

TEST_F(ProbeTest, LayersAndChannelsAreDescribedAndReadable) {
  Document d = PatternDocument(5, 4, plugInModeRGBColor, false);
  d.targetLayer().name = "Back";
  std::string error;
  // The number is the value the layer's samples are filled with. Top is added last and is the
  // target; its 200 is what the read of the target's transparency expects.
  ASSERT_TRUE(d.AddLayer("Hidden", true, 40, &error));
  d.layers.back().visible = false;
  ASSERT_TRUE(d.AddLayer("Top", true, 200, &error));
  session_->SetDocument(d);
  InStart([&](FilterRecord* r, int16_t*) {
    ReadImageDocumentDesc* doc = r->documentInfo;
    ASSERT_NE(doc, nullptr);
    EXPECT_LE(doc->minVersion, 2);
    EXPECT_GE(doc->maxVersion, 2);
    std::vector<std::string> names;
    // The descriptors form a linked list that starts with the bottom layer and has hidden layers
    // in it too.
    for (ReadLayerDesc* l = doc->layersDescriptor; l; l = l->next) names.push_back(l->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Hidden", "Top"}));
    const ReadLayerDesc* back = doc->layersDescriptor;
    // Back was made without transparency and so has no such channel, while the added layers do.
    EXPECT_EQ(back->transparency, nullptr);
    EXPECT_NE(back->next->transparency, nullptr);
    int n = 0;
    for (ReadChannelDesc* c = doc->targetCompositeChannels; c; c = c->next) ++n;
    // The three colour channels are counted; transparency has its own pointer and isn't in this
    // list.
    EXPECT_EQ(n, 3);
    EXPECT_NE(doc->targetTransparency, nullptr);

    const void* s = nullptr;
    ASSERT_EQ(r->sSPBasic->AcquireSuite(kPSChannelPortsSuite, 2, &s), kSPNoError);
    auto* ports = static_cast<const PSChannelPortsSuite1*>(s);
    // A padded plane, as a planar buffer with a border lays it out.
    const int pad = 2, pw = 5 + 2 * pad, ph = 4 + 2 * pad;
    std::vector<uint8_t> plane(static_cast<size_t>(pw * ph), 0xEE);
    // Strides and offsets are in bits. A row is 9 * 8 = 72 bits, and the offset 2 * (8 + 72) = 160
    // bits is byte 20, which is row 2, column 2, the first pixel inside the border.
    PixelMemoryDesc m{plane.data(), pw * 8, 8, pad * (8 + pw * 8), 8};
    const ReadChannelDesc* green = back->compositeChannelsList->next;
    Boolean can = 0;
    EXPECT_EQ(ports->CanRead(green->port, &can), kSPNoError);
    EXPECT_TRUE(can);
    VRect rect{0, 0, 4, 5};
    ASSERT_EQ(ports->ReadPixelsFromLevel(green->port, 0, &rect, &m), kSPNoError);
    // Index (2 + 3) * 9 + 2 + 4 = 51 is document pixel (4, 3), the far corner. The two checks
    // after it look at the rows directly above and below the image.
    EXPECT_EQ(plane[static_cast<size_t>((pad + 3) * pw + pad + 4)], Pattern(4, 3, 1));
    EXPECT_EQ(plane[static_cast<size_t>((pad - 1) * pw + pad)], 0xEE) << "the border is not touched";
    EXPECT_EQ(plane[static_cast<size_t>((pad + 4) * pw + pad)], 0xEE);
    // The record's read proc, 16 bits out of an 8-bit channel, a rectangle cut to the document.
    std::vector<uint16_t> wide(12, 1);
    PixelMemoryDesc m16{wide.data(), 3 * 16, 16, 0, 16};
    // The rectangle is 4 rows by 3 columns, as large as the buffer, but the document ends at row 4
    // and column 5, so wrote is {2, 3, 4, 5}. The written part keeps its place in the buffer.
    VRect want{2, 3, 6, 6}, wrote{};
    PSScaling same{want, want};
    ASSERT_EQ(r->channelPortProcs->readPixelsProc(doc->targetTransparency->port, &same, &want, &m16, &wrote), noErr);
    EXPECT_EQ((std::vector<int>{wrote.top, wrote.left, wrote.bottom, wrote.right}), (std::vector<int>{2, 3, 4, 5}));
    // Opaque 255 maps to 32768, so 200 becomes (200 * 32768 + 127) / 255 = 25700.
    EXPECT_EQ(wide[0], (200 * 32768 + 127) / 255);
    EXPECT_EQ(wide[2], 1) << "beyond the document: not written";
    // At its own scale from another place: the source moved against the destination.
    std::vector<uint8_t> moved(6, 0);
    PixelMemoryDesc m8{moved.data(), 3 * 8, 8, 0, 8};
    VRect at{0, 0, 2, 3};
    // Source and destination are both 2 x 3, so nothing is scaled and only the origin moves:
    // destination (0, 0) reads document pixel (2, 1), which is 77 in the green plane.
    PSScaling shifted{VRect{1, 2, 3, 5}, at};
    ASSERT_EQ(r->channelPortProcs->readPixelsProc(green->port, &shifted, &at, &m8, &wrote), noErr);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(moved[static_cast<size_t>(3 * y + x)], Pattern(x + 2, y + 1, 1)) << x << "," << y;
    r->sSPBasic->ReleaseSuite(kPSChannelPortsSuite, 2);
  });
}

TEST_F(ProbeTest, ActionControlNamesTheTargetLayerAndItsVisibility) {
  Document d = Document::Filled(3, 3, 3, plugInModeRGBColor, 0);
  std::string error;
  ASSERT_TRUE(d.AddLayer("Glass", false, 0, &error));
  d.layers.back().visible = false;
  ASSERT_TRUE(d.AddLayer("Frost", true, 0, &error));
  session_->SetDocument(d);
  InStart([&](FilterRecord* r, int16_t*) {
    const void* a = nullptr;
    const void* b = nullptr;
    const void* c = nullptr;
    ASSERT_EQ(r->sSPBasic->AcquireSuite(kPSActionDescriptorSuite, 2, &a), kSPNoError);
    ASSERT_EQ(r->sSPBasic->AcquireSuite(kPSActionReferenceSuite, 2, &b), kSPNoError);
    ASSERT_EQ(r->sSPBasic->AcquireSuite(kPSBasicActionControlSuite, 1, &c), kSPNoError);
    auto* desc = static_cast<const PSActionDescriptorProcs*>(a);
    auto* ref = static_cast<const PSActionReferenceProcs*>(b);
    auto* control = static_cast<const PSBasicActionControlProcs*>(c);
    // Builds a reference from the wanted property followed by the layer it belongs to, runs Get
    // and frees the reference whether or not Get worked. A descriptor that comes back in out
    // belongs to the caller.
    auto ask = [&](std::function<void(PIActionReference)> layer, DescriptorKeyID key, PIActionDescriptor* out) {
      PIActionReference rf = nullptr;
      ref->Make(&rf);
      ref->PutProperty(rf, PLUGIN_FOURCC('P', 'r', 'p', 'r'), key);
      layer(rf);
      const SPErr err = control->Get(out, rf);
      ref->Free(rf);
      return err;
    };
    PIActionDescriptor result = nullptr;
    ASSERT_EQ(ask([&](PIActionReference rf) { ref->PutEnumerated(rf, PLUGIN_FOURCC('L', 'y', 'r', ' '), PLUGIN_FOURCC('e', 'n', 'u', 'm'), PLUGIN_FOURCC('T', 'r', 'g', 't')); },
                  PLUGIN_FOURCC('N', 'm', ' ', ' '), &result),
              kSPNoError);
    uint32_t length = 0;
    ASSERT_EQ(desc->GetStringLength(result, PLUGIN_FOURCC('N', 'm', ' ', ' '), &length), kSPNoError);
    // One more char than the reported length leaves room for the closing zero that EXPECT_STREQ
    // needs.
    std::vector<char> name(length + 1);
    desc->GetString(result, PLUGIN_FOURCC('N', 'm', ' ', ' '), name.data(), length + 1);
    EXPECT_STREQ(name.data(), "Frost");
    desc->Free(result);
    for (const char* layer : {"Glass", "Frost"}) {
      ASSERT_EQ(ask([&](PIActionReference rf) { ref->PutName(rf, PLUGIN_FOURCC('L', 'y', 'r', ' '), layer); },
                    PLUGIN_FOURCC('V', 's', 'b', 'l'), &result),
                kSPNoError);
      // 2 is neither true nor false, so a GetBoolean that reports success without writing would
      // fail the comparison for both layers.
      Boolean visible = 2;
      EXPECT_EQ(desc->GetBoolean(result, PLUGIN_FOURCC('V', 's', 'b', 'l'), &visible), kSPNoError);
      EXPECT_EQ(visible, std::string(layer) == "Frost") << layer;
      desc->Free(result);
    }
    // An unknown name must fail in Get. No descriptor is made then, so nothing is freed after this
    // call, and the live counts after the run confirm it.
    EXPECT_NE(ask([&](PIActionReference rf) { ref->PutName(rf, PLUGIN_FOURCC('L', 'y', 'r', ' '), "Nobody"); },
                  PLUGIN_FOURCC('V', 's', 'b', 'l'), &result),
              kSPNoError);
    r->sSPBasic->ReleaseSuite(kPSActionDescriptorSuite, 2);
    r->sSPBasic->ReleaseSuite(kPSActionReferenceSuite, 2);
    r->sSPBasic->ReleaseSuite(kPSBasicActionControlSuite, 1);
  });
  EXPECT_EQ(session_->descriptors().LiveCount(), 0u);
  EXPECT_EQ(session_->references().LiveCount(), 0u);
}

TEST_F(ProbeTest, ColorServicesPickFromTheScriptAndConvertExactly) {
  hostapp::PickerAnswer red;
  ASSERT_TRUE(hostapp::ParsePickerAnswer("200,10,30", &red));
  // The script is a queue: the first request takes the colour, the second the cancel, and the
  // third finds it empty.
  session_->colorServices().AddPickerAnswer(red);
  session_->colorServices().AddPickerAnswer(hostapp::PickerAnswer{});  // cancel
  InStart([&](FilterRecord* r, int16_t*) {
    Str255 prompt;
    // The prompt is a Pascal string: byte 0 holds the length, 16, and the text follows without a
    // closing zero.
    prompt[0] = 16;
    std::memcpy(&prompt[1], "Select Ink Color", 16);
    ColorServicesInfo info{};
    // The caller states the record's size, and the host checks it before anything else is used;
    // the last check here passes 20 to be refused.
    info.infoSize = sizeof info;
    info.selector = plugIncolorServicesChooseColor;
    info.sourceSpace = info.resultSpace = plugIncolorServicesRGBSpace;
    info.selectorParameter.pickerPrompt = &prompt;
    ASSERT_EQ(r->colorServices(&info), noErr);
    EXPECT_EQ((std::vector<int>{info.colorComponents[0], info.colorComponents[1], info.colorComponents[2]}),
              (std::vector<int>{200, 10, 30}));
    EXPECT_EQ(r->colorServices(&info), userCanceledErr);
    EXPECT_EQ(r->colorServices(&info), userCanceledErr) << "an empty script cancels";

    ColorServicesInfo conv{};
    conv.infoSize = sizeof conv;
    conv.selector = plugIncolorServicesConvertColor;
    // Each value makes a colour from v, its complement and its half, so the largest component
    // changes from red to green and both ends of the range are covered. For 77 that is (77, 178,
    // 38).
    for (int v : {0, 1, 77, 128, 254, 255}) {
      const int16_t rgb[3] = {static_cast<int16_t>(v), static_cast<int16_t>(255 - v), static_cast<int16_t>(v / 2)};
      conv.sourceSpace = plugIncolorServicesRGBSpace;
      conv.resultSpace = plugIncolorServicesCMYKSpace;
      std::memcpy(conv.colorComponents, rgb, sizeof rgb);
      ASSERT_EQ(r->colorServices(&conv), noErr);
      // The result of the first call stays in colorComponents as the input of the second, so
      // swapping the spaces is all it takes to go back. The round trip must be exact, with no
      // tolerance.
      std::swap(conv.sourceSpace, conv.resultSpace);
      ASSERT_EQ(r->colorServices(&conv), noErr);
      EXPECT_EQ((std::vector<int>{conv.colorComponents[0], conv.colorComponents[1], conv.colorComponents[2]}),
                (std::vector<int>{rgb[0], rgb[1], rgb[2]}));
    }
    conv.infoSize = 20;
    EXPECT_EQ(r->colorServices(&conv), paramErr) << "a record too small";
  });
  // Each request to choose a colour records its prompt, also when it ends in a cancel. The
  // conversions record none.
  ASSERT_EQ(session_->colorServices().prompts().size(), 3u);
  EXPECT_EQ(session_->colorServices().prompts()[0], "Select Ink Color");
}

// The probe's own behaviour: it keeps a run count in the registry and records it.
TEST_F(ProbeTest, RegistryAndRecordedDescriptorCarryValuesBetweenSessions) {
  // The process id in the name keeps test processes that run at the same time from sharing a
  // count. A file left under that name is removed first, as the first run must start from nothing.
  const std::string file = ::testing::TempDir() + "probe-registry-" + std::to_string(getpid());
  std::remove(file.c_str());
  // The destructor removes the file on every way out of the test, also when an ASSERT returns
  // early.
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } removeAtEnd{file};
  std::string error;
  int32_t counts[2] = {0, 0};
  // Declared outside the loop and filled again by each run, so after the loop it holds what the
  // second run recorded.
  hostapp::ActionDescriptor recorded;
  for (int run = 0; run < 2; ++run) {
    // Each run has a session of its own, so the registry file is the one thing that can carry the
    // count from the first to the second.
    hostapp::HostSession s(probe::Module());
    ASSERT_TRUE(s.registry().UseFile(file, &error)) << error;
    s.SetDocument(PatternDocument(4, 4, plugInModeRGBColor, false));
    hostapp::ActionDescriptor play;
    // The first run plays an empty descriptor and the second one a level. 0.25 has an exact binary
    // form, so the recorded number can be compared with ==.
    if (run == 1) play.Put(PLUGIN_FOURCC('L', 'e', 'v', 'l'), hostapp::DescriptorValue::Float(0.25));
    s.PlayDescriptor(&play, plugInDialogSilent);
    ASSERT_EQ(s.Run(), noErr);
    ASSERT_TRUE(s.TakeRecordedDescriptor(&recorded, &error)) << error;
    // Find gives a null pointer for a missing key, so the test stops here before the next line
    // reads through it.
    ASSERT_TRUE(recorded.Find(PLUGIN_FOURCC('C', 'n', 't', 'r')));
    counts[run] = recorded.Find(PLUGIN_FOURCC('C', 'n', 't', 'r'))->integer;
    EXPECT_EQ(s.lastProgress(), std::make_pair(0, 100));
    EXPECT_EQ(s.buffers().LiveCount(), 0u);
    EXPECT_EQ(s.basic().Outstanding(), 0);
    EXPECT_EQ(s.handles().LiveCount(), 1u) << "only the parameter handle remains";
  }
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 2) << "the count came back from the registry file";
  EXPECT_EQ(recorded.Find(PLUGIN_FOURCC('L', 'e', 'v', 'l'))->number, 0.25) << "the played value was used and recorded";
}

}  // namespace
