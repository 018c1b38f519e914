// The main run loop: file-descriptor sources and re-armable one-shot timers,
// run by whoever waits on the main thread (the window layer's modal and
// tracking loops call RunOnce too, so sources fire while a dialog is modal).
// Timers run on an injectable clock, so a test can move time by hand;
// "real-time" timers (a network library's own time-outs) always use the
// steady clock.
#ifndef TESSERLACE_PLATFORM_MAC_RUNLOOP_H
#define TESSERLACE_PLATFORM_MAC_RUNLOOP_H

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace mac {

constexpr double kNever = std::numeric_limits<double>::infinity();

class RunLoop {
 public:
  using Id = uint64_t;  // 0 is never a valid id
  using TimerProc = std::function<void()>;
  using SourceProc = std::function<void(int fd, bool readable, bool writable)>;

  static RunLoop& Main();

  // Seconds on the loop's clock; the steady clock unless one is injected.
  double Now() const;
  void SetClock(std::function<double()> clock);  // empty: the steady clock
  static double SteadyNow();

  // A one-shot timer first due at `fireAt`; it stays installed (and can be
  // re-armed) after firing until removed.
  Id AddTimer(double fireAt, TimerProc proc, bool realTime = false);
  void SetTimerNextFire(Id timer, double fireAt);  // kNever disarms
  void RemoveTimer(Id timer);

  Id AddSource(int fd, bool wantRead, bool wantWrite, SourceProc proc);
  void UpdateSource(Id source, bool wantRead, bool wantWrite);
  void RemoveSource(Id source);

  // Fires every due timer (in due order, one at a time, re-reading the list
  // after each so a callback may add, remove or re-arm), then waits up to
  // `maxWait` seconds of real time for the sources and runs the ready ones.
  // Returns true when anything ran.
  bool RunOnce(double maxWait);

  bool HasSources() const { return !sources_.empty(); }
  bool HasArmedTimers() const;
  // The earliest armed timer as real seconds from now (0 when one is due,
  // kNever without any); what a waiting caller should cap its wait at.
  double SecondsUntilNextTimer() const;

 private:
  struct Timer {
    Id id;
    double fireAt;
    bool realTime;
    uint64_t order;
    TimerProc proc;
  };
  struct Source {
    Id id;
    int fd;
    bool wantRead, wantWrite;
    SourceProc proc;
  };
  bool FireOneDueTimer();
  Timer* FindTimer(Id id);

  std::function<double()> clock_;
  std::vector<Timer> timers_;
  std::vector<Source> sources_;
  Id nextId_ = 1;
  uint64_t nextOrder_ = 0;
};

}  // namespace mac

#endif
