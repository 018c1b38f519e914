/*
 * Records a script of deferred steps and plays it back one event at a time. The gesture methods
 * only append closures to steps_. When next() reaches a step, its closure looks up the key window,
 * resolves its locator and pushes events onto ready_, which next() empties before it takes another
 * step. The pointer position, click count and held modifiers change as steps run, so each gesture
 * starts from where the last one left them. The closures capture this, so the robot must outlive
 * its queued steps and stay at the same address.
 */
#include "platform/ui/Robot.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

template <class Match>
const View* FindVisible(const View* v, const Match& match) {
  // A hidden view cuts off its whole subtree. Otherwise a parent is tested before its children,
  // and the first match in subview order wins.
  if (!v || v->isHidden()) return nullptr;
  if (match(v)) return v;
  for (auto& child : v->subviews())
    if (const View* found = FindVisible(child.get(), match)) return found;
  return nullptr;
}

std::optional<Point> CenterInWindow(const View* v, Window& w) {
  // A view that is hidden or now sits in another window counts as not found, so the gesture
  // becomes an error and not a click in the wrong place.
  if (!v || v->window() != &w || v->isHiddenOrHasHiddenAncestor()) return std::nullopt;
  Rect b = v->bounds();
  return v->convertPointToView(Point{b.midX(), b.midY()}, nullptr);
}

}  // namespace

Robot::Locator Robot::At(Point p) {
  return [p](Window&) { return std::optional<Point>(p); };
}

// The view may be gone by the time the gesture is delivered (an earlier
// step's action freed it): then the target is not found.
Robot::Locator Robot::CenterOf(const View* view) {
  // Taken while the view is still alive; the closure tests it before it touches the raw pointer.
  ObjectGuard alive = view ? view->guard() : ObjectGuard();
  return [view, alive](Window& w) { return alive ? CenterInWindow(view, w) : std::nullopt; };
}

Robot::Locator Robot::InView(const View* view, Point local) {
  ObjectGuard alive = view ? view->guard() : ObjectGuard();
  return [view, alive, local](Window& w) -> std::optional<Point> {
    if (!alive || view->window() != &w || view->isHiddenOrHasHiddenAncestor()) return std::nullopt;
    // Converted at delivery, so a view that has moved since the script was written is hit at its
    // new place.
    return view->convertPointToView(local, nullptr);
  };
}

Robot::Locator Robot::ControlTitled(const std::string& title) {
  return [title](Window& w) {
    const View* v = FindVisible(w.contentView(), [&](const View* v) {
      auto* c = dynamic_cast<const Control*>(v);
      // Compared at delivery with the title shown then: a PopUpButton, for one, is found by its
      // currently selected item.
      return c && c->title() == title;
    });
    return CenterInWindow(v, w);
  };
}

Robot::Locator Robot::ControlTagged(int tag) {
  return [tag](Window& w) {
    const View* v = FindVisible(w.contentView(), [&](const View* v) {
      // The cast keeps plain views that share the tag from matching.
      return dynamic_cast<const Control*>(v) && v->tag() == tag;
    });
    return CenterInWindow(v, w);
  };
}

Event Robot::base(EventType type) const {
  Event e;
  e.type = type;
  e.window = Application::shared().keyWindow();
  // Position and modifiers come from the robot's running state, which is how a drag carries the
  // modifiers of the press before it.
  e.locationInWindow = mouse_;
  e.modifierFlags = heldModifiers_;
  return e;
}

// The pointer in `what` is stored without copying the text, so it must outlive the step; the
// callers pass string literals.
Robot& Robot::emit(const char* what, std::function<void(std::deque<Event>*)> make) {
  Step s;
  s.kind = Step::Kind::Emit;
  s.what = what;
  s.emit = std::move(make);
  steps_.push_back(std::move(s));
  return *this;
}

Robot& Robot::mouse(EventType type, Locator where, uint32_t modifiers, int clickCount, const char* what) {
  return emit(what, [this, type, where, modifiers, clickCount, what](std::deque<Event>* q) {
    Window* w = Application::shared().keyWindow();
    if (!w) {
      errors_.push_back(std::string(what) + ": no key window");
      return;
    }
    // A null locator means the pointer's last position. mouse_ changes only once a target is
    // found, so a failed gesture leaves the pointer where it was.
    std::optional<Point> p = where ? where(*w) : std::optional<Point>(mouse_);
    if (!p) {
      errors_.push_back(std::string(what) + ": target not found in \"" + w->title() + "\"");
      return;
    }
    mouse_ = *p;
    Event e = base(type);
    e.modifierFlags = modifiers;
    e.clickCount = clickCount;
    // Only the left button records its click count and modifiers, for the drags and the release
    // that follow.
    if (type == EventType::LeftMouseDown) {
      buttonDown_ = true;
      clickCount_ = clickCount;
      heldModifiers_ = modifiers;
    } else if (type == EventType::LeftMouseUp) {
      buttonDown_ = false;
      heldModifiers_ = 0;
    }
    q->push_back(e);
  });
}

