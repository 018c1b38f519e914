#include "render/Bands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "render/DepthTiles.h"
#include "render/HelperPool.h"
#include "render/Lines.h"
#include "render/Pixels.h"
#include "render/ScratchMemory.h"
#include "render/Settings.h"

namespace {

RenderTick gTick = nullptr;
void* gTickContext = nullptr;
bool gStopped = false;
BandLayersFor gLayersFor = nullptr;

// The thread's layers for a band, its own put back after it (also when the band throws).
class BandLayersOf {
 public:
  explicit BandLayersOf(const BandLayers& l) { Set(l); }
  ~BandLayersOf() { Set(own_); }

 private:
  static void Set(const BandLayers& l) {
    ZBuff = l.z, byteBORDER = l.border, byteCOMPARE = l.compare, byteBACK = l.back;
  }
  const BandLayers own_{ZBuff, byteBORDER, byteCOMPARE, byteBACK};
};

// Triangles drawn between two looks at the stop flag (and at the clock for
// the tick): a few, since one patch of a large triangle can take a while.
constexpr int kChunk = 32;
// The tick on the calling thread comes at least this often while it draws.
constexpr auto kTickEvery = std::chrono::milliseconds(100);
// Bands per thread: enough for a busy part of the image to be shared out.
// At quality 1 a pixel costs several times as much, so thinner bands (the
// threads then end closer together) gain more than the triangle set-up
// repeated in more bands costs; they also keep the rows being drawn, and so
// the layers' pages backed at once, fewer.
constexpr int kBandsPerThread = 4, kBandsPerThreadFine = 32;
// A Bezier patch is planned again in every band it reaches, and its samples
// near a band's edge are told apart one by one: taller bands cost less.
constexpr int kBandsPerThreadPatches = 2;
constexpr int kMinBandRows = 8;
// Bands per thread drawn in strips of kRecordStripRows at the end of a pass:
// the threads then end about a strip apart rather than a band (thinner bands
// throughout would repeat the triangles' set-up in more of them).
constexpr int kSplitPerThread = 1;
// Triangles a thread sorts into bands at a time; fewer share no thread.
constexpr int kSortRun = 4096;
constexpr int kBandRows = 64;

// Rows (and columns) a triangle's drawing can touch, conservatively: its box
// widened by the draw mode's reach; false when that is not known (the band
// draws it).
bool TriangleRows(const RenderScene& s, const __Triangle3ds& t, double& y0, double& y1, double& x0, double& x1) {
  const __Point3ds* p[3];
  if (!s.TryVertices(t, p[0], p[1], p[2])) return false;
  const double lo = std::min({p[0]->y, p[1]->y, p[2]->y}), hi = std::max({p[0]->y, p[1]->y, p[2]->y});
  const double left = std::min({p[0]->x, p[1]->x, p[2]->x}), right = std::max({p[0]->x, p[1]->x, p[2]->x});
  double edge = 0, normal = 0;  // longest edge, longest normal: only the patch modes' margins need them
  const bool flat = _DrawMode == kModeRoughLines || _DrawMode == kModeLines || _DrawMode == kModeFlat ||
                    _DrawMode == kModePhong2;
  for (int k = 0; k < 3 && !flat; ++k) {
    const __Point3ds &a = *p[k], &b = *p[(k + 1) % 3];
    edge = std::max(edge, std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                                    double(a.z - b.z) * (a.z - b.z)));
    normal = std::max(normal, std::sqrt(double(a.nx) * a.nx + double(a.ny) * a.ny + double(a.nz) * a.nz));
  }
  const double wire = std::isfinite(_WireSize) ? std::fabs(double(_WireSize)) : kMaxLineBand;
  const double band = 2 * std::min(wire + 2.5, double(kMaxLineBand)) + 4;  // a line's band and caps
  double margin;
  switch (_DrawMode) {
    case kModeRoughLines: margin = 2; break;
    case kModeLines: margin = band; break;
    case kModeFlat:
    case kModePhong2: margin = 4; break;  // corner passes and the border rectangle
    // Lifted midpoints move by at most a quarter of the edge; the border rectangle by the extent.
    case kModePhong2Patch: margin = std::max(3.0, std::fabs(hi - lo)) + edge / 2 + 4; break;
    // The patch lies in the hull of its net: controls within a third of an edge of the
    // corners, the centre lifted by at most that times the mean normal.
    case kModeWire: margin = edge / 3 * (1 + normal) + band; break;
    default: margin = edge / 3 * (1 + normal) + 4; break;
  }
  y0 = lo + s.offY - margin, y1 = hi + s.offY + margin;
  x0 = left + s.offX - margin, x1 = right + s.offX + margin;
  return std::isfinite(y0) && std::isfinite(y1) && std::isfinite(x0) && std::isfinite(x1);
}

