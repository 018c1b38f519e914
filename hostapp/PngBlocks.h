// The pieces a PNG's image data is made of: rows filtered as libpng filters
// them, and blocks of filtered rows deflated apart so that they join up as
// one zlib stream. Built with ISA-L, level 1 uses its deflate (several times
// zlib's speed, a smaller file); zlib makes every other level.
#ifndef TESSERLACE_HOSTAPP_PNGBLOCKS_H
#define TESSERLACE_HOSTAPP_PNGBLOCKS_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hostapp {

// A row's filter types, by their byte in the file.
enum PngFilterType : uint8_t { kPngNone = 0, kPngSub = 1, kPngUp = 2, kPngAverage = 3, kPngPaeth = 4 };

// One row of n bytes (bpp a pixel) filtered by `type` into f. prev is the row
// above, null on the first row, where it counts as zeros.
void FilterPngRow(int type, const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* f);

// The row's filter byte and filtered bytes at out (n + 1 bytes), the filter
// chosen as libpng chooses it: the smallest sum of the bytes read as signed.
// trial: n bytes of scratch.
void FilterPngRowAdaptive(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out,
                          uint8_t* trial);

// Undoes FilterPngRow: the row at out from its filtered bytes f. prev is the
// row above (null on the first row, read as zeros); out must not be f.
// False for a filter byte no PNG has.
bool UnfilterPngRow(int type, const uint8_t* f, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out);
// Two rows at once, the second (fB by typeB into outB) unfiltered against
// the first as it comes out: where both take the pixel before (Average,
// Paeth), their pixels interleave, each row's wait for its last pixel
// overlapping the other's. The same bytes as two UnfilterPngRow calls.
bool UnfilterPngRowPair(int typeA, const uint8_t* fA, const uint8_t* prevA, int typeB, const uint8_t* fB, size_t n,
                        size_t bpp, uint8_t* outA, uint8_t* outB);

uint32_t PngAdler32(uint32_t adler, const uint8_t* p, size_t n);
uint32_t PngCrc32(uint32_t crc, const uint8_t* p, size_t n);

// Bytes that are never zero-filled: pages not written are never touched.
struct ByteBuffer {
  std::unique_ptr<uint8_t[]> data;
  size_t room = 0, size = 0;
  // Room for at least n bytes; the first `size` bytes are kept.
  void Reserve(size_t n);
};

// Deflates blocks into pieces of one zlib stream (no header, no checksum):
// each a raw deflate stream with no history before the block, ended by a
// sync flush, or by the stream's end for the last block. Its state is kept
// from block to block.
class BlockDeflater {
 public:
  explicit BlockDeflater(int level);  // zlib's levels, 0..9
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // in[0, n) deflated into *out (its size the bytes made); false when the
  // library failed.
  bool Deflate(const uint8_t* in, size_t n, bool last, ByteBuffer* out);

  struct State;

 private:
  std::unique_ptr<State> st_;
};

// Inflates one zlib stream piece by piece (ISA-L's inflate where built with
// it: about twice zlib's speed). A wrong checksum at the end is an error,
// though libpng only warns of one it meets after the last row: the rows may
// be damaged.
class StreamInflater {
 public:
  StreamInflater();
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // From in[0, *inLeft) into out[0, room): *inLeft and *made say what is
  // left and what was made. False with *error on bad data.
  bool Inflate(const uint8_t* in, size_t* inLeft, uint8_t* out, size_t room, size_t* made, const char** error);
  bool ended() const { return ended_; }

  // Whether a stream can be taken up again at a block's start (ISA-L's inflate can).
  static bool CanRestart();
  // From here on the stream's deflate blocks are inflated on their own, the
  // zlib header behind: from a block's start, with `history` (up to the last
  // 32 KB inflated before) and `adler`, the checksum of every byte inflated
  // so far, which the stream's end is checked against.
  void Restart(const uint8_t* history, size_t n, uint32_t adler);
  // At a block's start (not past the last block), with no input held back
  // and nothing left to write: the last call used all its input.
  bool AtBlockStart() const;
  // The checksum of the bytes made since Restart, begun from its `adler`.
  uint32_t adler() const { return adler_; }

  struct State;

 private:
  bool Trailer(const uint8_t* in, size_t* inLeft, const char** error);

  std::unique_ptr<State> st_;
  bool ended_ = false;
  bool raw_ = false;         // since Restart
  bool blocksDone_ = false;  // raw: the last block inflated, its checksum to come
  uint32_t adler_ = 1;
  uint8_t trailer_[4] = {};  // the stream's stored checksum, as it comes
  int trailerHave_ = 0;
};

// Inflates one piece of a deflate stream cut at the start of a block that
// reaches back to no byte before it (as BlockDeflater's blocks start), into
// one buffer; a piece that reaches back before its start fails.
class PieceInflater {
 public:
  PieceInflater();
  ~PieceInflater();
  PieceInflater(const PieceInflater&) = delete;
  PieceInflater& operator=(const PieceInflater&) = delete;

  // Begins a new piece.
  void Reset();
  // The piece's next input in[0, n) inflated to out[*made, room), *made
  // grown. Where the room ran out first, inputLeft() says so: the caller
  // gives more room (the bytes made kept, moved or not) and calls again with
  // n == 0. False on bad data, a reference before the piece's start, or the
  // stream's end.
  bool Inflate(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t* made);
  bool inputLeft() const;
  // As StreamInflater's: the piece ended at the start of a block.
  bool AtBlockStart() const;

  struct State;

 private:
  std::unique_ptr<State> st_;
};

// a's checksum followed by b's, b being bBytes long.
uint32_t PngAdler32Combine(uint32_t a, uint32_t b, size_t bBytes);

}  // namespace hostapp

#endif
