#include "hostapp/HostThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "render/HelperPool.h"

namespace hostapp {

int HostThreadCount() {
  if (const char* v = std::getenv("TESSERLACE_THREADS")) {
    const long n = std::strtol(v, nullptr, 10);
    if (n >= 1) return static_cast<int>(std::min(n, 256L));
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(std::min(n, 256u)) : 1;
}

void ForEachPart(int32_t count, int32_t parts, const std::function<void(int32_t, int32_t)>& body) {
  if (count <= 0) return;
  parts = std::clamp(parts, 1, count);
  std::atomic<int32_t> next{0};
  auto work = [&] {
    for (int32_t p; (p = next.fetch_add(1)) < parts;) {
      const int32_t first = static_cast<int32_t>(int64_t{count} * p / parts);
      const int32_t end = static_cast<int32_t>(int64_t{count} * (p + 1) / parts);
      body(first, end);
    }
  };
  const int helpers = std::min(HostThreadCount(), parts) - 1;
  // Threads kept between calls: starting them costs more than many a
  // call's work. A call while they are busy (another thread's, or one
  // inside a part) starts its own.
  static HelperPool pool;
  if (helpers <= 0 || pool.TryRun(helpers, work, work)) {
    if (helpers <= 0) work();
    return;
  }
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < helpers; ++i) threads.emplace_back(work);
  } catch (...) {  // fewer threads than asked for: the rest runs here
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace hostapp
