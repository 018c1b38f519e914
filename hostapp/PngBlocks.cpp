#include "hostapp/PngBlocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TESSERLACE_HAVE_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace hostapp {

// The filters' loops are written so that the compiler can vectorise them:
// no branch on the data, every value from the unfiltered rows.
void FilterPngRow(int type, const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* f) {
  const size_t lead = std::min(bpp, n);
  if (!prev && (type == kPngUp || type == kPngPaeth)) type = type == kPngUp ? kPngNone : kPngSub;
  switch (type) {
    case kPngSub:
      std::memcpy(f, row, lead);
      for (size_t i = lead; i < n; ++i) f[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
      return;
    case kPngUp:
      for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(row[i] - prev[i]);
      return;
    case kPngAverage:
      if (prev) {
        for (size_t i = 0; i < lead; ++i) f[i] = static_cast<uint8_t>(row[i] - (prev[i] >> 1));
        for (size_t i = lead; i < n; ++i) f[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
      } else {
        std::memcpy(f, row, lead);
        for (size_t i = lead; i < n; ++i) f[i] = static_cast<uint8_t>(row[i] - (row[i - bpp] >> 1));
      }
      return;
    case kPngPaeth:
      for (size_t i = 0; i < lead; ++i) f[i] = static_cast<uint8_t>(row[i] - prev[i]);
      for (size_t i = lead; i < n; ++i) {
        // p = a + b - c; the distances of p from a, b and c.
        const int16_t a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int16_t pa = static_cast<int16_t>(std::abs(b - c)), pb = static_cast<int16_t>(std::abs(a - c)),
                      pc = static_cast<int16_t>(std::abs(a + b - 2 * c));
        f[i] = static_cast<uint8_t>(row[i] - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      return;
    default:
      std::memcpy(f, row, n);
      return;
  }
}

namespace {

// The plain forms, for any pixel size, from byte `from` on.
void UnfilterAveragePlain(const uint8_t* f, const uint8_t* prev, size_t from, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = from; i < n; ++i)
    out[i] = static_cast<uint8_t>(f[i] + (((i >= bpp ? out[i - bpp] : 0) + prev[i]) >> 1));
}
void UnfilterPaethPlain(const uint8_t* f, const uint8_t* prev, size_t from, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = from; i < n; ++i) {
    const int a = i >= bpp ? out[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    out[i] = static_cast<uint8_t>(f[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
  }
}

// Pixels of up to eight bytes as 16-bit lanes, for the filters whose bytes
// depend on the pixel before: each pixel is worked out whole from the last.
// A pixel moves as a word of 4 or 8 bytes (the bytes past it are written
// again by the next pixel), so the last pixels, whose word would pass the
// row's end, take the plain form.
#if defined(__SSE2__)
template <size_t bpp>
constexpr size_t kWord = bpp <= 4 ? 4 : 8;

template <size_t bpp>
inline __m128i LoadPixel(const uint8_t* p) {
  __m128i v;
  if constexpr (kWord<bpp> == 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    v = _mm_cvtsi32_si128(static_cast<int>(w));
  } else {
    uint64_t w;
    std::memcpy(&w, p, 8);
    v = _mm_cvtsi64_si128(static_cast<long long>(w));
  }
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
template <size_t bpp>
inline void StorePixel(uint8_t* p, __m128i v) {
  const __m128i packed = _mm_packus_epi16(v, v);
  if constexpr (kWord<bpp> == 4) {
    const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    std::memcpy(p, &w, 4);
  } else {
    const uint64_t w = static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
    std::memcpy(p, &w, 8);
  }
}
inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The filtered byte plus the prediction, modulo 256.
inline __m128i AddMod256(__m128i f, __m128i pred) {
  return _mm_and_si128(_mm_add_epi16(f, pred), _mm_set1_epi16(0xFF));
}

// One pixel of a row by Average or Paeth: `a` the pixel before as it came
// out, `c` the one above that (Paeth's), b the one above.
template <size_t bpp, bool average>
inline void UnfilterPixel(const uint8_t* f, __m128i b, __m128i& a, __m128i& c, uint8_t* out) {
  if constexpr (average) {
    a = AddMod256(LoadPixel<bpp>(f), _mm_srli_epi16(_mm_add_epi16(a, b), 1));
  } else {
    const __m128i pa = Abs16(_mm_sub_epi16(b, c)), pb = Abs16(_mm_sub_epi16(a, c));
    const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bc = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    a = AddMod256(LoadPixel<bpp>(f), _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a)));
    c = b;
  }
  StorePixel<bpp>(out, a);
}

template <size_t bpp, bool average>
void UnfilterChained(const uint8_t* f, const uint8_t* prev, size_t n, uint8_t* out) {
  __m128i a = _mm_setzero_si128(), c = a;
  size_t i = 0;
  for (; i + kWord<bpp> <= n; i += bpp) UnfilterPixel<bpp, average>(f + i, LoadPixel<bpp>(prev + i), a, c, out + i);
  (average ? UnfilterAveragePlain : UnfilterPaethPlain)(f, prev, i, n, bpp, out);
}

// Row B a pixel behind row A, whose pixel it stands under is then made.
// Needs a row of at least two words.
template <size_t bpp, bool averageA, bool averageB>
void UnfilterPair(const uint8_t* fA, const uint8_t* prevA, const uint8_t* fB, size_t n, uint8_t* outA, uint8_t* outB) {
  __m128i aA = _mm_setzero_si128(), cA = aA, aB = aA, cB = aA;
  UnfilterPixel<bpp, averageA>(fA, LoadPixel<bpp>(prevA), aA, cA, outA);
  size_t i = bpp;
  for (; i + kWord<bpp> <= n; i += bpp) {
    const __m128i above = aA;  // A's pixel over B's, kept from the last step (not read back: its store is in flight)
    UnfilterPixel<bpp, averageA>(fA + i, LoadPixel<bpp>(prevA + i), aA, cA, outA + i);
    UnfilterPixel<bpp, averageB>(fB + i - bpp, above, aB, cB, outB + i - bpp);
  }
  (averageA ? UnfilterAveragePlain : UnfilterPaethPlain)(fA, prevA, i, n, bpp, outA);
  size_t j = i - bpp;
  for (; j + kWord<bpp> <= n; j += bpp)
    UnfilterPixel<bpp, averageB>(fB + j, LoadPixel<bpp>(outA + j), aB, cB, outB + j);
  (averageB ? UnfilterAveragePlain : UnfilterPaethPlain)(fB, outA, j, n, bpp, outB);
}

template <size_t bpp>
void UnfilterPairOf(bool averageA, bool averageB, const uint8_t* fA, const uint8_t* prevA, const uint8_t* fB, size_t n,
                    uint8_t* outA, uint8_t* outB) {
  if (averageA)
    averageB ? UnfilterPair<bpp, true, true>(fA, prevA, fB, n, outA, outB)
             : UnfilterPair<bpp, true, false>(fA, prevA, fB, n, outA, outB);
  else
    averageB ? UnfilterPair<bpp, false, true>(fA, prevA, fB, n, outA, outB)
             : UnfilterPair<bpp, false, false>(fA, prevA, fB, n, outA, outB);
}
#endif

// The bytes read as signed, their magnitudes summed: libpng's weight of a
// filtered row. A byte's magnitude is the smaller of it and its negation.
uint64_t SignedSum(const uint8_t* f, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), acc);
  sum = halves[0] + halves[1];
#endif
  for (; i < n; ++i) sum += f[i] < 128 ? f[i] : 256u - f[i];
  return sum;
}

// A byte's magnitude read as signed, and the four predictions of byte i.
inline uint32_t Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// The weights of Sub, Up, Average and Paeth for a row with one above, in
// one pass over the rows without writing any filtered byte.
void FilterWeights(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint64_t sums[4]) {
  uint64_t sub = 0, up = 0, avg = 0, paeth = 0;
  size_t i = 0;
  for (; i < std::min(bpp, n); ++i) {  // a and c are zero left of the first pixel
    sub += Magnitude(row[i]);
    up += Magnitude(static_cast<uint8_t>(row[i] - prev[i]));
    avg += Magnitude(static_cast<uint8_t>(row[i] - (prev[i] >> 1)));
    paeth += Magnitude(static_cast<uint8_t>(row[i] - prev[i]));
  }
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i accSub = zero, accUp = zero, accAvg = zero, accPaeth = zero;
  auto weigh = [&](__m128i& acc, __m128i f) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(f, _mm_sub_epi8(zero, f)), zero));
  };
  // Paeth's prediction in 16-bit lanes: a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
  auto predict = [](__m128i a, __m128i b, __m128i c) {
    const __m128i pa = Abs16(_mm_sub_epi16(b, c)), pb = Abs16(_mm_sub_epi16(a, c));
    const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bc = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    return _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
    weigh(accSub, _mm_sub_epi8(x, a));
    weigh(accUp, _mm_sub_epi8(x, b));
    // The floor of (a + b) / 2: the rounded-up mean less the odd bit.
    weigh(accAvg, _mm_sub_epi8(x, _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one))));
    const __m128i lo = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    weigh(accPaeth, _mm_sub_epi8(x, _mm_packus_epi16(lo, hi)));
  }
  auto total = [](__m128i acc) {
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), acc);
    return halves[0] + halves[1];
  };
  sub += total(accSub), up += total(accUp), avg += total(accAvg), paeth += total(accPaeth);
