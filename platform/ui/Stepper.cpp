/*
 * Runs a mouse-driven up/down control whose value stays between a minimum and a maximum. A press
 * is handled entirely inside mouseDown, which steps once, sends the action and then pulls mouse
 * events from the window itself until the button is released. The pressed_ field links that loop
 * to drawRect, which shows the held arrow pushed in. Value changes go through setDoubleValue, so
 * limits, steps and layout attributes share one clamp.
 */
#include "platform/ui/Stepper.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace ui {

void Stepper::setMinValue(double v) {
  if (std::isfinite(v)) min_ = v;
  setDoubleValue(doubleValue());
}

void Stepper::setMaxValue(double v) {
  if (std::isfinite(v)) max_ = v;
  setDoubleValue(doubleValue());
}

void Stepper::setDoubleValue(double v) {
  // Without this a NaN would come out as max_, because std::min keeps its first argument when the
  // comparison is false.
  if (std::isnan(v)) v = min_;
  Control::setDoubleValue(std::max(min_, std::min(max_, v)));
}

// Wrapping jumps to the opposite limit and drops the overshoot: in 0..59, 58 plus 5 gives 63 and
// so 0, not 4. Without wrapping the clamp leaves 59.
void Stepper::step(bool up) {
  double v = doubleValue() + (up ? increment_ : -increment_);
  if (wraps_) {
    if (v > max_) v = min_;
    else if (v < min_) v = max_;
  }
  setDoubleValue(v);
}

void Stepper::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w) return;
  Application& app = Application::shared();
  auto half = [this](Point windowPoint) {
    Point p = convertPointFromView(windowPoint, nullptr);
    if (!PointInRect(p, bounds())) return 0;
    return p.y >= bounds().midY() ? 1 : -1;
  };
  const int part = half(e.locationInWindow);
  if (part == 0) return;
  pressed_ = part;
  step(part > 0);
  display();
  const ObjectGuard self = guard();  // each action may free the stepper or its window
  sendAction();
  double nextRepeat = app.now() + kRepeatDelay;
  for (;;) {
    // Checked before any member is read again, since the action just sent may have destroyed the
    // stepper or moved it to another window.
    if (!self || window() != w) return;
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged),
                                                         autorepeat_ ? nextRepeat : kDistantFuture);
    if (!self || window() != w) return;
    if (!next) {
      if (app.inputStarved()) break;
      if (app.now() >= nextRepeat) {
        if (pressed_ != 0) {
          step(pressed_ > 0);
          display();
          sendAction();
        }
        // Counted from the time after the action, so a slow action delays the next repeat instead
        // of letting repeats pile up.
        nextRepeat = app.now() + kRepeatInterval;
      }
      continue;
    }
    if (next->type == EventType::LeftMouseUp) break;
    int now = half(next->locationInWindow);
    pressed_ = now == part ? part : 0;  // repeats pause while the mouse is off the arrow
    setNeedsDisplay();
  }
  pressed_ = 0;
  display();
}

void Stepper::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  Rect up = MakeRect(b.minX(), b.midY(), b.width(), b.height() / 2);
  Rect down = MakeRect(b.minX(), b.minY(), b.width(), b.height() / 2);
  DrawBezel(up, kShadowlessSquareBezelStyle, pressed_ > 0, isEnabled());
  DrawBezel(down, kShadowlessSquareBezelStyle, pressed_ < 0, isEnabled());
  DrawArrow(up, true, isEnabled());
  DrawArrow(down, false, isEnabled());
}

bool Stepper::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  double n = 0;
  bool b = false;
  if (key == "min" || key == "max" || key == "increment") {
    if (!ParseNumbers(value, &n, 1)) {
      *error = key + " wants a number";
      return false;
    }
    if (key == "min") setMinValue(n);
    else if (key == "max") setMaxValue(n);
    else setIncrement(n);
  } else if (key == "wraps" || key == "autorepeat") {
    if (!ParseBool(value, &b)) {
      *error = key + " wants yes or no";
      return false;
    }
    if (key == "wraps") setValueWraps(b);
    else setAutorepeat(b);
  } else {
    return Control::setLayoutAttribute(key, value, error);
  }
  return true;
}

}  // namespace ui
