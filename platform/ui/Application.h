// The application: its windows and key window, the event queue, nested modal
// loops, target/action dispatch, timers, the cursor and the beep.
#ifndef TESSERLACE_PLATFORM_UI_APPLICATION_H
#define TESSERLACE_PLATFORM_UI_APPLICATION_H

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Timer.h"

namespace ui {

class Window;

constexpr int kModalResponseStop = -1000;
constexpr int kModalResponseAbort = -1001;
// The headless script ran out while a modal loop still waited for input.
constexpr int kModalResponseStarved = -1100;

class Application : public Responder {
 public:
  // Made on first use with the default back end: TESSERLACE_UI=x11 picks X11
  // when the display opens; anything else (and the default) is headless.
  static Application& shared();
  static std::unique_ptr<Backend> createDefaultBackend();
  // Swaps the back end; existing windows get native windows of the new one.
  void setBackend(std::unique_ptr<Backend> backend);
  Backend& backend() { return *backend_; }
  double now() { return backend_->now(); }
  Size screenSize() { return backend_->screenSize(); }
  RunLoop& runLoop() { return runLoop_; }

  const std::vector<Window*>& windows() const { return windows_; }  // front first
  Window* keyWindow() const { return key_; }
  Window* mainWindow() const { return key_; }

  // Runs a modal loop for `window` (made key and shown) until stopModal...;
  // events for other windows are dropped meanwhile. Loops nest.
  int runModalForWindow(Window* window);
  void stopModal() { stopModalWithCode(kModalResponseStop); }
  void stopModalWithCode(int code);
  void abortModal() { stopModalWithCode(kModalResponseAbort); }
  Window* modalWindow() const;
  size_t modalDepth() const { return sessions_.size(); }

  // Dispatches events until stop() or the input runs out. Its stop state is
  // its own: stopModal and windows closing leave it running.
  void run();
  // Ends the innermost run() (after the modal session that calls it, if any).
  void stop();
  bool isRunning() const { return !runs_.empty(); }
  // Dispatches events until `done` holds, `timeout` seconds pass or the input
  // runs out; returns whether `done` held.
  bool runUntil(const std::function<bool()>& done, double timeout);

  // Sends `sel` to `target`, or with no target to the first object of the key
  // window's responder chain, its delegate, the application or its delegate
  // that answers it. False when nobody answers (or the selector is empty).
  bool sendAction(const Selector& sel, Object* target, Object* sender);
  Object* targetForAction(const Selector& sel, Object* target, Object* sender);
  virtual void sendEvent(const Event& e);
  std::optional<Event> nextEventMatchingMask(EventMask mask, double untilDate, Window* forWindow = nullptr);
  void postEvent(const Event& e, bool atStart);
  bool inputStarved() const { return starved_; }

  void beep();
  int beepCount() const { return beeps_; }
  CursorKind currentCursor() const { return cursor_; }
  void setCursor(CursorKind kind);
  Object* delegate() const { return delegate_; }
  void setDelegate(Object* d) { delegate_ = d; }

  // Between tests: drops timers, queued events and counters.
  void resetForTesting();

  // Window bookkeeping, used by Window.
  void addWindow(Window* w);
  void removeWindow(Window* w);
  void makeKey(Window* w);
  void orderFront(Window* w);
  void orderOut(Window* w);

 private:
  struct Session {
    Window* window;
    bool stopped = false;
    int code = kModalResponseAbort;
  };
  explicit Application(std::unique_ptr<Backend> backend);
  bool isLive(Window* w) const;
  void deliverToBlocked(Event e, Window* modal);
  bool aWaitingLoopStopped() const;
  void displayWindowsIfNeeded();

  std::unique_ptr<Backend> backend_;
  RunLoop runLoop_;
  std::vector<Window*> windows_;
  Window* key_ = nullptr;
  std::vector<Session*> sessions_;
  std::deque<Event> pending_;
  uint64_t stopGeneration_ = 0;  // moves on every stop, to wake the waiting loop
  std::vector<bool*> runs_;       // the stop flags of the run() calls under way
  bool starved_ = false;
  int beeps_ = 0;
  CursorKind cursor_ = CursorKind::Arrow;
  Object* delegate_ = nullptr;
};

}  // namespace ui

#endif