#endif
  for (; i < n; ++i) {
    const int a = row[i - bpp], b = prev[i], c = prev[i - bpp], x = row[i];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    sub += Magnitude(static_cast<uint8_t>(x - a));
    up += Magnitude(static_cast<uint8_t>(x - b));
    avg += Magnitude(static_cast<uint8_t>(x - ((a + b) >> 1)));
    paeth += Magnitude(static_cast<uint8_t>(x - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)));
  }
  sums[0] = sub, sums[1] = up, sums[2] = avg, sums[3] = paeth;
}

}  // namespace

void FilterPngRowAdaptive(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out,
                          uint8_t* trial) {
  if (prev) {
    // Every weight from one pass, then only the winner filtered.
    uint64_t sums[4];
    FilterWeights(row, prev, n, bpp, sums);
    uint64_t bestSum = SignedSum(row, n);
    int best = kPngNone;
    for (int type = kPngSub; type <= kPngPaeth; ++type)
      if (sums[type - 1] < bestSum) bestSum = sums[type - 1], best = type;
    out[0] = static_cast<uint8_t>(best);
    FilterPngRow(best, row, prev, n, bpp, out + 1);
    return;
  }
  // Each try is made in whichever of out and trial does not hold the best so
  // far; None's bytes are the row's own.
  uint8_t* const kept = out + 1;
  const uint8_t* best = row;
  uint64_t bestSum = SignedSum(row, n);
  out[0] = kPngNone;
  for (const int type : {kPngSub, kPngUp, kPngAverage, kPngPaeth}) {
    if (!prev && (type == kPngUp || type == kPngPaeth)) continue;  // on the first row these are None and Sub
    uint8_t* const f = best == kept ? trial : kept;
    FilterPngRow(type, row, prev, n, bpp, f);
    const uint64_t sum = SignedSum(f, n);
    if (sum < bestSum) bestSum = sum, best = f, out[0] = static_cast<uint8_t>(type);
  }
  if (best != kept) std::memcpy(kept, best, n);
}

