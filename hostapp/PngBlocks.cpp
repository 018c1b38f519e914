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

}  // namespace

void FilterPngRowAdaptive(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out,
                          uint8_t* trial) {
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

}  // namespace hostapp
