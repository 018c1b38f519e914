// One-shot and repeating timers. Every timer lives in one list sorted by due
// time, and every wait of the application (its modal loops, tracking loops
// inside a mouse-down) fires what is due, so timers run in all of them.
#ifndef TESSERLACE_PLATFORM_UI_TIMER_H
#define TESSERLACE_PLATFORM_UI_TIMER_H

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace ui {

constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

class Timer {
 public:
  using Callback = std::function<void(Timer&)>;

  // Scheduled on the application's run loop; the run loop keeps it until it
  // has fired (one-shot) or is invalidated. Intervals below 0.1 ms count as
  // 0.1 ms (and NaN as that too), so a repeating timer cannot spin.
  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Callback fire);

  void invalidate();
  bool isValid() const { return valid_; }
  double fireDate() const { return fireDate_; }
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }

 private:
  friend class RunLoop;
  double fireDate_ = 0;
  double interval_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
  uint64_t order_ = 0;  // ties fire in the order scheduled
  Callback fire_;
};

class RunLoop {
 public:
  void add(const std::shared_ptr<Timer>& timer, double now);
  // Fires, in due order, every timer due at `now`; each fires at most once a
  // call, so a timer's own rescheduling cannot starve the caller.
  void fireDue(double now);
  double nextFireDate() const;
  size_t count() const;
  void clear();

 private:
  void prune();
  void insertSorted(const std::shared_ptr<Timer>& timer);
  std::vector<std::shared_ptr<Timer>> timers_;  // sorted by (fireDate, order)
  uint64_t nextOrder_ = 0;
};

}  // namespace ui

#endif