bool UnfilterPngRow(int type, const uint8_t* f, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  if (type < 0 || type > kPngPaeth) return false;
  if (!prev) {
    // Above the first row is zeros: Up is None, Paeth is Sub, Average halves the left byte only.
    if (type == kPngUp) type = kPngNone;
    if (type == kPngPaeth) type = kPngSub;
    if (type == kPngAverage) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + ((i >= bpp ? out[i - bpp] : 0) >> 1));
      return true;
    }
  }
  switch (type) {
    case kPngNone:
      std::memcpy(out, f, n);
      return true;
    case kPngSub:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + (i >= bpp ? out[i - bpp] : 0));
      return true;
    case kPngUp:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(f[i] + prev[i]);
      return true;
    default:
      break;
  }
  const bool average = type == kPngAverage;
#if defined(__SSE2__)
  switch (bpp) {
    case 3:
      average ? UnfilterChained<3, true>(f, prev, n, out) : UnfilterChained<3, false>(f, prev, n, out);
      return true;
    case 4:
      average ? UnfilterChained<4, true>(f, prev, n, out) : UnfilterChained<4, false>(f, prev, n, out);
      return true;
    case 6:
      average ? UnfilterChained<6, true>(f, prev, n, out) : UnfilterChained<6, false>(f, prev, n, out);
      return true;
    case 8:
      average ? UnfilterChained<8, true>(f, prev, n, out) : UnfilterChained<8, false>(f, prev, n, out);
      return true;
    default:
      break;
  }
