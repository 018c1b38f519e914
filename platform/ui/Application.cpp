#include "platform/ui/Application.h"

#include "platform/mac/RunLoop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Backend.h"

namespace ui {

namespace {
// How long a wait may go without looking at the main run loop.
constexpr double kMainRunLoopPoll = 0.01;
// How long runUntil waits before it asks its condition again.
constexpr double kDonePoll = 0.05;

// What the window manager does to a window (moves, sizes) it does to a
// window that a modal session blocks too.
bool FromTheWindowManager(const Event& e) {
  switch (e.type) {
    case EventType::WindowMoved:
    case EventType::WindowResize:
    case EventType::LiveResizeStart:
    case EventType::LiveResizeEnd:
      return true;
    default:
      return false;
  }
}
}  // namespace


Application::Application(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Application& Application::shared() {
  // Never destroyed: windows may outlive static destruction order.
  static Application* app = new Application(createDefaultBackend());
  return *app;
}

std::unique_ptr<Backend> Application::createDefaultBackend() {
  const char* want = std::getenv("TESSERLACE_UI");
  if (want && std::strcmp(want, "x11") == 0) {
    std::string error;
    if (auto x11 = CreateX11Backend(&error)) return x11;
  }
  return std::make_unique<HeadlessBackend>();
}

void Application::setBackend(std::unique_ptr<Backend> backend) {
  if (!backend) return;
  for (Window* w : windows_) w->native_.reset();
  backend_ = std::move(backend);
  for (Window* w : windows_) {
    w->native_ = backend_->createWindow(*w);
    if (w->isVisible() && w->native_) {
      w->native_->show();
      w->needsDisplay_ = true;
    }
  }
  pending_.clear();
}

void Application::resetForTesting() {
  runLoop_.clear();
  pending_.clear();
  beeps_ = 0;
  cursor_ = CursorKind::Arrow;
  starved_ = false;
  for (bool* stopped : runs_) *stopped = true;
  delegate_ = nullptr;
}

bool Application::isLive(Window* w) const { return std::find(windows_.begin(), windows_.end(), w) != windows_.end(); }

void Application::addWindow(Window* w) { windows_.push_back(w); }

void Application::removeWindow(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [w](const Event& e) { return e.window == w; }),
                 pending_.end());
  for (Session* s : sessions_)
    if (s->window == w && !s->stopped) {
      s->stopped = true;
      s->code = kModalResponseAbort;
      ++stopGeneration_;  // wakes the loop that waits; run() is not concerned
    }
  if (key_ == w) {
    key_ = nullptr;
    for (Window* other : windows_)
      if (other->isVisible()) {
        makeKey(other);
        break;
      }
  }
}

void Application::makeKey(Window* w) {
  if (key_ == w) return;
  Window* old = key_;
  key_ = w;
  if (old && isLive(old) && old->delegate()) old->delegate()->windowDidResignKey(old);
  if (w && w->delegate()) {
    w->delegate()->windowDidBecomeKey(w);
    w->delegate()->windowDidBecomeMain(w);
  }
  if (w && w->native()) {
    w->native()->setCursor(cursor_);
    w->native()->makeKey();
  }
}

void Application::orderFront(Window* w) {
  auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it == windows_.end()) return;
  windows_.erase(it);
  windows_.insert(windows_.begin(), w);
}

void Application::orderOut(Window* w) {
  if (key_ != w) return;
  key_ = nullptr;
  for (Window* other : windows_)
    if (other != w && other->isVisible()) {
      makeKey(other);
      return;
    }
}

Window* Application::modalWindow() const { return sessions_.empty() ? nullptr : sessions_.back()->window; }

void Application::stopModalWithCode(int code) {
  if (sessions_.empty()) return;
  Session* s = sessions_.back();
  if (s->stopped) return;
  s->stopped = true;
  s->code = code;
  ++stopGeneration_;
}

int Application::runModalForWindow(Window* window) {
  if (!window || !isLive(window)) return kModalResponseAbort;
  Session session{window};
  Window* previousKey = key_;
  sessions_.push_back(&session);
  if (window->native()) window->native()->setModal(true);
  window->makeKeyAndOrderFront();
  while (!session.stopped) {
    std::optional<Event> e = nextEventMatchingMask(kAnyEventMask, kDistantFuture);
    if (session.stopped) break;
    if (!e) {
      if (starved_) {
        session.code = kModalResponseStarved;
        break;
      }
      continue;
    }
    if (e->window != window) {
      deliverToBlocked(*e, window);
      continue;
    }
    sendEvent(*e);
  }
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
  if (isLive(window) && window->native()) window->native()->setModal(false);
  if (previousKey && previousKey != window && isLive(previousKey) && previousKey->isVisible())
    previousKey->makeKeyWindow();
  return session.code;
}

// The application loop has a stop flag of its own: a modal session ending,
// or a window closing, does not end it.
void Application::run() {
  bool stopped = false;
  runs_.push_back(&stopped);
  while (!stopped) {
    std::optional<Event> e = nextEventMatchingMask(kAnyEventMask, kDistantFuture);
    if (stopped) break;
    if (!e) {
      if (starved_) break;
      continue;
    }
    sendEvent(*e);
  }
  runs_.erase(std::remove(runs_.begin(), runs_.end(), &stopped), runs_.end());
}

