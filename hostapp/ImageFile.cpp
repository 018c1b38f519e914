#include "hostapp/ImageFile.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "hostapp/Document.h"
#include "hostapp/HostThreads.h"
#include "hostapp/InputFile.h"
#include "hostapp/PngBlocks.h"
#include "hostapp/PngImageData.h"

namespace hostapp {

namespace {

// libpng reports errors by longjmp; only plain data lives across the jump.
struct PngErrorState {
  jmp_buf jump;
  char message[256];
};

void OnPngError(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "libpng error");
  longjmp(st->jump, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

size_t gPngReadAheadBytes = size_t(4) << 20;

struct PngReader::State {
  InputFile input;
  std::string inputError;  // the input's own failure, told as it is
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngErrorState err{};
  png_uint_32 width = 0, height = 0;
  int channels = 0, depth = 8, passes = 1;
  png_byte fileColorType = 0, fileBitDepth = 0;
  bool transparentColour = false;  // a tRNS chunk
  size_t rowBytes = 0;
  png_uint_32 nextRow = 0;
  std::vector<uint8_t> row, prev;
  // The last read of eight bytes (a chunk's header) while libpng reads.
  uint8_t lastHeader[8] = {};
  bool lastReadWasHeader = false;
  // Images that need none of libpng's transforms: the image data read here.
  std::unique_ptr<PngImageData> data;
  // Interlaced images arrive pass by pass: their rows are kept until the
  // last pass, each made when its first pass reaches it.
  std::vector<std::unique_ptr<uint8_t[]>> rows;

  ~State() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

namespace {

// libpng's reads, from the input: a pipe's waits are bounded there.
void ReadInput(png_structp png, png_bytep into, size_t length) {
  auto* s = static_cast<PngReader::State*>(png_get_io_ptr(png));
  size_t got = 0;
  if (!s->input.Read(into, length, &got, &s->inputError)) png_error(png, "the input failed");
  if (got < length) png_error(png, "the file ends early");
  s->lastReadWasHeader = length == 8;
  if (length == 8) std::memcpy(s->lastHeader, into, 8);
}

// The libpng part of opening, kept free of objects with destructors.
bool ReadHeader(PngReader::State* s) {
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s->err, OnPngError, OnPngWarning);
  if (!s->png) return std::snprintf(s->err.message, sizeof s->err.message, "out of memory"), false;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return std::snprintf(s->err.message, sizeof s->err.message, "out of memory"), false;
  if (setjmp(s->err.jump)) return false;
  png_set_user_limits(s->png, kMaxDocumentSide, kMaxDocumentSide);
  // libpng buffers a chunk whole before it finds the file short, so a length
  // field could cost gigabytes; the host needs none of the chunks beyond
  // IHDR, PLTE, tRNS, IDAT and IEND, and skipping the rest reads them
  // through a small buffer.
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_read_fn(s->png, s, ReadInput);
  png_set_sig_bytes(s->png, 8);  // read by the caller: a stream is never rewound
  png_read_info(s->png, s->info);
  const png_uint_32 w = png_get_image_width(s->png, s->info), h = png_get_image_height(s->png, s->info);
  const png_byte colorType = png_get_color_type(s->png, s->info);
  const png_byte bitDepth = png_get_bit_depth(s->png, s->info);
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s->png, s->info, PNG_INFO_tRNS);
  if (!CheckedImageBytes(w, h, alpha ? 4 : 3, 2, kMaxDocumentBytes, nullptr)) {
    std::snprintf(s->err.message, sizeof s->err.message, "image of %ux%u is too large: the document is too large",
                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    return false;
  }
  s->fileColorType = colorType;
  s->fileBitDepth = bitDepth;
  s->transparentColour = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
  if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s->png);
  s->passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  s->channels = png_get_channels(s->png, s->info);
  s->depth = png_get_bit_depth(s->png, s->info) == 16 ? 16 : 8;
  size_t rowBytes = 0;
  if (s->channels < 1 || s->channels > 4 ||
      !CheckedImageBytes(w, 1, s->channels, s->depth / 8, kMaxDocumentBytes, &rowBytes) ||
      png_get_rowbytes(s->png, s->info) != rowBytes) {
    std::snprintf(s->err.message, sizeof s->err.message, "image of %ux%u is too large", static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    return false;
  }
  s->width = w;
  s->height = h;
  s->rowBytes = rowBytes;
  return true;
}

bool ReadNextRow(PngReader::State* s, uint8_t* row) {
  if (setjmp(s->err.jump)) return false;
  png_read_row(s->png, row, nullptr);
  return true;
}

// Every pass of an interlaced image; a row's memory is made when its first
// pass reaches it, so a truncated file has cost little.
bool ReadAllPasses(PngReader::State* s, uint8_t* scratch) {
  if (setjmp(s->err.jump)) return false;
  for (int pass = 0; pass < s->passes; ++pass) {
    for (png_uint_32 y = 0; y < s->height; ++y) {
      uint8_t* into = scratch;  // rows outside the pass are not written
      if (PNG_ROW_IN_INTERLACE_PASS(y, pass) && PNG_PASS_COLS(s->width, pass) > 0) {
        if (!s->rows[y]) {
          s->rows[y].reset(new (std::nothrow) uint8_t[s->rowBytes]());
          if (!s->rows[y]) return std::snprintf(s->err.message, sizeof s->err.message, "out of memory"), false;
        }
        into = s->rows[y].get();
      }
      png_read_row(s->png, into, nullptr);
    }
  }
  return true;
}

bool ReadEnd(PngReader::State* s) {
  if (setjmp(s->err.jump)) return false;
  png_read_end(s->png, s->info);  // with the info, chunks after the image are checked like those before
  return true;
}

}  // namespace

PngReader::PngReader() = default;
PngReader::~PngReader() = default;

int32_t PngReader::width() const { return st_ ? static_cast<int32_t>(st_->width) : 0; }
int32_t PngReader::height() const { return st_ ? static_cast<int32_t>(st_->height) : 0; }
int PngReader::channels() const { return st_ ? st_->channels : 0; }
int PngReader::depth() const { return st_ ? st_->depth : 8; }
size_t PngReader::rowBytes() const { return st_ ? st_->rowBytes : 0; }

bool PngReader::Open(const std::string& path, std::string* error) {
  path_ = path;
  st_ = std::make_unique<State>();
  if (!st_->input.Open(path, false, error)) return false;
  unsigned char signature[8] = {};
  size_t got = 0;
  if (!st_->input.Read(signature, 8, &got, error)) return false;
  if (got != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = path + " is not a PNG file";
    return false;
  }
  State* s = st_.get();
  if (!ReadHeader(s)) return Failed(error);
  // libpng has read the first IDAT chunk's header and stopped there.
  if (s->passes == 1 && s->fileColorType != PNG_COLOR_TYPE_PALETTE && s->fileBitDepth >= 8 &&
      !s->transparentColour && s->lastReadWasHeader && std::memcmp(s->lastHeader + 4, "IDAT", 4) == 0) {
    const uint32_t length = uint32_t{s->lastHeader[0]} << 24 | uint32_t{s->lastHeader[1]} << 16 |
                            uint32_t{s->lastHeader[2]} << 8 | s->lastHeader[3];
    auto read = [s](uint8_t* into, size_t n) {
      size_t got = 0;
      return s->input.Read(into, n, &got, &s->inputError) && got == n;
    };
    // A big image inflates on a thread of its own, ahead of the unfiltering.
    const bool ahead = HostThreadCount() > 1 && s->rowBytes * s->height >= gPngReadAheadBytes;
    s->data = std::make_unique<PngImageData>(read, length, s->rowBytes,
                                             static_cast<size_t>(s->channels) * static_cast<size_t>(s->depth / 8),
                                             static_cast<size_t>(s->height), ahead, HostThreadCount() - 2,
                                             s->input.regularSize());
  }
  return true;
}

bool PngReader::Failed(std::string* error) const {
  const std::string why = st_->data && !st_->data->error().empty() ? st_->data->error() : std::string(st_->err.message);
  *error = st_->inputError.empty() ? "cannot read " + path_ + ": " + why : st_->inputError;
  return false;
}

bool PngReader::ReadRowInto(uint8_t* out, const uint8_t* prev, std::string* error) {
  State* s = st_.get();
  if (!s || !s->png || s->nextRow >= s->height) {
    *error = "cannot read " + path_ + ": no more rows";
    return false;
  }
  if (s->data) {
    if (!s->data->ReadRow(out, s->nextRow > 0 ? prev : nullptr)) return Failed(error);
    ++s->nextRow;
    return true;
  }
  if (s->passes == 1) {
    if (!ReadNextRow(s, out)) return Failed(error);
    ++s->nextRow;
    return true;
  }
  const uint8_t* row = ReadRow(error);
  if (!row) return false;
  std::memcpy(out, row, s->rowBytes);
  return true;
}

const uint8_t* PngReader::ReadRow(std::string* error) {
  State* s = st_.get();
  if (!s || !s->png || s->nextRow >= s->height) {
    *error = "cannot read " + path_ + ": no more rows";
    return nullptr;
  }
  if (s->passes > 1) {
    if (s->nextRow == 0) {
      s->rows.resize(s->height);
      s->row.resize(s->rowBytes);
      if (!ReadAllPasses(s, s->row.data())) return Failed(error), nullptr;
    }
    std::unique_ptr<uint8_t[]>& r = s->rows[s->nextRow++];
    if (!r) r.reset(new uint8_t[s->rowBytes]());  // a row no pass reached (an image one pixel wide)
    s->row.assign(r.get(), r.get() + s->rowBytes);
    r.reset();
    return s->row.data();
  }
  if (s->row.size() != s->rowBytes) s->row.resize(s->rowBytes);
  if (s->data) {
    // Unfiltered against the row before, kept from the last call.
    s->prev.swap(s->row);
    s->row.resize(s->rowBytes);
    if (!ReadRowInto(s->row.data(), s->prev.data(), error)) return nullptr;
    return s->row.data();
  }
  if (!ReadNextRow(s, s->row.data())) return Failed(error), nullptr;
  ++s->nextRow;
  return s->row.data();
}

bool PngReader::Finish(std::string* error) {
  if (!st_ || !st_->png) return false;
  if (st_->data) return st_->data->Finish() || Failed(error);
  return ReadEnd(st_.get()) || Failed(error);
}

bool ReadPng(const std::string& path, RasterImage* image, std::string* error) {
  PngReader reader;
  if (!reader.Open(path, error)) return false;
  RasterImage decoded;
  decoded.width = reader.width();
  decoded.height = reader.height();
  decoded.channels = reader.channels();
  decoded.depth = reader.depth();
  const size_t perRow = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.channels);
  for (int32_t y = 0; y < decoded.height; ++y) {
    const uint8_t* row = reader.ReadRow(error);
    if (!row) return false;
    const size_t at = decoded.samples.size();
    decoded.samples.resize(at + perRow);  // grows with the rows that arrived
    uint16_t* out = decoded.samples.data() + at;
    if (decoded.depth == 16)
      for (size_t i = 0; i < perRow; ++i) out[i] = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
    else
      std::copy(row, row + perRow, out);
  }
  if (!reader.Finish(error)) return false;
  *image = std::move(decoded);
  return true;
}

namespace {

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16), p[2] = static_cast<uint8_t>(v >> 8),
  p[3] = static_cast<uint8_t>(v);
}

// A chunk's CRC: over its type and data.
uLong ChunkCrc(const char type[4], const uint8_t* data, size_t size) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  return size ? crc32_z(crc, data, size) : crc;
}