Robot& Robot::moveTo(Locator where) { return mouse(EventType::MouseMoved, std::move(where), 0, 0, "move"); }

Robot& Robot::press(Locator where, uint32_t modifiers, int clickCount) {
  return mouse(EventType::LeftMouseDown, std::move(where), modifiers, clickCount, "press");
}

Robot& Robot::release() {
  return emit("release", [this](std::deque<Event>* q) {
    // Built before heldModifiers_ is cleared below, so the release still carries the modifiers of
    // its press.
    Event e = base(EventType::LeftMouseUp);
    if (!e.window) {
      errors_.push_back("release: no key window");
      return;
    }
    e.clickCount = clickCount_;
    buttonDown_ = false;
    heldModifiers_ = 0;
    q->push_back(e);
  });
}

Robot& Robot::click(Locator where, uint32_t modifiers) {
  // The move and the press resolve the locator separately. The move event is handed out first, so
  // the press sees any change its handling made to the window.
  moveTo(where);
  press(where, modifiers, 1);
  return release();
}

Robot& Robot::doubleClick(Locator where) {
  moveTo(where);
  // Each release copies the count of the press before it, so the four button events carry 1, 1, 2,
  // 2.
  press(where, 0, 1);
  release();
  press(where, 0, 2);
  return release();
}

Robot& Robot::rightClick(Locator where) {
  moveTo(where);
  mouse(EventType::RightMouseDown, where, 0, 1, "right click");
  // The null locator releases at the point of the press, even if the press made the view move or
  // vanish.
  return mouse(EventType::RightMouseUp, nullptr, 0, 1, "right click");
}

Robot& Robot::middleClick(Locator where) {
  moveTo(where);
  mouse(EventType::OtherMouseDown, where, 0, 1, "middle click");
  return mouse(EventType::OtherMouseUp, nullptr, 0, 1, "middle click");
}

Robot& Robot::dragTo(Locator where, int steps) {
  // At least one step, so the division by n is sound and the drag reaches its target.
  const int n = std::clamp(steps, 1, 1000);
  return emit("drag", [this, where, n](std::deque<Event>* q) {
    Window* w = Application::shared().keyWindow();
    std::optional<Point> p = w ? where(*w) : std::nullopt;
    if (!p) {
      errors_.push_back("drag: target not found");
      return;
    }
    Point from = mouse_;
    // All the drag events are made in one go towards a target resolved once. From x = 10 to x =
    // 110 in 4 steps they fall at 35, 60, 85 and 110; the last has t = 1 and lands on the target.
    for (int i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      mouse_ = Point{from.x + (p->x - from.x) * t, from.y + (p->y - from.y) * t};
      Event e = base(EventType::LeftMouseDragged);
      e.clickCount = clickCount_;
      q->push_back(e);
    }
  });
}

Robot& Robot::scroll(Locator where, double deltaY) {
  // The scroll event takes its location from mouse_, so the pointer has to get there first.
  moveTo(where);
  return emit("scroll", [this, deltaY](std::deque<Event>* q) {
    Event e = base(EventType::ScrollWheel);
    if (!e.window) return;
    e.deltaY = std::isfinite(deltaY) ? deltaY : 0;
    q->push_back(e);
  });
}

// At() does no bounds check, so this far-off point is accepted as it is; the move still needs a
// key window.
Robot& Robot::leaveWindow() { return moveTo(At(Point{-100000, -100000})); }

Robot& Robot::keyDown(uint16_t code, uint32_t modifiers, std::string chars) {
  return emit("key down", [this, code, modifiers, chars](std::deque<Event>* q) {
    Event e = base(EventType::KeyDown);
    if (!e.window) {
      errors_.push_back("key: no key window");
      return;
    }
    e.keyCode = code;
    e.modifierFlags = modifiers;
    // Looked up only when the caller gave no characters; type() passes its own, so they need not
    // match the key code.
    e.characters = chars.empty() ? CharactersForMacKeyCode(code) : chars;
    q->push_back(e);
  });
}

Robot& Robot::keyUp(uint16_t code, uint32_t modifiers, std::string chars) {
  return emit("key up", [this, code, modifiers, chars](std::deque<Event>* q) {
    Event e = base(EventType::KeyUp);
    // Not recorded as an error, unlike in keyDown(), so a key press that closes the last key
    // window leaves no complaint from its release.
    if (!e.window) return;
    e.keyCode = code;
    e.modifierFlags = modifiers;
    e.characters = chars.empty() ? CharactersForMacKeyCode(code) : chars;
    q->push_back(e);
  });
}

