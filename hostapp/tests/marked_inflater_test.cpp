// The marked inflater against zlib: whole streams of every level and
// strategy, runs begun at any block and given their window afterwards, the
// scan for dynamic blocks, and damaged data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hostapp/MarkedInflater.h"

namespace {

using namespace hostapp;
using Bytes = std::vector<uint8_t>;

struct Rng {
  uint64_t s;
  uint32_t operator()() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  size_t Below(size_t n) {
    const uint64_t high = operator()();  // one draw after the other, the same with every compiler
    return n ? static_cast<size_t>((high << 31 ^ operator()()) % n) : 0;
  }
};

enum Kind { kImage, kRandom, kRuns, kText, kPattern, kMixed };
const char* const kKindNames[] = {"image rows", "random bytes", "runs", "text", "a repeated 1 KB", "mixed"};

Bytes Make(Kind kind, size_t size, uint64_t seed) {
  Rng rng{seed * 7919 + static_cast<uint64_t>(kind)};
  Bytes b;
  b.reserve(size + 4096);
  static const char* const kWords[] = {"the", "filter", "of", "a", "tile", "pattern", "and", "its", "edges", "render",
                                       "to", "colour", "image", "rows", "with", "preset", "settings", "in", "layer"};
  Bytes pattern(1024);
  for (uint8_t& v : pattern) v = static_cast<uint8_t>(rng());
  while (b.size() < size) {
    const Kind k = kind == kMixed ? static_cast<Kind>(rng() % 5) : kind;
    const size_t piece = kind == kMixed ? 1000 + rng() % 20000 : size - b.size();
    const size_t stop = b.size() + piece;
    switch (k) {
      case kImage: {
        // A 3-channel image as PNG holds it: ramps with a little noise, each
        // row after its filter type, raw or less the pixel before or above.
        const size_t width = 317, row = 1 + 3 * width;
        Bytes above(3 * width), pixels(3 * width);
        for (size_t y = b.size() / row; b.size() < stop; ++y) {
          const int type = static_cast<int>(y % 3);
          for (size_t i = 0; i < 3 * width; ++i)
            pixels[i] = static_cast<uint8_t>(i / 3 * (i % 3 + 1) / 2 + y * 2 + (rng() % 4 ? 0 : rng() % 5));
          b.push_back(static_cast<uint8_t>(type));
          for (size_t i = 0; i < 3 * width; ++i)
            b.push_back(static_cast<uint8_t>(pixels[i] - (type == 1   ? (i >= 3 ? pixels[i - 3] : 0)
                                                          : type == 2 ? above[i]
                                                                      : 0)));
          above.swap(pixels);
        }
        break;
      }
      case kRandom:
        while (b.size() < stop) b.push_back(static_cast<uint8_t>(rng()));
        break;
      case kRuns:
        while (b.size() < stop) b.insert(b.end(), 1 + rng() % 3000, static_cast<uint8_t>(rng()));
        break;
      case kText:
        while (b.size() < stop) {
          const char* w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
          b.insert(b.end(), w, w + std::strlen(w));
          b.push_back(rng() % 12 ? ' ' : '\n');
        }
        break;
      default:  // kPattern: most bytes copied from 1 KB back, one in ~200 not
        for (size_t i = b.size(); i < stop; ++i)
          b.push_back(rng() % 200 ? pattern[i % 1024] : static_cast<uint8_t>(rng()));
        break;
    }
  }
  b.resize(size);
  return b;
}

// Raw deflate as zlib writes it; with `flushEvery`, every so many bytes end in
// a flush of each kind by turns (empty stored and fixed blocks among them).
Bytes Deflate(const Bytes& in, int level, int strategy, int memLevel, size_t flushEvery) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, memLevel, strategy), Z_OK);
  Bytes out(deflateBound(&s, static_cast<uLong>(in.size())) + 64 + (flushEvery ? in.size() / flushEvery * 16 : 0));
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  static const int kFlushes[] = {Z_SYNC_FLUSH, Z_PARTIAL_FLUSH, Z_FULL_FLUSH, Z_BLOCK};
  for (size_t at = 0, turn = 0;; ++turn) {
    const size_t n = std::min(flushEvery ? flushEvery : in.size(), in.size() - at);
    s.next_in = const_cast<Bytef*>(in.data() + at);
    s.avail_in = static_cast<uInt>(n);
    at += n;
    if (at == in.size()) {
      EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
      break;
    }
    EXPECT_EQ(deflate(&s, kFlushes[turn % 4]), Z_OK);
  }
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