// A chunk whose CRC is known already (worked out where its data was made).
bool WriteChunk(FILE* f, const char type[4], const uint8_t* data, size_t size, uLong crc) {
  if (size > 0x7FFFFFFF) return false;
  uint8_t head[8];
  PutBE32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uint8_t tail[4];
  PutBE32(tail, static_cast<uint32_t>(crc));
  return std::fwrite(head, 1, 8, f) == 8 && (size == 0 || std::fwrite(data, 1, size, f) == size) &&
         std::fwrite(tail, 1, 4, f) == 4;
}

bool WriteChunk(FILE* f, const char type[4], const uint8_t* data, size_t size) {
  return WriteChunk(f, type, data, size, ChunkCrc(type, data, size));
}

// The disk's writing of what a staged file holds so far, begun while the
// rest is made: the commit's fsync then waits for the last few megabytes,
// not the whole file.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(FILE* f) : f_(f) {}
  void Wrote() {
#if defined(__linux__)
    const off_t at = ftello(f_);
    if (at < 0 || at - begun_ < kStep || std::fflush(f_) != 0) return;
    sync_file_range(fileno(f_), begun_, at - begun_, SYNC_FILE_RANGE_WRITE);  // a hint: its failure costs nothing
    begun_ = at;
#endif
  }

 private:
  static constexpr off_t kStep = off_t{4} << 20;
  FILE* f_;
  off_t begun_ = 0;
};