// Reads the vertices of a chunk's triangles ahead of drawing them. A band's
// triangles lie far apart in the vertex array, mostly each on a page of its
// own, and a prefetch hint that misses the address translation is dropped:
// these loads, independent of each other, wait for their pages together
// rather than one by one as the drawing comes to each.
void TouchVertices(const RenderScene& s) {
  float sum = 0;
  for (int i = 0; i < s.triangleCount; ++i) {
    const __Point3ds* p[3];
    if (s.TryVertices(s.triangles[i], p[0], p[1], p[2])) sum += p[0]->x + p[1]->x + p[2]->x;
  }
  const volatile float kept = sum;  // the loads are made, not dropped as unused
  (void)kept;
}

// What a triangle's drawing in rows y0 <= y < y1 of the image weighs in the
// pass's progress: about the pixels of its box there (at least one), so that
// a band of a few large triangles weighs what it costs rather than what it
// counts.
uint32_t WorkOf(double r0, double r1, double x0, double x1, int y0, int y1, int width) {
  const double rows = std::min(r1, double(y1)) - std::max(r0, double(y0));
  const double cols = std::min(x1, double(width)) - std::max(x0, 0.0);
  if (!(rows > 0 && cols > 0)) return 1;
  return uint32_t(std::min(1.0 + rows * cols / 16, 1e9));
}

// The render's threads, kept between passes and renders.
HelperPool& Pool() {
  static HelperPool pool;
  return pool;
}

using Clock = std::chrono::steady_clock;

// The work shared by the threads of one pass.
class Pass {
  // Rows [y0, y1) of a band: all of them, or a strip at the pass's end.
  struct Piece {
    int band, y0, y1;
    long long work;  // its weight in the pass's progress
  };

 public:
  Pass(const RenderScene& s, SceneLoop loop, int bands, PrepareRows prepare, PrepareRows finish = nullptr)
      : s_(s), loop_(loop), prepare_(prepare), finish_(finish), bands_(bands), layersFor_(gLayersFor) {
    rows_ = (s.height + bands - 1) / bands;
    rows_ = (rows_ + kRecordStripRows - 1) / kRecordStripRows * kRecordStripRows;
    bands_ = (s.height + rows_ - 1) / rows_;  // rows rounded up to strips leave fewer bands
    total_ = double(s.triangleCount) * bands_;
  }