Robot& Robot::key(uint16_t code, uint32_t modifiers, std::string chars) {
  keyDown(code, modifiers, chars);
  return keyUp(code, modifiers, chars);
}

Robot& Robot::type(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The UTF-8 lead byte gives the length of the character: 0xC3 shifted right by 5 is 6, so "é"
    // is taken as two bytes and sent as one key press.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    std::string ch = text.substr(i, len);
    // Only single-byte characters are looked up. The rest, and those with no key, go out under
    // kKeyNone and are carried by their characters alone.
    const uint16_t code = len == 1 ? MacKeyCodeForCharacter(text[i]) : 0xFFFF;
    key(code == 0xFFFF ? static_cast<uint16_t>(kKeyNone) : code, 0, ch);
    i += len;
  }
  return *this;
}

Robot& Robot::closeWindow() {
  return emit("close", [this](std::deque<Event>* q) {
    Event e = base(EventType::WindowClose);
    if (!e.window) {
      errors_.push_back("close: no key window");
      return;
    }
    q->push_back(e);
  });
}

Robot& Robot::resizeWindow(Size size, int steps) {
  const int n = std::clamp(steps, 1, 1000);
  return emit("resize", [this, size, n](std::deque<Event>* q) {
    Event start = base(EventType::LiveResizeStart);
    if (!start.window) {
      errors_.push_back("resize: no key window");
      return;
    }
    // Read at delivery, so the resize starts from the size the window has then. From a width of
    // 400 to 600 in 2 steps, the events carry 500 and 600, between one start and one end event.
    Size from = start.window->contentSize();
    q->push_back(start);
    for (int i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      Event e = base(EventType::WindowResize);
      e.size = Size{from.width + (size.width - from.width) * t, from.height + (size.height - from.height) * t};
      q->push_back(e);
    }
    q->push_back(base(EventType::LiveResizeEnd));
  });
}

Robot& Robot::wait(double seconds) {
  Step s;
  s.kind = Step::Kind::Wait;
  s.what = "wait";
  // Negative or non-finite times become 0; the step still makes next() return Waited once.
  s.seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  steps_.push_back(std::move(s));
  return *this;
}

Robot& Robot::then(std::function<void()> f) {
  Step s;
  s.kind = Step::Kind::Call;
  s.what = "then";
  s.call = std::move(f);
  steps_.push_back(std::move(s));
  return *this;
}

std::string Robot::undelivered() const {
  if (pending() == 0) return "";
  std::string out = std::to_string(pending()) + " robot step(s) left undelivered:";
  for (const Event& e : ready_) out += " event " + std::to_string(static_cast<int>(e.type)) + ",";
  for (const Step& s : steps_) out += std::string(" ") + s.what + ",";
  // Each entry ends in a comma and at least one exists here, so this drops the last: "2 robot
  // step(s) left undelivered: press, release".
  out.pop_back();
  return out;
}

void Robot::clear() {
  // The pointer position, click count and held modifiers are kept, so a new script goes on from
  // them.
  steps_.clear();
  ready_.clear();
  errors_.clear();
}

// Hands out one event, or reports that time passed or a call ran, or that the script is finished.
// Events are stamped with the clock at hand-over, so those made by one step can share a timestamp.
Robot::Next Robot::next(double* clock, double deadline, Event* out) {
  for (;;) {
    if (!ready_.empty()) {
      *out = ready_.front();
      ready_.pop_front();
      out->timestamp = *clock;
      return Next::Event;
    }
    if (steps_.empty()) return Next::Empty;
    Step& s = steps_.front();
    switch (s.kind) {
      case Step::Kind::Wait: {
        // The end is fixed on the first visit, so a wait cut short by the deadline resumes and
        // does not restart. A 1 second wait begun at 0 with deadline 0.4 moves the clock to 0.4
        // and stays queued; a later deadline of 1.5 moves it to 1.0 and removes it.
        if (!s.started) {
          s.started = true;
          s.end = *clock + s.seconds;
        }
        double target = std::min(deadline, s.end);
        if (target > *clock) *clock = target;
        if (*clock >= s.end) steps_.pop_front();
        return Next::Waited;
      }
      case Step::Kind::Call: {
        // Moved out and removed before it runs, because the callback may queue steps, clear the
        // robot or start a loop that calls next() again. Left in place, it could run twice or be
        // destroyed while running.
        auto f = std::move(s.call);
        steps_.pop_front();
        if (f) f();
        return Next::Waited;  // the waiting loop looks at its stop state before the next step
      }
      case Step::Kind::Emit: {
        auto f = std::move(s.emit);
        steps_.pop_front();
        if (f) f(&ready_);
        // A step may have produced nothing, such as a press whose target was not found, so the
        // loop looks again and goes on to the next step.
        break;
      }
    }
  }
}

}  // namespace ui