// One block of rows, filtered and deflated: a piece of the zlib stream
// (BlockDeflater).
struct Block {
  ByteBuffer data;
  uLong adler = 1;
  uLong crc = 0;  // of the IDAT chunk that carries the data
  size_t rawBytes = 0;
  bool ok = false;
  bool done = false;
};

// What a thread keeps from one block to the next: its rows, their filtered
// bytes and its deflate state, reused as they are (never zero-filled).
struct BlockWork {
  explicit BlockWork(int level) : deflater(level) {}
  ByteBuffer raw, filtered;
  std::unique_ptr<uint8_t[]> trial;
  BlockDeflater deflater;
};

void CompressBlock(const PngRows& rows, int32_t first, int32_t end, bool last, int level, BlockWork* work,
                   Block* out) {
  const size_t n = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels) * (rows.depth / 8);
  const size_t bpp = static_cast<size_t>(rows.channels) * (rows.depth / 8);
  // Rows made one at a time, each filtered while it is in the cache: two
  // of them, the one above for the filters.
  if (!rows.row) work->raw.Reserve(2 * n);
  auto rowAt = [&](int32_t y) -> const uint8_t* {
    if (rows.row) return rows.row(y);
    uint8_t* at = work->raw.data.get() + static_cast<size_t>(y & 1) * n;
    rows.fill(y, y + 1, at);
    return at;
  };
  if (!work->trial) work->trial.reset(new uint8_t[n]);
  out->rawBytes = static_cast<size_t>(end - first) * (n + 1);
  work->filtered.Reserve(out->rawBytes);
  uint8_t* f = work->filtered.data.get();
  const uint8_t* prev = first > 0 ? rowAt(first - 1) : nullptr;
  for (int32_t y = first; y < end; ++y, f += n + 1) {
    const uint8_t* row = rowAt(y);
    if (level > 0) {
      FilterPngRowAdaptive(row, prev, n, bpp, f, work->trial.get());
    } else {
      f[0] = kPngNone;
      std::memcpy(f + 1, row, n);
    }
    prev = row;
  }
  out->adler = PngAdler32(1, work->filtered.data.get(), out->rawBytes);
  out->ok = work->deflater.Deflate(work->filtered.data.get(), out->rawBytes, last, &out->data);
  out->crc = PngCrc32(static_cast<uint32_t>(ChunkCrc("IDAT", nullptr, 0)), out->data.data.get(), out->data.size);
}

}  // namespace

