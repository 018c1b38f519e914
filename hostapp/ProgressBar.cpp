/*
 * Reduces a run's counts to a whole percentage and writes it only when there is something new to
 * show; after one failed write, later reports return at once.
 */
#include "hostapp/ProgressBar.h"

#include <algorithm>

namespace hostapp {

void ProgressBar::Report(int32_t done, int32_t total) {
  // (0, total) closes a run's stages: nothing to show.
  if (total <= 0 || done <= 0 || failed_) return;
  constexpr auto kRepeatEvery = std::chrono::seconds(1);
  // Computed in 64 bits because done * 100 passes the int32_t limit from about 21.5 million;
  // 30000000 of 60000000 gives 50.
  const int percent = static_cast<int>(std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100));
  const auto now = std::chrono::steady_clock::now();
  if (percent == last_ && (terminal_ || now - lineAt_ < kRepeatEvery)) return;
  last_ = percent;
  if (!terminal_) {
    lineAt_ = now;
    failed_ = std::fprintf(out_, "progress %d%%\n", percent) < 0 || std::fflush(out_) != 0;
    return;
  }
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = 0;
  failed_ = std::fprintf(out_, "\r[%s] %3d%%", bar, percent) < 0 || std::fflush(out_) != 0;
  drawn_ = !failed_;
}

void ProgressBar::Finish() {
  if (drawn_) std::fputc('\n', out_);
  drawn_ = false;
  last_ = -1;
}

}  // namespace hostapp