int Bit(const uint8_t* z, size_t i) { return z[i / 8] >> (i % 8) & 1; }

struct Block {
  size_t bit, out;  // where it begins, and the bytes made before it
  int type;         // 0 stored, 1 fixed, 2 dynamic; -1 for the stream's end
  bool final;
};

// A stream's blocks where zlib's own inflate stops between them (Z_BLOCK),
// then one more entry for the end of its last block.
std::vector<Block> Blocks(const Bytes& z, size_t outSize) {
  std::vector<Block> blocks;
  auto begins = [&](size_t bit, size_t out) {
    blocks.push_back({bit, out, Bit(z.data(), bit + 1) | Bit(z.data(), bit + 2) << 1, Bit(z.data(), bit) == 1});
  };
  begins(0, 0);
  z_stream s{};
  inflateInit2(&s, -15);
  Bytes out(outSize + 1);
  s.next_in = const_cast<Bytef*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    const int ret = inflate(&s, Z_BLOCK);
    if (ret == Z_STREAM_END) break;
    if (ret != Z_OK) {
      ADD_FAILURE() << "zlib: " << (s.msg ? s.msg : "no progress");
      break;
    }
    if (s.data_type & 128) {
      const size_t bit = s.total_in * 8 - (s.data_type & 7);
      if (s.data_type & 64) blocks.push_back({bit, s.total_out, -1, false});
      else begins(bit, s.total_out);
    }
  }
  inflateEnd(&s);
  EXPECT_EQ(blocks.back().type, -1);
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_LT(blocks[i - 1].bit, blocks[i].bit);
  return blocks;
}

// zlib inflating `len` bytes from the block at `bit`, the bytes made before
// it being dict[0, n): false where a copy reaches past them (or on bad data).
bool ZlibFrom(const uint8_t* z, size_t size, size_t bit, size_t len, const uint8_t* dict, size_t n, Bytes* out) {
  z_stream s{};
  inflateInit2(&s, -15);
  size_t at = bit / 8;
  if (bit % 8) inflatePrime(&s, static_cast<int>(8 - bit % 8), z[at++] >> (bit % 8));
  if (n) inflateSetDictionary(&s, dict, static_cast<uInt>(n));
  out->assign(len, 0);
  s.next_in = const_cast<Bytef*>(z + at);
  s.avail_in = static_cast<uInt>(size - at);
  s.next_out = out->data();
  s.avail_out = static_cast<uInt>(len);
  int ret = Z_OK;
  while (s.avail_out && ret == Z_OK) ret = inflate(&s, Z_NO_FLUSH);
  inflateEnd(&s);
  return s.avail_out == 0 && ret != Z_DATA_ERROR;
}

// The fewest bytes before `at` that the `len` bytes inflated from `bit` copy
// from, by zlib: how far that run reaches back.
size_t Reach(const Bytes& z, const Bytes& input, size_t bit, size_t at, size_t len) {
  size_t lo = 0, hi = std::min<size_t>(at, 32768);
  Bytes out;
  EXPECT_TRUE(ZlibFrom(z.data(), z.size(), bit, len, input.data() + at - hi, hi, &out)) << "from bit " << bit;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ZlibFrom(z.data(), z.size(), bit, len, input.data() + at - mid, mid, &out)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// zlib inflating a whole stream into out (its size the most it may make):
// false on bad data, or where it would make more.
bool ZlibWhole(const uint8_t* z, size_t size, Bytes* out, size_t* made, size_t* end) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(z);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = out->data();
  s.avail_out = static_cast<uInt>(out->size());
  int ret;
  while ((ret = inflate(&s, Z_BLOCK)) == Z_OK)
    if ((s.data_type & 192) == 192) *end = s.total_in * 8 - (s.data_type & 7);
  *made = s.total_out;
  inflateEnd(&s);
  return ret == Z_STREAM_END;
}