bool StagePngRows(const std::string& path, const PngRows& rows, StagedFile* staged, std::string* error, int level) {
  if (rows.width <= 0 || rows.height <= 0 || rows.channels < 1 || rows.channels > 4 ||
      (rows.depth != 8 && rows.depth != 16) || !rows.fill) {
    *error = "internal error: malformed image";
    return false;
  }
  static const uint8_t kTypes[] = {0, 0, 4, 2, 6};
  const size_t rowBytes = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels) * (rows.depth / 8);
  // Blocks of at least a megabyte of rows: each compresses on its own, and
  // the split depends on the image alone, so every thread count writes the
  // same bytes.
  const int32_t perBlock = static_cast<int32_t>(std::max<size_t>(1, (size_t(1) << 20) / (rowBytes + 1)));
  const int32_t blocks = (rows.height + perBlock - 1) / perBlock;
  std::vector<Block> out(static_cast<size_t>(blocks));
  std::mutex m;
  std::condition_variable ready;
  std::atomic<int32_t> next{0};
  std::vector<ByteBuffer> spare;  // written blocks' buffers, for the blocks to come
  auto work = [&] {
    std::unique_ptr<BlockWork> kept;
    for (int32_t b; (b = next.fetch_add(1)) < blocks;) {
      const int32_t first = b * perBlock, end = std::min(rows.height, first + perBlock);
      Block& blk = out[static_cast<size_t>(b)];
      try {
        {
          std::lock_guard<std::mutex> lock(m);
          if (!spare.empty()) blk.data = std::move(spare.back()), spare.pop_back();
        }
        if (!kept) kept = std::make_unique<BlockWork>(level);
        CompressBlock(rows, first, end, b == blocks - 1, level, kept.get(), &blk);
      } catch (const std::bad_alloc&) {
        blk.ok = false;
      }
      std::lock_guard<std::mutex> lock(m);
      blk.done = true;
      ready.notify_all();
    }
  };
  if (!staged->Open(path, error)) return false;
  FILE* f = staged->stream();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13];
  PutBE32(ihdr, static_cast<uint32_t>(rows.width));
  PutBE32(ihdr + 4, static_cast<uint32_t>(rows.height));
  ihdr[8] = static_cast<uint8_t>(rows.depth);
  ihdr[9] = kTypes[rows.channels];
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  // zlib's header for a 32 KB window, its level hint as zlib itself sets it.
  const int lvl = std::clamp(level, 0, 9);
  const uint8_t hint = lvl < 2 ? 0 : lvl < 6 ? 1 : lvl == 6 ? 2 : 3;
  uint8_t zhead[2] = {0x78, static_cast<uint8_t>(hint << 6)};
  zhead[1] = static_cast<uint8_t>(zhead[1] + 31 - (zhead[0] * 256 + zhead[1]) % 31);
  bool ok = std::fwrite(kSignature, 1, 8, f) == 8 && WriteChunk(f, "IHDR", ihdr, sizeof ihdr) &&
            WriteChunk(f, "IDAT", zhead, 2);

  std::vector<std::thread> threads;
  const int helpers = std::min(HostThreadCount(), blocks) - 1;
  try {
    for (int i = 0; i < helpers; ++i) threads.emplace_back(work);
  } catch (...) {  // fewer threads: the rest is done below
  }
  if (threads.empty()) work();
  uLong adler = 1;
  EarlyWriteback writeback(f);
  for (int32_t b = 0; b < blocks; ++b) {
    Block& blk = out[static_cast<size_t>(b)];
    {
      std::unique_lock<std::mutex> lock(m);
      ready.wait(lock, [&] { return blk.done; });
    }
    ok = ok && blk.ok && WriteChunk(f, "IDAT", blk.data.data.get(), blk.data.size, blk.crc);
    if (ok) writeback.Wrote();
    adler = adler32_combine(adler, blk.adler, static_cast<z_off_t>(blk.rawBytes));
    std::lock_guard<std::mutex> lock(m);  // written: its buffer serves a later block
    spare.push_back(std::move(blk.data));
  }
  for (std::thread& t : threads) t.join();
  uint8_t trailer[4];
  PutBE32(trailer, static_cast<uint32_t>(adler));
  ok = ok && WriteChunk(f, "IDAT", trailer, 4) && WriteChunk(f, "IEND", nullptr, 0);
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

