#include "host/RowRanges.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "render/Bands.h"

namespace {
// Below this the threads' start costs more than they save.
constexpr size_t kMinParallelBytes = size_t(4) << 20;
}  // namespace

void ForRowRanges(ptrdiff_t rows, size_t bytesPerRow, const std::function<void(ptrdiff_t, ptrdiff_t)>& body) {
  if (rows <= 0) return;
  const size_t work = static_cast<size_t>(rows) * bytesPerRow;
  const ptrdiff_t parts = work < kMinParallelBytes ? 1 : std::min<ptrdiff_t>(RenderThreadCount(), rows);
  if (parts <= 1) {
    body(0, rows);
    return;
  }
  const ptrdiff_t step = (rows + parts - 1) / parts;
  std::vector<std::thread> threads;
  ptrdiff_t first = 0;
  try {
    threads.reserve(static_cast<size_t>(parts - 1));
    for (; first + step < rows; first += step) threads.emplace_back([&body, first, step] { body(first, first + step); });
  } catch (...) {  // fewer threads than asked for: the rest runs here
  }
  body(first, rows);
  for (std::thread& t : threads) t.join();
}

void FillBytes(void* p, int value, size_t n) {
  constexpr size_t kPiece = size_t(1) << 20;
  auto* b = static_cast<uint8_t*>(p);
  const ptrdiff_t pieces = static_cast<ptrdiff_t>((n + kPiece - 1) / kPiece);
  ForRowRanges(pieces, kPiece, [&](ptrdiff_t first, ptrdiff_t end) {
    const size_t from = static_cast<size_t>(first) * kPiece, to = std::min(n, static_cast<size_t>(end) * kPiece);
    std::memset(b + from, value, to - from);
  });
}