// Equal bytes, or the first that differ (never a dump of megabytes).
testing::AssertionResult Same(const uint8_t* got, size_t gotSize, const uint8_t* want, size_t wantSize) {
  if (gotSize != wantSize) return testing::AssertionFailure() << gotSize << " bytes where " << wantSize << " are due";
  if (gotSize == 0) return testing::AssertionSuccess();
  if (!got) return testing::AssertionFailure() << "no data";
  const size_t i = static_cast<size_t>(std::mismatch(got, got + gotSize, want).first - got);
  if (i == gotSize) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "byte " << i << " of " << gotSize << " is " << int(got[i]) << ", not "
                                     << int(want[i]);
}

// Exactly `n` bytes on the heap, so that a read past them is a sanitizer's report.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* from, size_t n) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[n]);
  if (n) std::memcpy(p.get(), from, n);
  return p;
}

struct Stream {
  Bytes input, z;
  std::vector<Block> blocks;  // the last is the stream's end
  std::string name;
  size_t blockCount() const { return blocks.size() - 1; }
  // The n bytes before the block at index i, as many as the window holds.
  const uint8_t* window(size_t i, size_t* n) const {
    *n = std::min<size_t>(blocks[i].out, 32768);
    return input.data() + blocks[i].out - *n;
  }
};

// Streams made once for all the tests that use them.
const Stream& Get(Kind kind, size_t size, int level, int strategy = Z_DEFAULT_STRATEGY, int memLevel = 8,
                  size_t flushEvery = 0) {
  static std::map<std::tuple<int, size_t, int, int, int, size_t>, std::unique_ptr<Stream>> made;
  std::unique_ptr<Stream>& s = made[std::make_tuple(kind, size, level, strategy, memLevel, flushEvery)];
  if (!s) {
    s.reset(new Stream);
    s->input = Make(kind, size, size);
    s->z = Deflate(s->input, level, strategy, memLevel, flushEvery);
    s->blocks = Blocks(s->z, size);
    std::ostringstream name;
    name << size << " bytes of " << kKindNames[kind] << ", level " << level << ", strategy " << strategy
         << ", memLevel " << memLevel;
    if (flushEvery) name << ", flushed every " << flushEvery;
    s->name = name.str();
  }
  return *s;
}

// Every level and strategy, and stored blocks; empty, tiny and large inputs
// (a window that wraps many times). A stream is inflated whole, to the bit
// where zlib ended it; allowed a byte fewer than it makes, or a thousand, it
// fails.
TEST(MarkedInflater, WholeStreamsOfEveryLevelAndStrategyComeBackAsWritten) {
  const struct {
    int level, strategy;
  } modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
               {6, Z_FILTERED},         {9, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},     {6, Z_RLE},
               {1, Z_FIXED},            {9, Z_FIXED}};
  std::vector<const Stream*> streams;
  for (const auto& m : modes)
    for (const Kind kind : {kImage, kRandom, kRuns, kText})
      for (const size_t size : {0, 1, 777, 70000}) streams.push_back(&Get(kind, size, m.level, m.strategy));
  for (const int level : {1, 6, 9}) streams.push_back(&Get(kImage, 1200000, level));
  streams.push_back(&Get(kMixed, 600000, 0));
  streams.push_back(&Get(kText, 300000, 6, Z_HUFFMAN_ONLY));
  for (const Stream* s : streams) {
    SCOPED_TRACE(s->name);
    const size_t n = s->input.size();
    MarkedInflater m;
    ASSERT_TRUE(m.Run(s->z.data(), s->z.size(), 0, SIZE_MAX, n));
    EXPECT_TRUE(m.last());
    EXPECT_EQ(m.size(), n);
    EXPECT_EQ(m.end(), s->blocks.back().bit);
    EXPECT_EQ((m.end() + 7) / 8, s->z.size());
    ASSERT_TRUE(m.Resolve(nullptr, 0));
    EXPECT_TRUE(Same(m.data(), m.size(), s->input.data(), n));
    if (n > 0) {
      EXPECT_FALSE(m.Run(s->z.data(), s->z.size(), 0, SIZE_MAX, n - 1));
    }
    if (n > 1000) {
      EXPECT_FALSE(m.Run(s->z.data(), s->z.size(), 0, SIZE_MAX, 1000));
    }
  }
}