#endif
  average ? UnfilterAveragePlain(f, prev, 0, n, bpp, out) : UnfilterPaethPlain(f, prev, 0, n, bpp, out);
  return true;
}

bool UnfilterPngRowPair(int typeA, const uint8_t* fA, const uint8_t* prevA, int typeB, const uint8_t* fB, size_t n,
                        size_t bpp, uint8_t* outA, uint8_t* outB) {
#if defined(__SSE2__)
  const bool lanes = prevA && (typeA == kPngAverage || typeA == kPngPaeth) &&
                     (typeB == kPngAverage || typeB == kPngPaeth) && n >= 2 * bpp + 8;
  if (lanes) {
    const bool averageA = typeA == kPngAverage, averageB = typeB == kPngAverage;
    switch (bpp) {
      case 3:
        return UnfilterPairOf<3>(averageA, averageB, fA, prevA, fB, n, outA, outB), true;
      case 4:
        return UnfilterPairOf<4>(averageA, averageB, fA, prevA, fB, n, outA, outB), true;
      case 6:
        return UnfilterPairOf<6>(averageA, averageB, fA, prevA, fB, n, outA, outB), true;
      case 8:
        return UnfilterPairOf<8>(averageA, averageB, fA, prevA, fB, n, outA, outB), true;
      default:
        break;
    }
  }
#endif
  return UnfilterPngRow(typeA, fA, prevA, n, bpp, outA) && UnfilterPngRow(typeB, fB, outA, n, bpp, outB);
}

uint32_t PngAdler32(uint32_t adler, const uint8_t* p, size_t n) {
#if defined(TESSERLACE_HAVE_ISAL)
  return isal_adler32(adler, p, n);
#else
  return static_cast<uint32_t>(adler32_z(adler, p, n));
#endif
}

uint32_t PngCrc32(uint32_t crc, const uint8_t* p, size_t n) {
#if defined(TESSERLACE_HAVE_ISAL)
  return crc32_gzip_refl(crc, p, n);
#else
  return static_cast<uint32_t>(crc32_z(crc, p, n));
#endif
}

void ByteBuffer::Reserve(size_t n) {
  if (n <= room) return;
  std::unique_ptr<uint8_t[]> grown(new uint8_t[n]);
  if (size) std::memcpy(grown.get(), data.get(), size);
  data = std::move(grown);
  room = n;
}

struct BlockDeflater::State {
  int level = 1;
  z_stream z{};
  bool zReady = false;
#if defined(TESSERLACE_HAVE_ISAL)
  isal_zstream isal{};
  std::unique_ptr<uint8_t[]> levelBuffer;
#endif

  ~State() {
    if (zReady) deflateEnd(&z);
  }

  // More room at the end of *out once a pass has filled it.
  static void Grow(ByteBuffer* out) { out->Reserve(out->room + out->room / 2 + 4096); }

