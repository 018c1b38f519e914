/*
 * Runs timers and descriptor callbacks on the calling thread, one RunOnce pass at a time: due
 * timers first, then one poll over the sources, then the callbacks of those that are ready. Timers
 * and sources draw their ids from one counter, so an id names only one of them. The lists are
 * changed without locks, so calls must stay on one thread. Callbacks may change both lists, which
 * is why ids and copies, not pointers, are carried across a call.
 */
#include "platform/mac/RunLoop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mac {

RunLoop& RunLoop::Main() {
  static RunLoop loop;
  return loop;
}

double RunLoop::SteadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RunLoop::Now() const { return clock_ ? clock_() : SteadyNow(); }

void RunLoop::SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

RunLoop::Timer* RunLoop::FindTimer(Id id) {
  for (Timer& t : timers_)
    if (t.id == id) return &t;
  return nullptr;
}

RunLoop::Id RunLoop::AddTimer(double fireAt, TimerProc proc, bool realTime) {
  // NaN fails each comparison, so FireOneDueTimer would take such a timer as due; it is stored as
  // disarmed instead.
  if (std::isnan(fireAt)) fireAt = kNever;
  const Id id = nextId_++;
  timers_.push_back({id, fireAt, realTime, nextOrder_++, std::move(proc)});
  return id;
}

void RunLoop::SetTimerNextFire(Id timer, double fireAt) {
  if (Timer* t = FindTimer(timer)) {
    t->fireAt = std::isnan(fireAt) ? kNever : fireAt;
    // A new order number puts the re-armed timer behind others with an equal fireAt.
    t->order = nextOrder_++;
  }
}

void RunLoop::RemoveTimer(Id timer) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timer; }),
                timers_.end());
}

RunLoop::Id RunLoop::AddSource(int fd, bool wantRead, bool wantWrite, SourceProc proc) {
  const Id id = nextId_++;
  sources_.push_back({id, fd, wantRead, wantWrite, std::move(proc)});
  return id;
}

void RunLoop::UpdateSource(Id source, bool wantRead, bool wantWrite) {
  for (Source& s : sources_)
    if (s.id == source) {
      s.wantRead = wantRead;
      s.wantWrite = wantWrite;
    }
}

void RunLoop::RemoveSource(Id source) {
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == source; }),
                 sources_.end());
}

bool RunLoop::HasArmedTimers() const {
  return std::any_of(timers_.begin(), timers_.end(), [](const Timer& t) { return t.fireAt != kNever; });
}

double RunLoop::SecondsUntilNextTimer() const {
  double best = kNever;
  const double now = Now(), steady = SteadyNow();
  for (const Timer& t : timers_) {
    if (t.fireAt == kNever) continue;
    // Measured on the timer's own clock; an overdue one counts as 0, not as a negative wait.
    best = std::min(best, std::max(0.0, t.fireAt - (t.realTime ? steady : now)));
  }
  return best;
}

// Fires the earliest due timer, disarming it first so that its callback may
// re-arm it; callbacks may change the list, so nothing is held across them.
bool RunLoop::FireOneDueTimer() {
  const double now = Now(), steady = SteadyNow();
  const Timer* due = nullptr;
  for (const Timer& t : timers_) {
    if (t.fireAt == kNever || t.fireAt > (t.realTime ? steady : now)) continue;
    if (!due || t.fireAt < due->fireAt || (t.fireAt == due->fireAt && t.order < due->order)) due = &t;
  }
  if (!due) return false;
  Timer* t = FindTimer(due->id);
  t->fireAt = kNever;
  TimerProc proc = t->proc;  // the callback may remove its own timer
  proc();
  return true;
}

bool RunLoop::RunOnce(double maxWait) {
  bool ran = false;
  // Bounded, so a timer that re-arms itself as already due cannot spin here.
  for (size_t i = 0, n = timers_.size(); i < n && FireOneDueTimer(); ++i) ran = true;

  // Without sources this returns at once, whatever maxWait says, so the caller has to do any
  // waiting itself.
  if (sources_.empty()) return ran;
  std::vector<pollfd> fds;
  std::vector<Id> ids;
  for (const Source& s : sources_) {
    pollfd p{};
    p.fd = s.fd;
    p.events = static_cast<short>((s.wantRead ? POLLIN : 0) | (s.wantWrite ? POLLOUT : 0));
    fds.push_back(p);
    ids.push_back(s.id);
  }
  double wait = std::min(std::max(0.0, maxWait), SecondsUntilNextTimer());
  if (!(wait >= 0)) wait = 0;
  // Rounded up, so 0.2 ms waits 1 ms and does not turn into a busy poll of 0. The cap also takes
  // in kNever, which would not fit an int.
  const int ms = wait >= 1e6 ? 1000000000 : static_cast<int>(std::ceil(wait * 1000.0));
  const int n = poll(fds.data(), fds.size(), ms);
  if (n <= 0) return ran;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    // A callback may remove any source: look each one up again.
    auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == ids[i]; });
    if (it == sources_.end()) continue;
    // A hang-up counts as readable so that the callback can read on to the end of the data.
    const bool readable = fds[i].revents & (POLLIN | POLLHUP | POLLERR);
    const bool writable = fds[i].revents & (POLLOUT | POLLERR);
    // Copied because a callback that removes its own source would destroy the function while it
    // runs.
    SourceProc proc = it->proc;
    proc(fds[i].fd, readable, writable);
    ran = true;
  }
  return ran;
}

}  // namespace mac