// Runs begun at blocks throughout a stream: each stops at the first block
// end at or after the bit asked, makes what zlib made between the two, and
// with the bytes before it filled in is the input. The window may be any
// bytes (filled in as zlib fills them from a dictionary), and one byte
// shorter than the run reaches back is refused.
TEST(MarkedInflater, RunsBegunAtAnyBlockStopWhereAskedAndTakeTheirWindowAfterwards) {
  const Stream* streams[] = {
      &Get(kImage, 600000, 6),
      &Get(kMixed, 300000, 1, Z_DEFAULT_STRATEGY, 1),  // blocks of a hundred symbols: stored and fixed ones too
      &Get(kPattern, 300000, 9, Z_DEFAULT_STRATEGY, 1),  // every block copies from before its start
      &Get(kText, 200000, 6, Z_FIXED),
      &Get(kMixed, 200000, 0),
      &Get(kMixed, 200000, 6, Z_DEFAULT_STRATEGY, 8, 7000),  // empty blocks from the flushes
  };
  size_t typesBegun[3] = {}, reachingBack = 0, empty = 0;
  Rng rng{5};
  MarkedInflater m;
  for (const Stream* s : streams) {
    SCOPED_TRACE(s->name);
    const size_t nb = s->blockCount();
    const uint8_t* z = s->z.data();
    const size_t zn = s->z.size();
    const auto& b = s->blocks;
    const size_t samples = std::min<size_t>(nb, 32);
    for (size_t k = 0; k < samples; ++k) {
      const size_t i = samples == 1 ? 0 : k * (nb - 1) / (samples - 1);
      SCOPED_TRACE("from block " + std::to_string(i) + " of " + std::to_string(nb) + ", bit " +
                   std::to_string(b[i].bit));
      size_t wn;
      const uint8_t* window = s->window(i, &wn);
      ++typesBegun[b[i].type];
      // To the next block, a few on, and (now and then) to the end.
      std::vector<size_t> tos = {i + 1, std::min(i + 3, nb)};
      if (k % 4 == 0) tos.push_back(nb);
      for (const size_t j : tos) {
        const size_t len = b[j].out - b[i].out;
        ASSERT_TRUE(m.Run(z, zn, b[i].bit, j == nb ? SIZE_MAX : b[j].bit, len)) << "to block " << j;
        EXPECT_EQ(m.end(), b[j].bit) << "to block " << j;
        EXPECT_EQ(m.last(), j == nb) << "to block " << j;
        ASSERT_EQ(m.size(), len) << "to block " << j;
        ASSERT_TRUE(m.Resolve(window, wn)) << "to block " << j;
        EXPECT_TRUE(Same(m.data(), m.size(), s->input.data() + b[i].out, len)) << "to block " << j;
      }
      const size_t j = i + 1, len = b[j].out - b[i].out;
      empty += len == 0;
      // Bits inside the block, and its own start, stop where it ends; its end plus one, where the next does.
      for (const size_t stopAt : {b[i].bit, b[i].bit + 1, (b[i].bit + b[j].bit) / 2, b[j].bit - 1, b[j].bit + 1}) {
        const size_t to = stopAt > b[j].bit && j < nb ? j + 1 : j;
        ASSERT_TRUE(m.Run(z, zn, b[i].bit, stopAt, SIZE_MAX)) << "stop at " << stopAt;
        EXPECT_EQ(m.end(), b[to].bit) << "stop at " << stopAt;
        EXPECT_EQ(m.last(), to == nb) << "stop at " << stopAt;
        EXPECT_EQ(m.size(), b[to].out - b[i].out) << "stop at " << stopAt;
      }
      if (len > 0) {
        EXPECT_FALSE(m.Run(z, zn, b[i].bit, b[j].bit, len - 1)) << "one byte more than allowed";
      }
      const size_t reach = Reach(s->z, s->input, b[i].bit, b[i].out, len);
      if (reach > 0) {
        ++reachingBack;
        ASSERT_TRUE(m.Run(z, zn, b[i].bit, b[j].bit, len));
        EXPECT_FALSE(m.Resolve(s->input.data() + b[i].out - (reach - 1), reach - 1)) << "a window of " << reach - 1;
        ASSERT_TRUE(m.Run(z, zn, b[i].bit, b[j].bit, len));
        ASSERT_TRUE(m.Resolve(s->input.data() + b[i].out - reach, reach)) << "a window of " << reach;
        EXPECT_TRUE(Same(m.data(), m.size(), s->input.data() + b[i].out, len)) << "a window of " << reach;
        Bytes other(wn), want;
        for (uint8_t& v : other) v = static_cast<uint8_t>(rng());
        ASSERT_TRUE(ZlibFrom(z, zn, b[i].bit, len, other.data(), wn, &want));
        ASSERT_TRUE(m.Run(z, zn, b[i].bit, b[j].bit, len));
        ASSERT_TRUE(m.Resolve(other.data(), wn));
        EXPECT_TRUE(Same(m.data(), m.size(), want.data(), len)) << "a window of other bytes";
      }
    }
  }
  // What the streams are made for: each kind of block begun at, runs that
  // reach back, and blocks that make nothing.
  for (const size_t t : typesBegun) EXPECT_GT(t, 0u);
  EXPECT_GT(reachingBack, 20u);
  EXPECT_GT(empty, 0u);
}