  // Which triangles each band draws, in scene order, from one look at every
  // triangle (rather than one a band), in runs of triangles on up to
  // `threads` threads: each run's share of a band follows the runs before
  // it. A triangle whose rows are not known goes to every band. Throws
  // std::bad_alloc.
  void SortIntoBands(int threads) {
    const int n = s_.triangleCount;
    const int runs = std::max(1, std::min(4 * threads, n / kSortRun));
    first_.resize(size_t(n)), last_.resize(size_t(n));
    box_.resize(4 * size_t(n));  // rows and columns
    runAt_.assign(size_t(runs) * size_t(bands_), 0);
    runWork_.assign(size_t(runs) * size_t(bands_), 0);
    OnThreads(threads, runs, [this, n, runs](int r) { LookAt(n * int64_t(r) / runs, n * int64_t(r + 1) / runs, r); });
    // Where each run's part of each band starts.
    start_.assign(size_t(bands_) + 1, 0);
    int32_t at = 0;
    for (int b = 0; b < bands_; ++b) {
      start_[size_t(b)] = at;
      for (int r = 0; r < runs; ++r) {
        int32_t& count = runAt_[size_t(r) * size_t(bands_) + size_t(b)];
        const int32_t c = count;
        count = at, at += c;
      }
    }
    start_[size_t(bands_)] = at;
    order_.resize(size_t(at));
    OnThreads(threads, runs, [this, n, runs](int r) { Place(n * int64_t(r) / runs, n * int64_t(r + 1) / runs, r); });
    bandWork_.assign(size_t(bands_), 0);
    for (int r = 0; r < runs; ++r)
      for (int b = 0; b < bands_; ++b) bandWork_[size_t(b)] += runWork_[size_t(r) * size_t(bands_) + size_t(b)];
    total_ = 0;
    for (long long w : bandWork_) total_ += double(w);
    // The bands a huge page of the layers spans, group by group down the
    // image, so that the page goes back soon after its first band is drawn;
    // within a group the busiest first, and the pass ends in strips (below),
    // so that the threads end close together instead of one finishing a
    // busy band alone. Bands do not touch each other's rows, so the order
    // they are drawn in changes nothing.
    const size_t rowBytes = std::max<size_t>(1, size_t(s_.width) * std::max<size_t>(PixelBytes(), sizeof(float)));
    const int groupRows = int(std::max<size_t>(1, kHugePageBytes / rowBytes));
    auto group = [this, groupRows](int b) { return b * rows_ / groupRows; };
    std::vector<int> byLoad(static_cast<size_t>(bands_));
    for (int b = 0; b < bands_; ++b) byLoad[size_t(b)] = b;
    std::stable_sort(byLoad.begin(), byLoad.end(), [&](int a, int b) {
      return group(a) != group(b) ? group(a) < group(b) : Load(a) > Load(b);
    });
    // The last bands in strips of kRecordStripRows: the threads that finish
    // their bands first share those out, rather than waiting for one drawing
    // a whole band.
    const int split = threads > 1 ? std::min(bands_, threads * kSplitPerThread) : 0;
    queue_.clear();
    for (int k = 0; k < bands_; ++k) {
      const int b = byLoad[size_t(k)];
      const int y0 = b * rows_, y1 = std::min(s_.height, y0 + rows_);
      const long long work = bandWork_[size_t(b)];
      if (k < bands_ - split || rows_ <= kRecordStripRows) {
        queue_.push_back({b, y0, y1, work});
        continue;
      }
      // The band's weight shared out by rows, adding up to the whole.
      auto upTo = [&](int y) {
        return y >= y1 ? work : std::min(work, static_cast<long long>(double(work) * (y - y0) / (y1 - y0)));
      };
      for (int y = y0; y < y1; y += kRecordStripRows) {
        const int e = std::min(y1, y + kRecordStripRows);
        queue_.push_back({b, y, e, upTo(e) - upTo(y)});
      }
    }
  }

  // Takes bands until none is left or the pass is stopped; on the calling
  // thread (lastTick given) with the tick between chunks.
  // Nothing may leave a thread: a failure (no memory for the band's list)
  // stops the pass and is reported by failed().
  void Work(Clock::time_point* lastTick = nullptr) {
    std::vector<__Triangle3ds> mine;
    std::vector<int32_t> rows;
    for (int k; !stop_.load(std::memory_order_relaxed) && (k = next_.fetch_add(1)) < int(queue_.size());) {
      try {
        DrawPiece(queue_[size_t(k)], mine, rows, lastTick);
      } catch (...) {
        failed_ = true;
        stop_ = true;
      }
      // The ticking thread wakes on its own between ticks; woken after every
      // band, it would take a drawing thread's processor each time.
      std::lock_guard<std::mutex> lock(mutex_);
      if (++bandsDone_ == int(queue_.size()) || stop_) wake_.notify_all();
    }
  }
  bool failed() const { return failed_; }

  // The bands on `threads` pool threads, with the tick here until every
  // band is done: the calling thread draws none, since one slow triangle
  // there would hold the tick back for seconds (it draws them all when the
  // pool has no thread to give).
  bool RunOnThreads(int threads, double from, double share) {
    from_ = from, share_ = share;
    const std::function<void()> work = [this] { Work(); };
    const std::function<void()> tick = [this] { TickUntilDone(); };
    if (!Pool().TryRun(threads, work, tick)) {
      Clock::time_point lastTick = Clock::now();
      Work(&lastTick);
      TickUntilDone();
    }
    return !stop_;
  }

