#include "hostapp/MarkedInflater.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "hostapp/MoveMapping.h"

namespace hostapp {

namespace {

constexpr size_t kWindow = size_t(32) << 10;
constexpr uint16_t kMark = 256;  // values from here on mark a byte of the window before the start

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Table entries: a symbol << 16 and the bits its code takes; or, with
// kLink, where a subtable starts << 16, its index bits << 8 and the bits the
// first look takes. kBad for a pattern no code has.
constexpr uint32_t kLink = 0x8000;
constexpr uint32_t kBad = 0xFFFFu << 16 | 1;
// A first look of the literal code that holds two literals: the second <<
// 24, the first << 16, the first's bits << 8 and both's.
constexpr uint32_t kPair = 0x4000;
constexpr int kLitBits = 11, kDistBits = 8, kCodeBits = 7;
constexpr size_t kLitTable = (size_t(1) << kLitBits) + 288 * 16;
constexpr size_t kDistTable = (size_t(1) << kDistBits) + 30 * 128;

uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

unsigned Reverse(unsigned code, int len) {
  unsigned r = 0;
  for (int i = 0; i < len; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// Whether lens[0, n) make a prefix code: false where they over-subscribe,
// or leave the code incomplete but for a lone one-bit code or none at all
// (as zlib allows for the literal and distance codes) unless `complete`.
bool CodeHolds(const uint8_t* lens, int n, bool complete, int count[16], int* maxLen) {
  std::fill(count, count + 16, 0);
  for (int i = 0; i < n; ++i) ++count[lens[i]];
  count[0] = 0;
  int left = 1;
  *maxLen = 0;
  for (int len = 1; len < 16; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;
    if (count[len]) *maxLen = len;
  }
  return left == 0 || (!complete && *maxLen <= 1);
}

// The canonical code of lens[0, n) into table (tb index bits, subtables
// after them), where it holds.
bool BuildTable(const uint8_t* lens, int n, uint32_t* table, int tb, bool complete) {
  int count[16], maxLen;
  if (!CodeHolds(lens, n, complete, count, &maxLen)) return false;
  const size_t first = size_t(1) << tb;
  std::fill(table, table + first, kBad);
  unsigned next[16] = {};
  for (unsigned code = 0, len = 1; len < 16; ++len) next[len] = code = (code + static_cast<unsigned>(count[len - 1])) << 1;
  const int subBits = std::max(maxLen - tb, 0);
  size_t subAt = first;
  for (int s = 0; s < n; ++s) {
    const int len = lens[s];
    if (!len) continue;
    const unsigned rev = Reverse(next[len]++, len);
    if (len <= tb) {
      for (unsigned k = rev; k < first; k += 1u << len) table[k] = uint32_t(s) << 16 | uint32_t(len);
      continue;
    }
    uint32_t& link = table[rev & (first - 1)];
    if (!(link & kLink) || link == kBad) {
      link = uint32_t(subAt) << 16 | kLink | uint32_t(subBits) << 8 | uint32_t(tb);
      std::fill(table + subAt, table + subAt + (size_t(1) << subBits), kBad);
      subAt += size_t(1) << subBits;
    }
    uint32_t* sub = table + (link >> 16);
    for (unsigned k = rev >> tb; k < (1u << subBits); k += 1u << (len - tb)) sub[k] = uint32_t(s) << 16 | uint32_t(len - tb);
  }
  return true;
}

// Where a literal's code leaves room in the first look for another's, the
// entry gives both: literals come two a look. From the highest entry down,
// so that the second is read while it is still a lone one.
void PairLiterals(uint32_t* table, int tb) {
  for (uint32_t i = (1u << tb); i-- > 0;) {
    const uint32_t e = table[i];
    const uint32_t len = e & 0xFF;
    if (e & kLink || (e >> 16) >= 256 || len >= static_cast<uint32_t>(tb)) continue;
    const uint32_t next = table[i >> len];
    const uint32_t len2 = next & 0xFF;
    if (next & (kLink | kPair) || (next >> 16) >= 256 || len + len2 > static_cast<uint32_t>(tb)) continue;
    table[i] = (next >> 16) << 24 | (e >> 16) << 16 | kPair | len << 8 | (len + len2);
  }
}

// The bits of data[0, size) from a bit on, with zeros past the end; over()
// tells whether more were taken than there are.
struct Bits {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  uint64_t buf = 0;
  unsigned count = 0;

  void Start(const uint8_t* d, size_t n, size_t bit) {
    data = d, size = n, pos = bit >> 3, buf = 0, count = 0;
    Refill();
    Drop(static_cast<unsigned>(bit & 7));
  }
  // At least 56 bits in buf.
  void Refill() {
    if (pos + 8 <= size) {
      buf |= LoadLittle64(data + pos) << count;
      pos += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      buf |= uint64_t(pos < size ? data[pos] : 0) << count;
      ++pos;
      count += 8;
    }
  }
  uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(buf & ((uint64_t(1) << n) - 1)); }
  void Drop(unsigned n) { buf >>= n, count -= n; }
  uint32_t Take(unsigned n) {
    const uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  size_t bit() const { return pos * 8 - count; }
  bool over() const { return bit() > size * 8; }
};

// One symbol of a table's code, the bits taken.
inline uint32_t Decode(Bits& b, const uint32_t* table, int tb) {
  uint32_t e = table[b.Peek(static_cast<unsigned>(tb))];
  if (e & kPair) {  // the first of the two
    b.Drop((e >> 8) & 0xF);
    return (e >> 16) & 0xFF;
  }
  if (e & kLink && e != kBad) {
    b.Drop(e & 0xFF);
    e = table[(e >> 16) + b.Peek((e >> 8) & 0xF)];
  }
  b.Drop(e & 0xFF);
  return e >> 16;
}

// A dynamic block's header after its first three bits: the lengths of its
// literal and distance codes (*nlit and *ndist of them), read through the
// code of the code lengths.
bool ReadCodeLengths(Bits& in, uint8_t* lens, int* nlit, int* ndist) {
  in.Refill();
  *nlit = static_cast<int>(in.Take(5)) + 257, *ndist = static_cast<int>(in.Take(5)) + 1;
  const int ncode = static_cast<int>(in.Take(4)) + 4;
  if (*nlit > 286 || *ndist > 30) return false;
  uint8_t clens[19] = {};
  for (int i = 0; i < ncode; ++i) {
    if (in.count < 3) in.Refill();
    clens[kOrder[i]] = static_cast<uint8_t>(in.Take(3));
  }
  uint32_t codes[1 << kCodeBits];
  if (!BuildTable(clens, 19, codes, kCodeBits, true)) return false;
  const int total = *nlit + *ndist;
  for (int i = 0; i < total;) {
    in.Refill();
    const uint32_t sym = Decode(in, codes, kCodeBits);
    if (sym < 16) {
      lens[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    int rep;
    if (sym == 16) {
      if (i == 0) return false;
      value = lens[i - 1];
      rep = 3 + static_cast<int>(in.Take(2));
    } else {
      rep = sym == 17 ? 3 + static_cast<int>(in.Take(3)) : 11 + static_cast<int>(in.Take(7));
    }
    if (i + rep > total) return false;
    std::fill(lens + i, lens + i + rep, value);
    i += rep;
  }
  return !in.over() && lens[256] != 0;
}

}  // namespace

struct MarkedInflater::State {
  Bits in;
  uint32_t lit[kLitTable];
  uint32_t dist[kDistTable];
  uint32_t fixedLit[kLitTable];
  uint32_t fixedDist[kDistTable];
  const uint32_t* litNow = nullptr;
  const uint32_t* distNow = nullptr;
  // Until the last 32 KB made hold no mark, every value made is kept in
  // `wide`; from `narrowAt` on, bytes in `bytes`, which also holds the 32 KB
  // before narrowAt.
  uint16_t* wide = nullptr;
  size_t wideRoom = 0;
  uint8_t* bytes = nullptr;
  size_t bytesRoom = 0;
  size_t made = 0;
  size_t narrowAt = SIZE_MAX;  // SIZE_MAX while still wide
  size_t lastMark = 0;         // one past the last mark made, 0 for none
  size_t most = 0;
  bool resolved = false;

  State() {
    uint8_t lens[320];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    BuildTable(lens, 288, fixedLit, kLitBits, false);
    PairLiterals(fixedLit, kLitBits);
    std::fill(lens, lens + 32, 5);  // 30 and 31 are codes no distance has
    BuildTable(lens, 32, fixedDist, kDistBits, false);
  }
  ~State() {
    if (wide) munmap(wide, wideRoom * sizeof(uint16_t));
    if (bytes) munmap(bytes, bytesRoom);
  }

  // Mapped, and grown by remapping: no copy of what is made. A mapping
  // changed stops other threads' page faults meanwhile: Reserve maps ahead.
  template <typename T>
  bool Grow(T** p, size_t* room, size_t want) {
    if (want <= *room) return true;
    const size_t n = std::max({want, *room * 2, size_t(1) << 16});
    const size_t bytes = (n * sizeof(T) + 4095) / 4096 * 4096;
    void* q = *p ? MoveMapping(*p, *room * sizeof(T), bytes)
                 : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (q == MAP_FAILED) return false;
    *p = static_cast<T*>(q);
    *room = bytes / sizeof(T);
    return true;
  }

  // Room for one more copy at made (and slack for the copying by words).
  bool Room() {
    if (narrowAt == SIZE_MAX) return Grow(&wide, &wideRoom, made + 258 + 16);
    return Grow(&bytes, &bytesRoom, made + 258 + 16);
  }

  // Once the last 32 KB made hold no mark, bytes from here on.
  void Narrow() {
    if (!Grow(&bytes, &bytesRoom, made + (size_t(1) << 16))) return;  // stays wide
    for (size_t i = made - kWindow; i < made; ++i) bytes[i] = static_cast<uint8_t>(wide[i]);
    narrowAt = made;
  }

  bool Dynamic();
  bool Stored();
  bool ReadCopy(uint32_t sym, uint32_t* len, uint32_t* d);
  bool WideBlock(bool* narrowed);
  bool NarrowBlock();
  bool FastSymbols();
  bool blockEnded = false;

  // A copy of len bytes from d back, where the 32 KB before out are made
  // and the room holds 7 bytes past the copy.
  static void CopyBytes(uint8_t* out, uint32_t d, uint32_t len) {
    const uint8_t* src = out - d;
    if (d >= 8) {
      for (uint32_t i = 0; i < len; i += 8) std::memcpy(out + i, src + i, 8);
    } else if (d == 1) {
      std::memset(out, *src, len);
    } else {
      for (uint32_t i = 0; i < len; ++i) out[i] = src[i];
    }
  }
};

bool MarkedInflater::State::Dynamic() {
  uint8_t lens[286 + 30];
  int nlit, ndist;
  if (!ReadCodeLengths(in, lens, &nlit, &ndist)) return false;
  if (!BuildTable(lens, nlit, lit, kLitBits, false) || !BuildTable(lens + nlit, ndist, dist, kDistBits, false)) return false;
  PairLiterals(lit, kLitBits);
  litNow = lit;
  distNow = dist;
  return true;
}

bool MarkedInflater::State::Stored() {
  // To the byte's end, then LEN and NLEN.
  in.Refill();
  in.Drop(in.count & 7);
  const uint32_t len = in.Take(16), nlen = in.Take(16);
  if (len != (~nlen & 0xFFFF) || in.over()) return false;
  // The bytes left in buf are the next of the input: start afresh from there.
  const size_t from = in.bit() / 8;
  if (from + len > in.size || made + len > most) return false;
  const uint8_t* p = in.data + from;
  if (narrowAt == SIZE_MAX) {
    if (!Grow(&wide, &wideRoom, made + len + 16)) return false;
    for (uint32_t i = 0; i < len; ++i) wide[made + i] = p[i];
    made += len;
    if (made >= lastMark + kWindow && made >= kWindow) Narrow();
  } else {
    if (!Grow(&bytes, &bytesRoom, made + len + 16)) return false;
    std::memcpy(bytes + made, p, len);
    made += len;
  }
  in.Start(in.data, in.size, (from + len) * 8);
  return true;
}

// The length and distance of a copy whose length symbol is sym; false for
// codes no copy has, or a copy past `most`.
bool MarkedInflater::State::ReadCopy(uint32_t sym, uint32_t* len, uint32_t* d) {
  if (sym > 285) return false;
  *len = kLenBase[sym - 257] + in.Take(kLenExtra[sym - 257]);
  const uint32_t ds = Decode(in, distNow, kDistBits);
  if (ds > 29) return false;
  *d = kDistBase[ds] + in.Take(kDistExtra[ds]);
  return made + *len <= most && !in.over();
}

// A compressed block's symbols while wide, until its end (true) or until it
// may narrow (*narrowed, the block's state kept for NarrowBlock).
bool MarkedInflater::State::WideBlock(bool* narrowed) {
  *narrowed = false;
  for (;;) {
    if (made + 258 + 16 > wideRoom && !Room()) return false;
    in.Refill();
    const uint32_t sym = Decode(in, litNow, kLitBits);
    if (sym < 256) {
      if (made >= most) return false;
      wide[made++] = static_cast<uint16_t>(sym);
    } else if (sym == 256) {
      return !in.over();
    } else {
      uint32_t len, d;
      if (!ReadCopy(sym, &len, &d)) return false;
      uint16_t* out = wide + made;
      if (d > made) {  // from before the start: marks, then what came after them
        const size_t before = std::min<size_t>(d - made, len);
        const size_t w = kWindow - (d - made);
        for (size_t i = 0; i < before; ++i) out[i] = static_cast<uint16_t>(kMark + w + i);
        for (size_t i = before; i < len; ++i) out[i] = out[i - d];
        lastMark = made + len;  // marks may be copied on from here
      } else {
        const uint16_t* src = out - d;
        bool marked = false;
        for (uint32_t i = 0; i < len; ++i) {
          out[i] = src[i];
          marked |= src[i] >= kMark;
        }
        if (marked) lastMark = made + len;
      }
      made += len;
    }
    if (made >= lastMark + kWindow && made >= kWindow) {
      Narrow();
      if (narrowAt != SIZE_MAX) {
        *narrowed = true;
        return true;
      }
    }
  }
}

// A compressed block's symbols as bytes, to its end.
bool MarkedInflater::State::NarrowBlock() {
  for (;;) {
    if (made + 258 + 16 > bytesRoom && !Room()) return false;
    if (!FastSymbols()) return false;
    if (blockEnded) return !in.over();
    // Near the end of the input, the room or `most`: a symbol at a time.
    if (made + 258 + 16 > bytesRoom && !Room()) return false;
    in.Refill();
    const uint32_t sym = Decode(in, litNow, kLitBits);
    if (sym < 256) {
      if (made >= most) return false;
      bytes[made++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) return !in.over();
    uint32_t len, d;
    if (!ReadCopy(sym, &len, &d)) return false;
    CopyBytes(bytes + made, d, len);
    made += len;
  }
}

// Symbols while the input has 16 bytes more and the room and `most` a
// whole copy more: the state in locals (a byte stored may alias any of it),
// up to three literals from one refill. False on bad data; blockEnded at
// the block's end.
bool MarkedInflater::State::FastSymbols() {
  blockEnded = false;
  uint64_t buf = in.buf;
  unsigned count = in.count;
  size_t pos = in.pos;
  const uint8_t* const data = in.data;
  const size_t inLast = in.size >= 16 ? in.size - 16 : 0;
  uint8_t* const out = bytes;
  size_t m = made;
  const size_t outLast = std::min(bytesRoom - 274, most >= 258 ? most - 258 : 0);
  const uint32_t* const lt = litNow;
  const uint32_t* const dt = distNow;
  bool ok = true;
  auto drop = [&](unsigned n) { buf >>= n, count -= n; };
  while (m <= outLast && pos <= inLast) {
    buf |= LoadLittle64(data + pos) << count;
    pos += (63 - count) >> 3;
    count |= 56;
    constexpr uint32_t kMask = (1u << kLitBits) - 1;
    uint32_t e = lt[buf & kMask];
    // Literals, one or two a look: four looks of 11 bits fit the 56.
    int looks = 0;
    for (; looks < 4; ++looks) {
      if (e & kPair) {
        out[m] = static_cast<uint8_t>(e >> 16);
        out[m + 1] = static_cast<uint8_t>(e >> 24);
        m += 2;
      } else if (!(e & kLink) && (e >> 16) < 256) {
        out[m++] = static_cast<uint8_t>(e >> 16);
      } else {
        break;
      }
      drop(e & 0xFF);
      e = lt[buf & kMask];
    }
    // A copy right after them where its 48 bits are left.
    if (looks == 4 || (looks > 0 && count < 48)) continue;
    if (e & kLink) {
      drop(kLitBits);
      e = lt[(e >> 16) + (buf & ((1u << ((e >> 8) & 0xF)) - 1))];
    }
    drop(e & 0xFF);
    uint32_t sym = e >> 16;
    if (sym < 256) {
      out[m++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) {
      blockEnded = true;
      break;
    }
    if (sym > 285) {
      ok = false;
      break;
    }
    sym -= 257;
    const uint32_t len = kLenBase[sym] + static_cast<uint32_t>(buf & ((1u << kLenExtra[sym]) - 1));
    drop(kLenExtra[sym]);
    e = dt[buf & ((1u << kDistBits) - 1)];
    if (e & kLink) {
      drop(kDistBits);
      e = dt[(e >> 16) + (buf & ((1u << ((e >> 8) & 0xF)) - 1))];
    }
    drop(e & 0xFF);
    const uint32_t ds = e >> 16;
    if (ds > 29) {
      ok = false;
      break;
    }
    const uint32_t d = kDistBase[ds] + static_cast<uint32_t>(buf & ((1u << kDistExtra[ds]) - 1));
    drop(kDistExtra[ds]);
    CopyBytes(out + m, d, len);
    m += len;
  }
  in.buf = buf;
  in.count = count;
  in.pos = pos;
  made = m;
  return ok;
}

MarkedInflater::MarkedInflater() : st_(new State) {}

bool MarkedInflater::Reserve(size_t bytes) {
  State& s = *st_;
  s.most = bytes;
  return s.Grow(&s.bytes, &s.bytesRoom, bytes) && s.Grow(&s.wide, &s.wideRoom, kWindow * 4);
}
MarkedInflater::~MarkedInflater() = default;

bool MarkedInflater::Run(const uint8_t* data, size_t size, size_t start, size_t stopAt, size_t most) {
  State& s = *st_;
  s.made = 0;
  s.narrowAt = SIZE_MAX;
  s.lastMark = 0;
  s.most = most;
  s.resolved = false;
  end_ = size_ = 0;
  last_ = false;
  if (start > size * 8) return false;
  s.in.Start(data, size, start);
  for (;;) {
    s.in.Refill();
    const bool final = s.in.Take(1) != 0;
    const uint32_t type = s.in.Take(2);
    bool ok;
    if (type == 0) {
      ok = s.Stored();
    } else if (type == 3) {
      ok = false;
    } else {
      if (type == 1) {
        s.litNow = s.fixedLit;
        s.distNow = s.fixedDist;
        ok = true;
      } else {
        ok = s.Dynamic();
      }
      if (ok && s.narrowAt == SIZE_MAX) {
        bool narrowed = false;
        ok = s.WideBlock(&narrowed);
        if (ok && narrowed) ok = s.NarrowBlock();
      } else if (ok) {
        ok = s.NarrowBlock();
      }
    }
    if (!ok || s.in.over()) return false;
    const size_t at = s.in.bit();
    if (final || at >= stopAt) {
      end_ = at;
      last_ = final;
      size_ = s.made;
      return true;
    }
  }
}

bool MarkedInflater::Resolve(const uint8_t* window, size_t n) {
  State& s = *st_;
  if (s.resolved) return true;
  // The values still wide: all of them, or those before the 32 KB that
  // narrowing already made bytes.
  const size_t wideEnd = s.narrowAt == SIZE_MAX ? s.made : s.narrowAt - kWindow;
  if (s.narrowAt == SIZE_MAX && !s.Grow(&s.bytes, &s.bytesRoom, s.made + 16)) return false;
  n = std::min(n, kWindow);
  const size_t missing = kWindow - n;  // marks below this name bytes before the stream
  for (size_t i = 0; i < wideEnd; ++i) {
    const uint16_t v = s.wide[i];
    if (v < kMark) {
      s.bytes[i] = static_cast<uint8_t>(v);
      continue;
    }
    const size_t w = v - kMark;
    if (w < missing) return false;
    s.bytes[i] = window[w - missing];
  }
  s.resolved = true;
  return true;
}

const uint8_t* MarkedInflater::data() const { return st_->bytes; }

size_t MarkedInflater::known() const { return st_->narrowAt == SIZE_MAX ? size_ : st_->narrowAt - kWindow; }

// A candidate's header, read as Run would read it; true when it holds. A
// real block of many symbols has a complete literal code; its distance code
// may be a lone code or none.
static bool HeaderHolds(const uint8_t* data, size_t size, size_t bit) {
  Bits in;
  in.Start(data, size, bit);
  if (in.Take(3) != 4) return false;  // not last, dynamic codes
  uint8_t lens[286 + 30];
  int nlit, ndist, count[16], maxLen;
  return ReadCodeLengths(in, lens, &nlit, &ndist) && CodeHolds(lens, nlit, true, count, &maxLen) &&
         CodeHolds(lens + nlit, ndist, false, count, &maxLen);
}

size_t FindDynamicBlock(const uint8_t* data, size_t size, size_t from, size_t to) {
  // The least a header takes: 3 + 5 + 5 + 4 bits, then 4 lengths of 3 bits.
  const size_t bits = size * 8;
  if (bits < 29) return SIZE_MAX;
  to = std::min(to, bits - 29);
  for (size_t b = from; b < to; ++b) {
    const size_t at = b >> 3;
    uint64_t w;
    if (at + 16 <= size) {
      w = LoadLittle64(data + at) >> (b & 7);
    } else {
      w = 0;
      for (size_t i = 0; i < 8 && at + i < size; ++i) w |= uint64_t(data[at + i]) << (8 * i);
      w >>= (b & 7);
    }
    // Not last and dynamic (bits 100), at most 286 literal and 30 distance codes.
    if ((w & 7) != 4 || ((w >> 3) & 31) > 29 || ((w >> 8) & 31) > 29) continue;
    // The code of the code lengths must be complete: most candidates fail
    // it, cheaply told from its lengths alone.
    const size_t c = b + 17;
    if ((c >> 3) + 8 <= size) {
      const uint64_t lens = LoadLittle64(data + (c >> 3)) >> (c & 7);
      const unsigned ncode = static_cast<unsigned>((w >> 13) & 15) + 4;
      unsigned kraft = 0;
      for (unsigned i = 0; i < ncode; ++i) {
        const unsigned len = static_cast<unsigned>(lens >> (3 * i)) & 7;
        if (len) kraft += 128u >> len;
      }
      if (kraft != 128) continue;
    }
    if (HeaderHolds(data, size, b)) return b;
  }
  return SIZE_MAX;
}

}  // namespace hostapp