// Each dynamic block but the last is found at its first bit, and nothing at
// a stored, fixed or last block. From a few hundred bits before, the first
// found is at most the block's own bit, and almost always it. A scan finds
// what asking bit by bit finds.
TEST(FindDynamicBlock, NamesEveryDynamicBlockButTheLastAtItsFirstBit) {
  const Stream* streams[] = {&Get(kImage, 1200000, 1), &Get(kImage, 1200000, 6), &Get(kImage, 1200000, 9),
                             &Get(kMixed, 300000, 1, Z_DEFAULT_STRATEGY, 1),
                             &Get(kMixed, 200000, 6, Z_DEFAULT_STRATEGY, 8, 7000)};
  Rng rng{9};
  for (const Stream* s : streams) {
    SCOPED_TRACE(s->name);
    const uint8_t* z = s->z.data();
    const size_t zn = s->z.size();
    std::vector<size_t> dynamic;  // the bits where the scan must stop
    for (size_t i = 0; i < s->blockCount(); ++i)
      if (s->blocks[i].type == 2 && !s->blocks[i].final) dynamic.push_back(s->blocks[i].bit);
    size_t found = 0, exact = 0;
    for (size_t i = 0; i < s->blockCount(); ++i) {
      const Block& blk = s->blocks[i];
      const size_t got = FindDynamicBlock(z, zn, blk.bit, blk.bit + 1);
      if (blk.type != 2 || blk.final) {
        EXPECT_EQ(got, SIZE_MAX) << "block " << i << ", type " << blk.type << (blk.final ? ", the last" : "");
        continue;
      }
      EXPECT_EQ(got, blk.bit) << "block " << i;
      const size_t from = blk.bit > 300 ? blk.bit - 300 : 0;
      const size_t due = *std::lower_bound(dynamic.begin(), dynamic.end(), from);
      const size_t first = FindDynamicBlock(z, zn, from, blk.bit + 1);
      EXPECT_TRUE(first >= from && first <= due) << "block " << i << ": " << first << " for " << due;
      ++found;
      exact += first == due;
      if (found % 8 == 1) {
        // Around this block, the scan's every stop against each bit asked alone.
        const size_t lo = blk.bit > 200 ? blk.bit - 200 : 0, hi = std::min(blk.bit + 200, zn * 8);
        std::vector<size_t> scanned, probed;
        for (size_t c = FindDynamicBlock(z, zn, lo, hi); c != SIZE_MAX; c = FindDynamicBlock(z, zn, c + 1, hi)) {
          scanned.push_back(c);
          if (c < lo || c >= hi || scanned.size() > 400) break;
        }
        for (size_t bit = lo; bit < hi; ++bit)
          if (FindDynamicBlock(z, zn, bit, bit + 1) == bit) probed.push_back(bit);
        EXPECT_EQ(scanned, probed) << "around block " << i;
      }
    }
    EXPECT_EQ(found, dynamic.size());
    EXPECT_GE(exact * 10, found * 9) << exact << " of " << found << " found from before at their own bit";
    // Random ranges: a bit inside them, at most the first dynamic block in them, and one that is found alone too.
    for (int round = 0; round < 40; ++round) {
      const size_t from = rng.Below(zn * 8), to = from + 1 + rng.Below(20000);
      const size_t got = FindDynamicBlock(z, zn, from, to);
      const auto due = std::lower_bound(dynamic.begin(), dynamic.end(), from);
      if (due != dynamic.end() && *due < to) {
        EXPECT_LE(got, *due) << "in [" << from << ", " << to << ")";
      }
      if (got == SIZE_MAX) continue;
      EXPECT_TRUE(got >= from && got < to && got < zn * 8) << got << " for [" << from << ", " << to << ")";
      EXPECT_EQ(FindDynamicBlock(z, zn, got, got + 1), got);
    }
  }
}

