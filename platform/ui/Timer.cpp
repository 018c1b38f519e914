#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"

namespace ui {

namespace {
constexpr double kMinInterval = 1e-4;
}  // namespace

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback fire) {
  auto t = std::make_shared<Timer>();
  t->interval_ = (std::isfinite(interval) && interval > kMinInterval) ? interval : kMinInterval;
  t->repeats_ = repeats;
  t->fire_ = std::move(fire);
  Application& app = Application::shared();
  app.runLoop().add(t, app.now());
  return t;
}

void Timer::invalidate() {
  valid_ = false;
  fire_ = nullptr;  // drops whatever the callback holds
}

void RunLoop::add(const std::shared_ptr<Timer>& timer, double now) {
  timer->fireDate_ = now + timer->interval_;
  timer->order_ = nextOrder_++;
  insertSorted(timer);
}

void RunLoop::insertSorted(const std::shared_ptr<Timer>& timer) {
  auto later = [](const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) {
    if (a->fireDate_ != b->fireDate_) return a->fireDate_ < b->fireDate_;
    return a->order_ < b->order_;
  };
  timers_.insert(std::upper_bound(timers_.begin(), timers_.end(), timer, later), timer);
}

void RunLoop::prune() {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [](const std::shared_ptr<Timer>& t) { return !t->isValid(); }),
                timers_.end());
}

// One timer at a time from the front of the sorted list: a callback that
// runs a modal loop finds the timers due with it still in the list, so they
// fire inside that loop, in due order. The one firing is out of the list
// meanwhile and cannot fire again inside its own callback.
void RunLoop::fireDue(double now) {
  for (;;) {
    prune();
    if (timers_.empty() || timers_.front()->fireDate_ > now) break;
    std::shared_ptr<Timer> t = timers_.front();
    timers_.erase(timers_.begin());
    const double firedAt = t->fireDate_;
    auto fire = t->fire_;  // the callback may invalidate the timer
    if (fire) fire(*t);
    if (!t->isValid()) continue;
    if (t->repeats_) {
      // The next due time keeps the grid of the interval, skipping missed
      // beats; it lies after `now`, so each timer fires at most once a call.
      double next = firedAt + t->interval_;
      if (next <= now) next = now + t->interval_ - std::fmod(now - firedAt, t->interval_);
      if (next <= now) next = now + t->interval_;
      t->fireDate_ = next;
      t->order_ = nextOrder_++;
      insertSorted(t);
    } else {
      t->invalidate();
    }
  }
}

double RunLoop::nextFireDate() const {
  for (const auto& t : timers_)
    if (t->isValid()) return t->fireDate_;
  return kDistantFuture;
}

size_t RunLoop::count() const {
  size_t n = 0;
  for (const auto& t : timers_) n += t->isValid() ? 1 : 0;
  return n;
}

void RunLoop::clear() {
  for (auto& t : timers_) t->invalidate();
  timers_.clear();
}

}  // namespace ui