namespace {

bool ValidImage(const RasterImage& image, int maxChannels, std::string* error) {
  size_t n = 0;
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > maxChannels ||
      (image.depth != 8 && image.depth != 16) ||
      !CheckedImageBytes(image.width, image.height, image.channels, 1, kMaxDocumentBytes, &n) ||
      image.samples.size() != n) {
    *error = "internal error: malformed image";
    return false;
  }
  return true;
}

// The rows of a RasterImage in a file's layout.
PngRows RowsOf(const RasterImage& image) {
  PngRows rows;
  rows.width = image.width;
  rows.height = image.height;
  rows.channels = image.channels;
  rows.depth = image.depth;
  rows.fill = [&image](int32_t first, int32_t end, uint8_t* out) {
    const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
    const uint16_t* s = image.samples.data() + static_cast<size_t>(first) * n;
    const size_t count = static_cast<size_t>(end - first) * n;
    for (size_t i = 0; i < count; ++i) {
      if (image.depth == 16) {
        out[2 * i] = static_cast<uint8_t>(s[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(s[i]);
      } else {
        out[i] = static_cast<uint8_t>(std::min<uint16_t>(s[i], 255));
      }
    }
  };
  return rows;
}

}  // namespace

bool StagePng(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error, int level) {
  if (!ValidImage(image, 4, error)) return false;
  return StagePngRows(path, RowsOf(image), staged, error, level);
}

bool WritePng(const std::string& path, const RasterImage& image, std::string* error, int level) {
  StagedFile staged;
  return StagePng(path, image, &staged, error, level) && staged.Commit(error);
}

bool StagePamRows(const std::string& path, const PngRows& rows, StagedFile* staged, std::string* error) {
  if (rows.width <= 0 || rows.height <= 0 || rows.channels < 4 || rows.channels > 5 ||
      (rows.depth != 8 && rows.depth != 16) || !rows.fill) {
    *error = "internal error: a CMYK file needs 4 or 5 channels";
    return false;
  }
  const std::string head = "P7\nWIDTH " + std::to_string(rows.width) + "\nHEIGHT " + std::to_string(rows.height) +
                           "\nDEPTH " + std::to_string(rows.channels) + "\nMAXVAL " +
                           std::to_string(rows.depth == 16 ? 65535 : 255) + "\nTUPLTYPE " +
                           (rows.channels == 5 ? "CMYK_ALPHA" : "CMYK") + "\nENDHDR\n";
  if (!staged->Open(path, error)) return false;
  FILE* f = staged->stream();
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  const size_t rowBytes = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.channels) * (rows.depth / 8);
  // Made on this thread a piece at a time, each written while it is still in
  // the cache: the writing costs more than the making, and a CMYK
  // document's PNG keeps the other cores busy meanwhile.
  const int32_t perPiece = static_cast<int32_t>(std::max<size_t>(1, (size_t(256) << 10) / rowBytes));
  std::unique_ptr<uint8_t[]> piece(new uint8_t[static_cast<size_t>(perPiece) * rowBytes]);
#if defined(__linux__)
  // The file's blocks found at once rather than reserved page by page as
  // they are written (a hint: where it fails they are found as before).
  (void)fallocate(fileno(f), FALLOC_FL_KEEP_SIZE, 0,
                  static_cast<off_t>(head.size() + rowBytes * static_cast<size_t>(rows.height)));
#endif
  EarlyWriteback writeback(f);
  for (int32_t first = 0; ok && first < rows.height; first += perPiece) {
    const int32_t end = std::min(rows.height, first + perPiece);
    const size_t bytes = static_cast<size_t>(end - first) * rowBytes;
    rows.fill(first, end, piece.get());
    ok = std::fwrite(piece.get(), 1, bytes, f) == bytes;
    if (ok) writeback.Wrote();
  }
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool StageCmykPam(const std::string& path, const RasterImage& image, StagedFile* staged, std::string* error) {
  if (!ValidImage(image, 5, error)) return false;
  if (image.channels < 4) {
    *error = "internal error: a CMYK file needs 4 or 5 channels";
    return false;
  }
  return StagePamRows(path, RowsOf(image), staged, error);
}

bool WriteCmykPam(const std::string& path, const RasterImage& image, std::string* error) {
  StagedFile staged;
  return StageCmykPam(path, image, &staged, error) && staged.Commit(error);
}

}  // namespace hostapp