  bool Zlib(const uint8_t* in, size_t n, bool last, ByteBuffer* out) {
    if (zReady ? deflateReset(&z) != Z_OK
               : deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    zReady = true;
    out->Reserve(deflateBound(&z, n) + 16);  // a sync flush adds 5 bytes
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
      z.next_out = out->data.get() + out->size;
      z.avail_out = static_cast<uInt>(out->room - out->size);
      const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      out->size = out->room - z.avail_out;
      if (last ? r == Z_STREAM_END : r == Z_OK && z.avail_in == 0 && z.avail_out > 0) return true;
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      Grow(out);
    }
  }

#if defined(TESSERLACE_HAVE_ISAL)
  bool Isal(const uint8_t* in, size_t n, bool last, ByteBuffer* out) {
    if (!levelBuffer) levelBuffer.reset(new uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    isal_deflate_init(&isal);
    isal.level = 1;
    isal.level_buf = levelBuffer.get();
    isal.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    isal.gzip_flag = IGZIP_DEFLATE;
    isal.flush = last ? NO_FLUSH : SYNC_FLUSH;
    isal.end_of_stream = last ? 1 : 0;
    isal.next_in = const_cast<uint8_t*>(in);
    isal.avail_in = static_cast<uint32_t>(n);
    out->Reserve(n + n / 8 + 1024);
    for (;;) {
      isal.next_out = out->data.get() + out->size;
      isal.avail_out = static_cast<uint32_t>(out->room - out->size);
      if (isal_deflate(&isal) != COMP_OK) return false;
      out->size = out->room - isal.avail_out;
      // A sync flush is complete once the input is gone and room is left.
      if (last ? isal.internal_state.state == ZSTATE_END : isal.avail_in == 0 && isal.avail_out > 0) return true;
      Grow(out);
    }
  }
#endif
};

BlockDeflater::BlockDeflater(int level) : st_(std::make_unique<State>()) { st_->level = std::clamp(level, 0, 9); }

BlockDeflater::~BlockDeflater() = default;

bool BlockDeflater::Deflate(const uint8_t* in, size_t n, bool last, ByteBuffer* out) {
  out->size = 0;
#if defined(TESSERLACE_HAVE_ISAL)
  if (st_->level == 1) return st_->Isal(in, n, last, out);
#endif
  return st_->Zlib(in, n, last, out);
}

struct StreamInflater::State {
#if defined(TESSERLACE_HAVE_ISAL)
  inflate_state isal;
#else
  z_stream z{};
  bool zReady = false;
  ~State() {
    if (zReady) inflateEnd(&z);
  }
#endif
};

StreamInflater::StreamInflater() : st_(std::make_unique<State>()) {
#if defined(TESSERLACE_HAVE_ISAL)
  isal_inflate_init(&st_->isal);
  st_->isal.crc_flag = ISAL_ZLIB;
#endif
}

StreamInflater::~StreamInflater() = default;

#if defined(TESSERLACE_HAVE_ISAL)
namespace {

// At the start of a block, nothing read of its header, nothing held back.
bool AtIsalBlockStart(const inflate_state& s) {
  return (s.block_state == ISAL_BLOCK_NEW_HDR || (s.block_state == ISAL_BLOCK_HDR && s.tmp_in_size == 0)) &&
         s.read_in_length == 0 && s.avail_in == 0 && s.copy_overflow_length == 0 && s.write_overflow_len == 0 &&
         s.tmp_out_processed == s.tmp_out_valid;
}

}  // namespace
#endif

bool StreamInflater::CanRestart() {
#if defined(TESSERLACE_HAVE_ISAL)
  return true;
#else
  return false;
#endif
}

void StreamInflater::Restart(const uint8_t* history, size_t n, uint32_t adler) {
  raw_ = true;
  adler_ = adler;
  trailerHave_ = 0;
  blocksDone_ = false;
#if defined(TESSERLACE_HAVE_ISAL)
  inflate_state& s = st_->isal;
  isal_inflate_init(&s);
  s.crc_flag = ISAL_DEFLATE;
  n = std::min<size_t>(n, size_t(1) << 15);
  if (n > 0) isal_inflate_set_dict(&s, const_cast<uint8_t*>(history), static_cast<uint32_t>(n));
#else
  (void)history, (void)n;
#endif
}

bool StreamInflater::AtBlockStart() const {
#if defined(TESSERLACE_HAVE_ISAL)
  return !ended_ && !blocksDone_ && AtIsalBlockStart(st_->isal);
#else
  return false;
#endif
}

// The rest of the stored checksum from in[0, *inLeft), then the check.
bool StreamInflater::Trailer(const uint8_t* in, size_t* inLeft, const char** error) {
  const size_t k = std::min<size_t>(*inLeft, size_t(4 - trailerHave_));
  if (k > 0) std::memcpy(trailer_ + trailerHave_, in, k);
  trailerHave_ += static_cast<int>(k);
  *inLeft -= k;
  if (trailerHave_ < 4) return true;  // more to come, or the data ends short
  const uint32_t stored = uint32_t{trailer_[0]} << 24 | uint32_t{trailer_[1]} << 16 | uint32_t{trailer_[2]} << 8 | trailer_[3];
  if (stored != adler_) return *error = "incorrect data check", false;
  ended_ = true;
  return true;
}

bool StreamInflater::Inflate(const uint8_t* in, size_t* inLeft, uint8_t* out, size_t room, size_t* made,
                             const char** error) {
  *made = 0;
  if (ended_) return true;
  const uint32_t kMaxPiece = uint32_t{1} << 30;
  const uint32_t given = static_cast<uint32_t>(std::min<size_t>(*inLeft, kMaxPiece));
  const uint32_t space = static_cast<uint32_t>(std::min<size_t>(room, kMaxPiece));
#if defined(TESSERLACE_HAVE_ISAL)
  inflate_state& s = st_->isal;
  if (blocksDone_) return Trailer(in, inLeft, error);
  s.next_in = const_cast<uint8_t*>(in);
  s.avail_in = given;
  s.next_out = out;
  s.avail_out = space;
  const int r = isal_inflate(&s);
  *inLeft -= given - s.avail_in;
  *made = space - s.avail_out;
  if (raw_) {
    adler_ = PngAdler32(adler_, out, *made);
    if (r != ISAL_DECOMP_OK) return *error = "bad compressed data", false;
    if (s.block_state != ISAL_BLOCK_FINISH) return true;
    // The checksum follows the last block from its next whole byte: what
    // the inflater read ahead of it first, then the input.
    uint64_t bits = s.read_in >> (s.read_in_length & 7);
    for (int32_t left = s.read_in_length / 8; left > 0 && trailerHave_ < 4; --left, bits >>= 8)
      trailer_[trailerHave_++] = static_cast<uint8_t>(bits);
    s.read_in_length = 0;
    blocksDone_ = true;
    return Trailer(in + (given - s.avail_in), inLeft, error);
  }
  // Damaged data whose checksum fails is refused, as libpng refuses it.
  if (r == ISAL_INCORRECT_CHECKSUM) return *error = "incorrect data check", false;
  if (s.block_state == ISAL_BLOCK_FINISH) ended_ = true;
  else if (r != ISAL_DECOMP_OK) return *error = r == ISAL_NEED_DICT ? "a preset dictionary" : "bad compressed data", false;
  return true;
#else
  z_stream& z = st_->z;
  if (!st_->zReady) {
    if (inflateInit(&z) != Z_OK) return *error = "out of memory", false;
    st_->zReady = true;
  }
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = given;
  z.next_out = out;
  z.avail_out = space;
  const int r = inflate(&z, Z_NO_FLUSH);
  *inLeft -= given - z.avail_in;
  *made = space - z.avail_out;
  if (r == Z_STREAM_END) ended_ = true;
  else if (r != Z_OK && r != Z_BUF_ERROR) return *error = z.msg ? z.msg : "bad compressed data", false;
  return true;
#endif
}

struct PieceInflater::State {
#if defined(TESSERLACE_HAVE_ISAL)
  inflate_state isal;
#endif
};

PieceInflater::PieceInflater() : st_(std::make_unique<State>()) { Reset(); }

PieceInflater::~PieceInflater() = default;

void PieceInflater::Reset() {
#if defined(TESSERLACE_HAVE_ISAL)
  isal_inflate_init(&st_->isal);
  st_->isal.crc_flag = ISAL_DEFLATE;
#endif
}

bool PieceInflater::Inflate(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t* made) {
#if defined(TESSERLACE_HAVE_ISAL)
  inflate_state& s = st_->isal;
  if (n > 0) {
    s.next_in = const_cast<uint8_t*>(in);
    s.avail_in = static_cast<uint32_t>(std::min<size_t>(n, uint32_t{1} << 30));
  }
  const size_t space = std::min<size_t>(room - *made, uint32_t{1} << 30);
  s.next_out = out + *made;
  s.avail_out = static_cast<uint32_t>(space);
  const int r = isal_inflate(&s);
  *made += space - s.avail_out;
  return r == ISAL_DECOMP_OK && s.block_state != ISAL_BLOCK_INPUT_DONE && s.block_state != ISAL_BLOCK_FINISH;
#else
  (void)in, (void)n, (void)out, (void)room, (void)made;
  return false;
#endif
}

bool PieceInflater::inputLeft() const {
#if defined(TESSERLACE_HAVE_ISAL)
  return st_->isal.avail_in > 0;
#else
  return false;
#endif
}

bool PieceInflater::AtBlockStart() const {
#if defined(TESSERLACE_HAVE_ISAL)
  return AtIsalBlockStart(st_->isal);
#else
  return false;
#endif
}

uint32_t PngAdler32Combine(uint32_t a, uint32_t b, size_t bBytes) {
  return static_cast<uint32_t>(adler32_combine(a, b, static_cast<z_off_t>(bBytes)));
}

}  // namespace hostapp
