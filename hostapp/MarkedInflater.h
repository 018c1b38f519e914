// Raw deflate inflated from the start of any block, before the 32 KB of
// output that precede it are known: a byte copied from before the start is
// kept as a mark of where it lies in those 32 KB, and filled in once they
// are. So a zlib stream that was never cut for it can still be inflated a
// piece a thread, each piece begun at a block found by its header's look.
//
// Bit positions count from the least significant bit of data[0], in the
// order deflate reads its bits.
#ifndef TESSERLACE_HOSTAPP_MARKEDINFLATER_H
#define TESSERLACE_HOSTAPP_MARKEDINFLATER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hostapp {

// The first bit in [from, to) at which a block with codes of its own
// (dynamic Huffman codes, not the stream's last block) could begin: its
// header's three code length tables make complete prefix codes and an end
// of block code. Reads data[0, size); SIZE_MAX when there is none. Any bit
// it names may yet be inside a block: only inflating up to it tells.
size_t FindDynamicBlock(const uint8_t* data, size_t size, size_t from, size_t to);

class MarkedInflater {
 public:
  MarkedInflater();
  ~MarkedInflater();
  MarkedInflater(const MarkedInflater&) = delete;
  MarkedInflater& operator=(const MarkedInflater&) = delete;

  // Maps room for `bytes` made before any Run (more is mapped as needed):
  // false where the system refuses.
  bool Reserve(size_t bytes);

  // Inflates data[0, size) from the block that begins at bit `start`, block
  // after block, until one ends at bit `stopAt` or after it (where the next
  // begins), or the stream's last block ends. False on bad data, on data
  // that runs out first, or on more than `most` bytes made. Forgets any run
  // before.
  bool Run(const uint8_t* data, size_t size, size_t start, size_t stopAt, size_t most);

  // After a true Run: the bit where it stopped (after the last block's
  // end-of-block code when last()), whether the stream's last block ended,
  // and how many bytes it made.
  size_t end() const { return end_; }
  bool last() const { return last_; }
  size_t size() const { return size_; }

  // The bytes made, once the n bytes made just before `start` (n at most
  // 32 KB; fewer only at the stream's start) are window[0, n): false when
  // a copy reaches back past them. Done once; data() is then whole.
  bool Resolve(const uint8_t* window, size_t n);
  const uint8_t* data() const;
  // Before Resolve, the bytes from known() on are already whole, at
  // partial() + known() (for their checksum, made while the window is
  // still to come).
  size_t known() const;
  const uint8_t* partial() const { return data(); }

  struct State;

 private:
  std::unique_ptr<State> st_;
  size_t end_ = 0, size_ = 0;
  bool last_ = false;
};

}  // namespace hostapp

#endif