  // Ticks while other threads draw, until every band is done or the pass
  // is stopped; at least one tick, so that a stop asked for at any time is
  // seen.
  void TickUntilDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (bool more = true; more && !stop_;) {
      if (bandsDone_ < int(queue_.size())) wake_.wait_for(lock, std::chrono::milliseconds(50));
      more = bandsDone_ < int(queue_.size());
      lock.unlock();
      if (!Tick(from_, share_)) stop_ = true;
      lock.lock();
    }
  }

  // Every band in turn on the calling thread, with the tick between bands
  // and, in a long band, between its chunks.
  bool RunBandsHere(double from, double share) {
    std::vector<__Triangle3ds> mine;
    std::vector<int32_t> rows;
    from_ = from, share_ = share;
    Clock::time_point lastTick = Clock::now();
    for (int b = 0; b < bands_ && !stop_; ++b) {
      const int y0 = std::min(s_.height, b * rows_), y1 = std::min(s_.height, y0 + rows_);
      if (y0 < y1) DrawPiece({b, y0, y1, bandWork_[size_t(b)]}, mine, rows, &lastTick);
      if (!stop_ && !Tick(from, share)) return false;
    }
    return !stop_;
  }

  // One band on the calling thread, with the tick between chunks.
  bool RunHere(double from, double share) {
    drawBand = {0, 1 << 30};
    borderDirty.Reset();
    if (prepare_) prepare_(0, s_.height);
    const ArmedDepthTiles tiles;
    RenderScene part = s_;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < s_.triangleCount; i += kChunk) {
      part.triangles = s_.triangles + i;
      part.firstIndex = s_.SceneIndex(i);
      part.triangleCount = std::min(kChunk, s_.triangleCount - i);
      loop_(part);
      done_ += part.triangleCount;
      const auto now = std::chrono::steady_clock::now();
      if (now - last < kTickEvery && i + kChunk < s_.triangleCount) continue;
      last = now;
      if (!Tick(from, share)) return false;
    }
    return true;
  }

 private:
  // each(r) for runs r in [0, runs), taken in turn here and on up to
  // threads - 1 pool threads.
  static void OnThreads(int threads, int runs, const std::function<void(int)>& each) {
    std::atomic<int> next{0};
    const std::function<void()> take = [&] {
      for (int r; (r = next.fetch_add(1)) < runs;) each(r);
    };
    Pool().Run(runs > 1 ? threads - 1 : 0, take, take);
  }

  // Triangles [i0, i1), run r: the bands each reaches and how many each band gets.
  void LookAt(int i0, int i1, int r) {
    int32_t* count = &runAt_[size_t(r) * size_t(bands_)];
    for (int i = i0; i < i1; ++i) {
      double r0, r1, x0, x1;
      int b0 = 0, b1 = bands_ - 1;
      double* bx = &box_[4 * size_t(i)];
      // Rows not known: NaN rows, which every part of a band takes and which weigh 1.
      bx[0] = bx[1] = std::numeric_limits<double>::quiet_NaN(), bx[2] = bx[3] = 0;
      if (TriangleRows(s_, s_.triangles[i], r0, r1, x0, x1)) {
        bx[0] = r0, bx[1] = r1, bx[2] = x0, bx[3] = x1;
        // Band b draws the triangle when r1 >= y0 - 1 and r0 <= y1 + 1 (y0 = b * rows, y1 = y0 + rows).
        const double lo = std::floor((r0 - 1) / rows_), hi = std::floor((r1 + 1) / rows_);
        b0 = int(std::max(0.0, std::min(double(bands_), lo)));
        b1 = int(std::max(-1.0, std::min(double(bands_ - 1), hi)));
        while (b0 > 0 && BandTakes(b0 - 1, r0, r1)) --b0;  // the floors' rounding, both ways
        while (b0 < bands_ && !BandTakes(b0, r0, r1)) ++b0;
        while (b1 + 1 < bands_ && BandTakes(b1 + 1, r0, r1)) ++b1;
        while (b1 >= 0 && !BandTakes(b1, r0, r1)) --b1;
      }
      first_[size_t(i)] = b0, last_[size_t(i)] = b1;
      for (int b = b0; b <= b1; ++b) ++count[b];
    }
  }

  // Triangles [i0, i1), run r: each into its bands' lists, and the bands' weights.
  void Place(int i0, int i1, int r) {
    int32_t* at = &runAt_[size_t(r) * size_t(bands_)];
    long long* work = &runWork_[size_t(r) * size_t(bands_)];
    for (int i = i0; i < i1; ++i)
      for (int b = first_[size_t(i)]; b <= last_[size_t(i)]; ++b) {
        const double* bx = &box_[4 * size_t(i)];
        const int y0 = std::min(s_.height, b * rows_), y1 = std::min(s_.height, y0 + rows_);
        order_[size_t(at[b]++)] = i;
        work[b] += WorkOf(bx[0], bx[1], bx[2], bx[3], y0, y1, s_.width);
      }
  }

  bool Tick(double from, double share) {
    if (!gTick) return true;
    return gTick(from + share * std::min(1.0, double(done_.load()) / std::max(1.0, total_)), gTickContext);
  }

  int32_t Load(int b) const { return start_[size_t(b) + 1] - start_[size_t(b)]; }

  // Whether band b's rows [b * rows, (b + 1) * rows) reach rows r0..r1 (with a row to spare each side).
  bool BandTakes(int b, double r0, double r1) const {
    const int y0 = std::min(s_.height, b * rows_), y1 = std::min(s_.height, y0 + rows_);
    return r1 >= y0 - 1 && r0 <= y1 + 1;
  }

  // Rows [y0, y1) of band b, drawn with the triangles that reach them: the
  // band's own list, or for part of a band the ones of it that reach the
  // part (in `rows`).
  void DrawPiece(const Piece& piece, std::vector<__Triangle3ds>& mine, std::vector<int32_t>& rows,
                 Clock::time_point* lastTick) {
    const int b = piece.band, y0 = piece.y0, y1 = piece.y1;
    drawBand = {y0, y1};
    const BandLayersOf layers(layersFor_ ? layersFor_(y0, y1) : callerLayers_);
    borderDirty.Reset();
    if (prepare_) prepare_(y0, y1);
    const int32_t* index = order_.data() + start_[size_t(b)];
    size_t count = size_t(Load(b));
    if (y0 != b * rows_ || y1 != std::min(s_.height, (b + 1) * rows_)) {
      rows.clear();
      for (size_t k = 0; k < count; ++k) {
        const double* bx = &box_[4 * size_t(index[k])];
        if (!(bx[1] < y0 - 1 || bx[0] > y1 + 1)) rows.push_back(index[k]);  // a NaN box: rows not known
      }
      index = rows.data(), count = rows.size();
    }
    mine.clear();
    for (size_t k = 0; k < count; ++k) mine.push_back(s_.triangles[index[k]]);
    depthTiles.Arm();
    RenderScene part = s_;
    // The band's share of the progress, credited as its drawing goes: by the
    // time spent against the time its remaining triangles will take at the
    // rate of the recent ones. (The first triangles of a band cost the most,
    // as later ones are more often hidden, and by count alone the progress
    // would stand still for most of the band.)
    const long long work = piece.work;
    long long credited = 0;
    const auto begun = std::chrono::steady_clock::now();
    auto chunkBegun = begun;
    double rate = -1;  // seconds a triangle, over the recent chunks
    for (size_t i = 0; i < mine.size() && !stop_.load(std::memory_order_relaxed); i += size_t(part.triangleCount)) {
      // On the calling thread a chunk lasts about a tick at the recent rate,
      // so that the tick comes on time where a few patches take seconds.
      // (Its first chunk is one triangle, to learn the rate.)
      int chunk = kChunk;
      if (lastTick) {
        const double fit = std::chrono::duration<double>(kTickEvery).count() / rate;
        chunk = rate < 0 ? 1 : int(std::clamp(fit, 1.0, double(kChunk)));
      }
      part.triangles = mine.data() + i;
      part.sceneIndex = index + i;
      part.triangleCount = int(std::min(mine.size() - i, size_t(chunk)));
      TouchVertices(part);
      loop_(part);
      const auto now = std::chrono::steady_clock::now();
      const double each = std::chrono::duration<double>(now - chunkBegun).count() / part.triangleCount;
      chunkBegun = now;
      rate = rate < 0 ? each : 0.75 * rate + 0.25 * each;
      const double spent = std::chrono::duration<double>(now - begun).count();
      const double left = double(mine.size() - i - size_t(part.triangleCount)) * rate;
      const double fraction = spent + left > 0 ? spent / (spent + left) : 1;
      const long long due = std::min(work, static_cast<long long>(fraction * double(work)));
      if (due > credited) done_ += due - credited, credited = due;
      if (!lastTick || now - *lastTick < kTickEvery) continue;
      *lastTick = now;
      if (!Tick(from_, share_)) stop_ = true;
    }
    if (!stop_) done_ += work - credited;
    depthTiles.Disarm();
    if (finish_ && !stop_) finish_(y0, y1);  // a stopped band's rows are not whole
    drawBand = {0, 1 << 30};
  }

  const RenderScene& s_;
  SceneLoop loop_;
  PrepareRows prepare_, finish_;
  int bands_, rows_;
  BandLayersFor layersFor_;
  const BandLayers callerLayers_{ZBuff, byteBORDER, byteCOMPARE, byteBACK};
  double total_;
  std::vector<int32_t> start_, order_;  // band b draws triangles order_[start_[b] .. start_[b + 1])
  std::vector<int32_t> first_, last_;   // the bands each triangle reaches
  std::vector<double> box_;             // each triangle's rows and columns
  std::vector<int32_t> runAt_;          // per run and band: its count, then where its part goes
  std::vector<long long> runWork_;      // per run and band: its weight
  std::vector<long long> bandWork_;      // what each band weighs in the pass's progress
  std::vector<Piece> queue_;             // the bands and parts in the order the threads take them
  std::atomic<int> next_{0};
  std::atomic<long long> done_{0};
  std::atomic<bool> stop_{false}, failed_{false};
  double from_ = 0, share_ = 1;
  std::mutex mutex_;
  std::condition_variable wake_;
  int bandsDone_ = 0;
};

}  // namespace