// As a caller splits a stream: a scan from its middle, and a run from each
// bit found until one inflates to the end. It stops at the first dynamic
// block there at the latest, and begun at a block it is the input's rest.
TEST(FindDynamicBlock, AScanFromTheMiddleLeadsToARunThatEndsTheStream) {
  size_t onABlock = 0;
  for (const int level : {1, 6, 9}) {
    const Stream& s = Get(kImage, 1200000, level);
    SCOPED_TRACE(s.name);
    const uint8_t* z = s.z.data();
    const size_t zn = s.z.size();
    size_t from = 8 * (zn / 2), due = SIZE_MAX;
    for (size_t i = 0; i < s.blockCount() && due == SIZE_MAX; ++i)
      if (s.blocks[i].bit >= from && s.blocks[i].type == 2 && !s.blocks[i].final) due = s.blocks[i].bit;
    ASSERT_NE(due, SIZE_MAX);
    MarkedInflater m;
    size_t at;
    for (;;) {
      at = FindDynamicBlock(z, zn, from, SIZE_MAX);
      ASSERT_LE(at, due);
      if (m.Run(z, zn, at, SIZE_MAX, s.input.size())) break;
      from = at + 1;
    }
    const auto blk = std::find_if(s.blocks.begin(), s.blocks.end(), [&](const Block& b) { return b.bit == at; });
    if (blk == s.blocks.end()) continue;  // a false start that inflated cleanly to the end: the checksum's to catch
    ++onABlock;
    const size_t i = static_cast<size_t>(blk - s.blocks.begin());
    size_t wn;
    const uint8_t* window = s.window(i, &wn);
    EXPECT_TRUE(m.last());
    EXPECT_EQ(m.end(), s.blocks.back().bit);
    ASSERT_TRUE(m.Resolve(window, wn));
    EXPECT_TRUE(Same(m.data(), m.size(), s.input.data() + blk->out, s.input.size() - blk->out));
  }
  EXPECT_GT(onABlock, 0u);
}

