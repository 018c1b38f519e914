#include "host/RowRanges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "render/Bands.h"
#include "render/HelperPool.h"

namespace {
// Below this the threads' start costs more than they save.
constexpr size_t kMinParallelBytes = size_t(4) << 20;
constexpr size_t kPieceBytes = size_t(1) << 20;

// Threads for a job of `work` bytes in `pieces` pieces: one below the limit.
ptrdiff_t ThreadsFor(size_t work, ptrdiff_t pieces) {
  return work < kMinParallelBytes ? 1 : std::max<ptrdiff_t>(1, std::min<ptrdiff_t>(RenderThreadCount(), pieces));
}

HelperPool& Pool() {
  static HelperPool pool;
  return pool;
}

// run() here and on up to n - 1 helpers.
void OnThreads(ptrdiff_t n, const std::function<void()>& run) { Pool().Run(static_cast<int>(n - 1), run, run); }
}  // namespace

void ForRowRanges(ptrdiff_t rows, size_t bytesPerRow, const std::function<void(ptrdiff_t, ptrdiff_t)>& body) {
  if (rows <= 0) return;
  const size_t work = static_cast<size_t>(rows) * bytesPerRow;
  const ptrdiff_t threads = ThreadsFor(work, rows);
  if (threads <= 1) {
    body(0, rows);
    return;
  }
  const ptrdiff_t pieces = std::min<ptrdiff_t>(rows, std::max<ptrdiff_t>(4 * threads, static_cast<ptrdiff_t>(work / kPieceBytes)));
  const ptrdiff_t step = (rows + pieces - 1) / pieces;
  std::atomic<ptrdiff_t> next{0};
  OnThreads(threads, [&] {
    for (ptrdiff_t first; (first = next.fetch_add(step)) < rows;) body(first, std::min(rows, first + step));
  });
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

int ChunkSlots(ptrdiff_t chunks, size_t bytesPerChunk) {
  if (chunks <= 0) return 0;
  const ptrdiff_t threads = ThreadsFor(static_cast<size_t>(chunks) * bytesPerChunk, chunks);
  // A slot a thread at work and as many again gathered or converted, waiting.
  return static_cast<int>(std::min<ptrdiff_t>(chunks, threads == 1 ? 1 : 2 * threads + 2));
}

void ForChunksInSteps(ptrdiff_t chunks, size_t bytesPerChunk, int slots,
                      const std::function<void(ChunkStep, ptrdiff_t, int)>& step) {
  if (chunks <= 0 || slots <= 0) return;
  const ptrdiff_t threads = std::min<ptrdiff_t>(ThreadsFor(static_cast<size_t>(chunks) * bytesPerChunk, chunks), slots);
  if (threads <= 1) {
    for (ptrdiff_t c = 0; c < chunks; ++c) {
      step(ChunkStep::kGather, c, 0);
      step(ChunkStep::kConvert, c, 0);
      step(ChunkStep::kScatter, c, 0);
    }
    return;
  }
  struct Held {
    ptrdiff_t chunk;
    int slot;
  };
  std::mutex m;
  std::condition_variable callerWakes, helpersWake;
  std::vector<int> freeSlots;
  for (int s = slots - 1; s >= 0; --s) freeSlots.push_back(s);
  std::vector<Held> gathered, converted;  // at most `slots` each
  gathered.reserve(static_cast<size_t>(slots));
  converted.reserve(static_cast<size_t>(slots));
  ptrdiff_t nextChunk = 0, scattered = 0;
  bool stop = false;
  auto take = [](std::vector<Held>& list) {
    const Held h = list.back();
    list.pop_back();
    return h;
  };
  auto canGather = [&] { return !freeSlots.empty() && nextChunk < chunks; };
  auto startGather = [&] {
    const Held h{nextChunk++, freeSlots.back()};
    freeSlots.pop_back();
    return h;
  };
  // Under the lock: a scattered chunk's slot is free again.
  auto scatteredOne = [&](int slot) {
    freeSlots.push_back(slot);
    if (++scattered == chunks) {
      callerWakes.notify_all();
      helpersWake.notify_all();
    } else {
      helpersWake.notify_one();
      callerWakes.notify_one();  // the caller may gather there and convert at once
    }
  };
  // Scatters a converted chunk, the lock let go meanwhile.
  auto scatterNext = [&](std::unique_lock<std::mutex>& lock) {
    const Held h = take(converted);
    lock.unlock();
    step(ChunkStep::kScatter, h.chunk, h.slot);
    lock.lock();
    scatteredOne(h.slot);
  };
  // Helpers keep up to half the slots gathered or gathering, so that the
  // caller has chunks to convert rather than gathering them itself, and
  // otherwise scatter first (that frees the slots).
  ptrdiff_t gathering = 0;
  const size_t feed = static_cast<size_t>(slots / 2);
  auto helper = [&] {
    std::unique_lock<std::mutex> lock(m);
    while (!stop && scattered < chunks) {
      const bool feedCaller = gathered.size() + static_cast<size_t>(gathering) < feed;
      if (canGather() && (feedCaller || converted.empty())) {
        const Held h = startGather();
        ++gathering;
        lock.unlock();
        step(ChunkStep::kGather, h.chunk, h.slot);
        lock.lock();
        --gathering;
        gathered.push_back(h);
        callerWakes.notify_one();
      } else if (!converted.empty()) {
        scatterNext(lock);
      } else {
        helpersWake.wait(lock);
      }
    }
  };
  std::exception_ptr failed;
  auto caller = [&] {
    std::unique_lock<std::mutex> lock(m);
    try {
      while (scattered < chunks) {
        if (!gathered.empty() || canGather()) {  // a gathered chunk, or one gathered here, converted
          const bool here = gathered.empty();
          const Held h = here ? startGather() : take(gathered);
          lock.unlock();
          if (here) step(ChunkStep::kGather, h.chunk, h.slot);
          step(ChunkStep::kConvert, h.chunk, h.slot);
          lock.lock();
          converted.push_back(h);
          helpersWake.notify_one();
        } else if (!converted.empty()) {
          scatterNext(lock);
        } else {
          callerWakes.wait(lock);
        }
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failed = std::current_exception();
      stop = true;
      helpersWake.notify_all();
    }
  };
  Pool().Run(static_cast<int>(threads - 1), helper, caller);
  if (failed) std::rethrow_exception(failed);
}