int RenderThreadCount() {
  if (const char* env = std::getenv("TESSERLACE_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == 0 && n >= 1) return int(std::min<long>(n, kMaxRenderThreads));
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : int(std::min<unsigned>(hw, kMaxRenderThreads));
}

void __SetRenderTick(RenderTick tick, void* context) { gTick = tick, gTickContext = context; }
void SetBandLayersFor(BandLayersFor layersFor) { gLayersFor = layersFor; }

bool RenderWasStopped() { return gStopped; }
void ClearRenderStopped() { gStopped = false; }

bool DrawPass(const RenderScene& s, SceneLoop loop, int threads, double from, double share, PrepareRows prepare,
              PrepareRows finish) {
  if (s.height <= 0) return true;
  if (s.triangleCount <= 0) {
    if (prepare) prepare(0, s.height);
    return true;
  }
  if (threads <= 0) {  // rows that depend on each other: one walk over the whole image
    Pass pass(s, loop, 1, prepare);
    bool done = false;
    try {
      done = pass.RunHere(from, share);
    } catch (...) {  // no memory for a patch's sample plan: a failed render
      return false;
    }
    if (!done) gStopped = true;
    return done;
  }
  // Bands of about kBandRows rows keep a band's pixels in the cache, also on
  // one thread; at least perThread a thread to share out busy parts, and no
  // thinner than kMinBandRows, below which set-up costs more than it saves.
  const int perThread =
      _DrawMode == kModeBezier ? kBandsPerThreadPatches : _Quality == 1 ? kBandsPerThreadFine : kBandsPerThread;
  const int bands =
      std::max(1, std::min(std::max(threads * perThread, s.height / kBandRows), s.height / kMinBandRows));
  threads = std::max(1, std::min(threads, bands));
  Pass pass(s, loop, bands, prepare, finish);
  bool done = false;
  try {
    pass.SortIntoBands(threads);
    done = threads == 1 ? pass.RunBandsHere(from, share) : pass.RunOnThreads(threads, from, share);
  } catch (...) {  // no memory for a band's list: a failed render, not a stopped one
    return false;
  }
  if (!done && !pass.failed()) gStopped = true;
  return done;
}