// Damaged streams: cut short at every byte each fails whole, yet inflates
// to any block that ends within what is left. A changed byte or a run of
// zeros, and random bytes, fail or pass; what zlib inflates whole, so does
// this, the same. Begun at a random bit, a run that passes takes any full
// window. All in buffers of exactly their size.
TEST(MarkedInflater, CutDamagedAndRandomStreamsFailOrPassWithinTheirBytes) {
  const Stream* streams[] = {&Get(kImage, 5000, 6), &Get(kMixed, 9000, 1, Z_DEFAULT_STRATEGY, 1),
                             &Get(kText, 5000, 6, Z_FIXED), &Get(kMixed, 3000, 0)};
  const size_t most = size_t(4) << 20;
  Rng rng{13};
  MarkedInflater m;
  Bytes zlibOut(most), window(32768);
  for (uint8_t& v : window) v = static_cast<uint8_t>(rng());
  // Inflates `n` bytes from bit 0 against zlib, and from a random bit.
  auto check = [&](const uint8_t* d, size_t n, const std::string& what) {
    size_t zlibEnd = 0, zlibMade = 0;
    const bool zlibOk = ZlibWhole(d, n, &zlibOut, &zlibMade, &zlibEnd);
    if (m.Run(d, n, 0, SIZE_MAX, most)) {
      EXPECT_LE(m.size(), most) << what;
      const bool resolved = m.Resolve(nullptr, 0);
      if (zlibOk) {
        EXPECT_TRUE(m.last() && m.end() == zlibEnd) << what << ": ends at " << m.end() << ", zlib at " << zlibEnd;
        EXPECT_TRUE(resolved) << what;
        if (resolved) {
          EXPECT_TRUE(Same(m.data(), m.size(), zlibOut.data(), zlibMade)) << what;
        }
      }
    } else {
      EXPECT_FALSE(zlibOk) << what << ": zlib inflates it";
    }
    const size_t start = rng.Below(n * 8 + 1);
    if (m.Run(d, n, start, SIZE_MAX, most)) {
      EXPECT_TRUE(m.Resolve(window.data(), window.size())) << what << ", from bit " << start;
    }
    // Too few bits left for any block.
    for (size_t back = 0; back < 10 && back <= n * 8; ++back)
      EXPECT_FALSE(m.Run(d, n, n * 8 - back, SIZE_MAX, most)) << what << ", from " << back << " bits before the end";
  };
  for (const Stream* s : streams) {
    SCOPED_TRACE(s->name);
    const Bytes& z = s->z;
    const auto& b = s->blocks;
    for (size_t cut = 0; cut < z.size(); ++cut) {
      const auto d = Exact(z.data(), cut);
      EXPECT_FALSE(m.Run(d.get(), cut, 0, SIZE_MAX, most)) << "cut to " << cut << " bytes";
      size_t k = 0;
      while (k + 1 < s->blockCount() && b[k + 1].bit <= cut * 8) ++k;
      if (k == 0) continue;
      ASSERT_TRUE(m.Run(d.get(), cut, 0, b[k].bit, most)) << "cut to " << cut << " bytes, to block " << k;
      EXPECT_EQ(m.end(), b[k].bit) << "cut to " << cut << " bytes";
      EXPECT_EQ(m.size(), b[k].out) << "cut to " << cut << " bytes";
    }
    for (int round = 0; round < 100; ++round) {
      Bytes bad = z;
      const size_t at = rng.Below(bad.size());
      std::ostringstream what;
      if (round % 2) {
        bad[at] = static_cast<uint8_t>(bad[at] ^ (1 + rng() % 255));
        what << "byte " << at << " changed";
      } else {
        const size_t n = std::min<size_t>(1 + rng.Below(32), bad.size() - at);
        std::fill(bad.begin() + static_cast<ptrdiff_t>(at), bad.begin() + static_cast<ptrdiff_t>(at + n), 0);
        what << n << " zeros at " << at;
      }
      check(Exact(bad.data(), bad.size()).get(), bad.size(), what.str());
    }
    check(Exact(z.data(), z.size()).get(), z.size(), "the stream itself");
  }
  for (int round = 0; round < 100; ++round) {
    Bytes noise(rng.Below(3000));
    for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
    check(Exact(noise.data(), noise.size()).get(), noise.size(), std::to_string(noise.size()) + " random bytes");
  }
}