void Application::stop() {
  if (runs_.empty()) return;
  *runs_.back() = true;
  ++stopGeneration_;
}

bool Application::aWaitingLoopStopped() const {
  for (const bool* stopped : runs_)
    if (*stopped) return true;
  for (const Session* s : sessions_)
    if (s->stopped) return true;
  return false;
}

bool Application::runUntil(const std::function<bool()>& done, double timeout) {
  const double end = now() + (timeout > 0 ? timeout : 0);
  while (!done()) {
    // Timers may bring `done` about without any event: it is looked at again
    // every few hundredths of a second.
    std::optional<Event> e = nextEventMatchingMask(kAnyEventMask, std::min(end, now() + kDonePoll));
    if (!e) {
      if (starved_ || now() >= end) return done();
      continue;
    }
    Window* modal = modalWindow();
    if (modal && e->window != modal) deliverToBlocked(*e, modal);
    else sendEvent(*e);
  }
  return true;
}

// A window that the session of `modal` blocks: the window manager's moves
// and sizes still reach it; keys typed into it (the window manager gave it
// the keyboard) go to the modal window, and a click on it beeps and gives
// the modal window the keyboard back.
void Application::deliverToBlocked(Event e, Window* modal) {
  if (FromTheWindowManager(e)) {
    sendEvent(e);
    return;
  }
  switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::FlagsChanged:
      e.window = modal;
      sendEvent(e);
      return;
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
      beep();
      if (modal->native()) modal->native()->makeKey();
      return;
    default:
      return;
  }
}

Object* Application::targetForAction(const Selector& sel, Object* target, Object* sender) {
  if (sel.empty()) return nullptr;
  if (target) return target->respondsToSelector(sel) ? target : nullptr;
  if (Window* w = key_) {
    for (Responder* r = w->firstResponder() ? w->firstResponder() : w; r; r = r->nextResponder())
      if (r->respondsToSelector(sel)) return r;
    if (w->respondsToSelector(sel)) return w;
    if (auto* d = dynamic_cast<Object*>(w->delegate()); d && d->respondsToSelector(sel)) return d;
  }
  if (respondsToSelector(sel)) return this;
  if (delegate_ && delegate_->respondsToSelector(sel)) return delegate_;
  return nullptr;
}

bool Application::sendAction(const Selector& sel, Object* target, Object* sender) {
  Object* t = targetForAction(sel, target, sender);
  return t && t->performAction(sel, sender);
}

void Application::sendEvent(const Event& e) {
  if (!e.window || !isLive(e.window)) return;
  if (e.type == EventType::KeyDown && (e.modifierFlags & kCommandKeyMask)) {
    if (e.window->performKeyEquivalent(e)) return;
    // The edit menu's keys, for the field being edited.
    if (auto* editor = dynamic_cast<TextView*>(e.window->firstResponder()); editor && editor->performEditShortcut(e))
      return;
  }
  e.window->sendEvent(e);
}

void Application::postEvent(const Event& e, bool atStart) {
  if (atStart) pending_.push_front(e);
  else pending_.push_back(e);
}

void Application::displayWindowsIfNeeded() {
  std::vector<Window*> copy = windows_;
  for (Window* w : copy)
    if (isLive(w)) w->displayIfNeeded();
}

std::optional<Event> Application::nextEventMatchingMask(EventMask mask, double untilDate, Window* forWindow) {
  starved_ = false;
  const uint64_t generation = stopGeneration_;
  for (;;) {
    runLoop_.fireDue(now());
    // The main run loop's sources and timers (the update check's stream)
    // run in every wait of the layer, modal and tracking loops included.
    mac::RunLoop& main = mac::RunLoop::Main();
    main.RunOnce(0);
    // A timer stopped a loop that is still waiting (an inner loop that a timer
    // ran and ended meanwhile is no reason to wake).
    if (generation != stopGeneration_ && aWaitingLoopStopped()) return std::nullopt;
    displayWindowsIfNeeded();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (!(mask & MaskFor(it->type))) continue;
      if (forWindow && it->window != forWindow) continue;
      Event e = *it;
      pending_.erase(it);
      return e;
    }
    if (now() >= untilDate) return std::nullopt;
    double deadline = std::min(untilDate, runLoop_.nextFireDate());
    // Bounded waits while the main run loop has work of its own coming.
    if (main.HasSources() || main.HasArmedTimers())
      deadline = std::min(deadline, now() + std::min(kMainRunLoopPoll, main.SecondsUntilNextTimer()));
    Event e;
    switch (backend_->waitForEvent(deadline, &e)) {
      case Backend::Wait::Event:
        if (!e.window || isLive(e.window)) pending_.push_back(e);
        break;
      case Backend::Wait::Timeout:
        break;
      case Backend::Wait::Starved:
        runLoop_.fireDue(now());
        starved_ = true;
        return std::nullopt;
    }
  }
}

void Application::beep() {
  ++beeps_;
  backend_->beep();
}

void Application::setCursor(CursorKind kind) {
  cursor_ = kind;
  if (key_ && key_->native()) key_->native()->setCursor(kind);
}

void Cursor::set() const { Application::shared().setCursor(kind_); }

}  // namespace ui