// The scan reaches the last bit of any buffer and no further: empty and tiny
// buffers, all zeros and all ones (which hold no dynamic block), random
// bytes; and a real block's header cut a byte at a time, found once whole.
TEST(FindDynamicBlock, ScansToTheEndOfAnyBufferAndNoFurther) {
  Rng rng{17};
  for (const size_t n : {0, 1, 2, 3, 17, 64, 4096}) {
    for (const int fill : {0, 0xff, -1}) {
      Bytes bytes(n, static_cast<uint8_t>(fill));
      if (fill < 0)
        for (uint8_t& v : bytes) v = static_cast<uint8_t>(rng());
      const auto d = Exact(bytes.data(), n);
      for (const size_t from :
           {size_t(0), n * 8 / 2, n * 8 > 40 ? n * 8 - 40 : 0, n ? n * 8 - 1 : 0, n * 8, n * 8 + 5}) {
        for (const size_t to : {SIZE_MAX, n * 8}) {
          const size_t got = FindDynamicBlock(d.get(), n, from, to);
          if (fill >= 0) {
            EXPECT_EQ(got, SIZE_MAX) << n << " bytes of " << fill << " from " << from;
          } else if (got != SIZE_MAX) {
            EXPECT_TRUE(got >= from && got < to && got < n * 8) << got << " in " << n << " bytes";
          }
        }
      }
    }
  }
  // Every stop of a scan through random bytes is a bit found alone, in order.
  Bytes noise(65536);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
  const auto d = Exact(noise.data(), noise.size());
  size_t previous = 0, stops = 0;
  for (size_t c = FindDynamicBlock(d.get(), noise.size(), 0, SIZE_MAX); c != SIZE_MAX && stops < 1000;
       c = FindDynamicBlock(d.get(), noise.size(), c + 1, SIZE_MAX), ++stops) {
    EXPECT_TRUE(c >= previous && c < noise.size() * 8) << c;
    EXPECT_EQ(FindDynamicBlock(d.get(), noise.size(), c, c + 1), c);
    previous = c + 1;
  }
  // A dynamic block's header given a byte at a time: found once it is all there, and from then on.
  const Stream& s = Get(kImage, 600000, 6);
  size_t tried = 0;
  for (size_t i = 0; i < s.blockCount() && tried < 4; ++i) {
    const Block& blk = s.blocks[i];
    if (blk.type != 2 || blk.final || (i % 3 && i > 0)) continue;
    ++tried;
    const size_t at = blk.bit / 8, bit = blk.bit % 8;
    bool whole = false;
    for (size_t n = 1; n <= 320 && at + n <= s.z.size(); ++n) {
      const auto piece = Exact(s.z.data() + at, n);
      const size_t got = FindDynamicBlock(piece.get(), n, bit, SIZE_MAX);
      if (got != SIZE_MAX) {
        EXPECT_TRUE(got >= bit && got < n * 8) << got << " in " << n << " bytes";
      }
      if (whole) {
        EXPECT_EQ(got, bit) << "block " << i << " in " << n << " bytes, found in fewer";
      }
      whole = whole || got == bit;
    }
    EXPECT_TRUE(whole) << "block " << i;
  }
  EXPECT_GT(tried, 0u);
}

// One inflater through a mix of runs (whole streams and pieces, failures,
// windows too short, runs never resolved) gives at each what a fresh one
// gives.
TEST(MarkedInflater, OneInflaterReusedRunAfterRunGivesWhatAFreshOneGives) {
  const Stream* streams[] = {&Get(kMixed, 300000, 1, Z_DEFAULT_STRATEGY, 1),
                             &Get(kPattern, 300000, 9, Z_DEFAULT_STRATEGY, 1), &Get(kImage, 70000, 9),
                             &Get(kText, 777, 6)};
  Rng rng{21};
  MarkedInflater reused;
  for (int op = 0; op < 80; ++op) {
    const Stream& s = *streams[rng() % 4];
    const size_t nb = s.blockCount();
    const size_t i = rng() % 3 == 0 ? 0 : rng.Below(nb), j = std::min(nb, i + 1 + rng.Below(rng() % 2 ? 3 : nb));
    const size_t stopAt = j == nb ? SIZE_MAX : s.blocks[j].bit, need = s.blocks[j].out - s.blocks[i].out;
    const size_t most = rng() % 6 ? need : need / 2;
    Bytes z = s.z;
    if (rng() % 6 == 0) std::fill(z.begin() + static_cast<ptrdiff_t>(z.size() / 2), z.end(), 0x55);
    size_t wn;
    const uint8_t* window = s.window(i, &wn);
    const int resolve = static_cast<int>(rng() % 4);  // 0 not at all, 1 one byte short, else the window
    if (resolve == 1 && wn) ++window, --wn;
    std::ostringstream what;
    what << "op " << op << ": " << s.name << ", blocks " << i << " to " << j << ", most " << most << ", resolve "
         << resolve;
    MarkedInflater fresh;
    const bool ran = reused.Run(z.data(), z.size(), s.blocks[i].bit, stopAt, most);
    ASSERT_EQ(ran, fresh.Run(z.data(), z.size(), s.blocks[i].bit, stopAt, most)) << what.str();
    if (!ran) continue;
    EXPECT_EQ(reused.end(), fresh.end()) << what.str();
    EXPECT_EQ(reused.last(), fresh.last()) << what.str();
    ASSERT_EQ(reused.size(), fresh.size()) << what.str();
    if (resolve == 0) continue;
    const bool resolved = reused.Resolve(window, wn);
    ASSERT_EQ(resolved, fresh.Resolve(window, wn)) << what.str();
    if (resolved) {
      EXPECT_TRUE(Same(reused.data(), reused.size(), fresh.data(), fresh.size())) << what.str();
    }
  }
}

}  // namespace
