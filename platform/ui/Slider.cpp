/*
 * Maps between a value, a knob position and optional tick marks. setDoubleValue() is the gate that
 * clamps and snaps; the range setters and mouse tracking pass through it. valueAtPoint() and
 * drawRect() use the same inset of half a knob at each end, so the knob is drawn where the pointer
 * put it. The minimum may be greater than the maximum, which reverses the direction.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Window.h"

namespace ui {

void Slider::setMinValue(double v) {
  if (std::isfinite(v)) min_ = v;
  // Sets the current value again to bring it into the new range: raising the minimum from 0 to 20
  // turns a value of 5 into 20. A non-finite bound is ignored.
  setDoubleValue(doubleValue());
}

void Slider::setMaxValue(double v) {
  if (std::isfinite(v)) max_ = v;
  setDoubleValue(doubleValue());
}

void Slider::setNumberOfTickMarks(int n) {
  ticks_ = std::clamp(n, 0, 10000);
  setNeedsDisplay();
}

void Slider::setAllowsTickMarkValuesOnly(bool on) {
  ticksOnly_ = on;
  setDoubleValue(doubleValue());
}

double Slider::tickMarkValueAtIndex(int i) const {
  // With fewer than two ticks there is no spacing to divide by, so the middle of the range stands
  // for the lone mark.
  if (ticks_ < 2) return min_ + (max_ - min_) / 2;
  return min_ + (max_ - min_) * static_cast<double>(std::clamp(i, 0, ticks_ - 1)) / (ticks_ - 1);
}

double Slider::closestTickMarkValueToValue(double v) const {
  if (ticks_ < 1) return v;
  // Equal ends would make the division below 0 / 0.
  if (ticks_ == 1 || max_ == min_) return tickMarkValueAtIndex(0);
  // The value as a fractional tick index. With 0..100 and 5 ticks, 40 gives 1.6, which rounds to
  // tick 2, or 50. In a reversed range both differences change sign, so it works there too.
  double t = (v - min_) / (max_ - min_) * (ticks_ - 1);
  if (!std::isfinite(t)) t = 0;
  return tickMarkValueAtIndex(static_cast<int>(std::lround(std::clamp(t, 0.0, double(ticks_ - 1)))));
}

void Slider::setDoubleValue(double v) {
  // NaN has to go first, since clamping would let it through.
  if (std::isnan(v)) v = min_;
  // std::clamp needs its bounds in order, which min_ and max_ may not be.
  const double lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (ticksOnly_ && ticks_ > 0) v = closestTickMarkValueToValue(v);
  Control::setDoubleValue(v);
}

double Slider::valueAtPoint(Point p) const {
  Rect b = bounds();
  const double knobSize = scaledMetric(kKnob);
  const double length = (isVertical() ? b.height() : b.width()) - knobSize;
  // Measured to the knob's centre, which can travel only the length less one knob. With a width of
  // 220 and a knob of 20, x = 60 gives 50 / 200, a quarter of the range.
  const double pos = (isVertical() ? p.y - b.minY() : p.x - b.minX()) - knobSize / 2;
  const double t = length > 0 ? std::clamp(pos / length, 0.0, 1.0) : 0;
  return min_ + (max_ - min_) * t;
}

void Slider::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w) return;
  const ObjectGuard self = guard();  // a continuous action may free the slider
  highlight(true);
  // The value jumps to the point of the press before any drag.
  setDoubleValue(valueAtPoint(convertPointFromView(e.locationInWindow, nullptr)));
  display();
  if (isContinuous()) sendAction();
  for (;;) {
    // Checked after an action and again after the wait for an event, as either can run code that
    // frees the slider or moves it to another window.
    if (!self || window() != w) return;
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
    if (!self || window() != w) return;
    // No event ends tracking like a release: the highlight is cleared and the final action is
    // still sent.
    if (!next) break;
    double before = doubleValue();
    setDoubleValue(valueAtPoint(convertPointFromView(next->locationInWindow, nullptr)));
    // Comes after the value is set, so the point of release counts too.
    if (next->type == EventType::LeftMouseUp) break;
    // Small moves that snap to the same tick, or stay beyond an end, neither redraw nor send
    // again.
    if (doubleValue() != before) {
      display();
      if (isContinuous()) sendAction();
    }
  }
  highlight(false);
  display();
  sendAction();  // last: the action may close and free the window
}

void Slider::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  const double knobSize = scaledMetric(kKnob);
  const bool vertical = isVertical();
  const double span = max_ - min_;
  // Testing for non-zero, and not for positive, keeps a reversed range working: both differences
  // are then negative.
  const double t = span != 0 ? std::clamp((doubleValue() - min_) / span, 0.0, 1.0) : 0;
  const double length = (vertical ? b.height() : b.width()) - knobSize;
  const double knobAt = knobSize / 2 + t * std::max(0.0, length);
  // Tick marks on their side, the bar in the middle, the knob on top.
  ctx.setStrokeColor(isEnabled() ? Color::Gray(0.45) : Color::Gray(0.7));
  for (int i = 0; i < ticks_ && ticks_ > 1; ++i) {
    // Uses the knob's own inset and travel, so the knob's centre sits on a mark when the value is
    // a tick value.
    double at = knobSize / 2 + std::max(0.0, length) * i / (ticks_ - 1);
    if (vertical) {
      double x = tickPosition_ == TickMarkPosition::Above ? b.minX() + 1 : b.maxX() - 5;
      // The half offset centres a line of width 1 on a pixel row, which keeps it sharp at a scale
      // of 1.
      ctx.strokeLine({x, std::floor(b.minY() + at) + 0.5}, {x + 4, std::floor(b.minY() + at) + 0.5}, 1);
    } else {
      double y = tickPosition_ == TickMarkPosition::Above ? b.maxY() - 5 : b.minY() + 1;
      ctx.strokeLine({std::floor(b.minX() + at) + 0.5, y}, {std::floor(b.minX() + at) + 0.5, y + 4}, 1);
    }
  }
  // The bar runs between the knob centre's two extremes, so the knob overhangs it by half its size
  // at either end.
  Rect bar = vertical ? MakeRect(b.midX() - 2, b.minY() + knobSize / 2, 4, std::max(0.0, length))
                      : MakeRect(b.minX() + knobSize / 2, b.midY() - 2, std::max(0.0, length), 4);
  ctx.setFillColor(isEnabled() ? Color::Gray(0.7) : Color::Gray(0.85));
  BezierPath::roundedRect(bar, 2, 2).fill();
  Rect knob = vertical ? MakeRect(b.midX() - knobSize / 2, b.minY() + knobAt - knobSize / 2, knobSize, knobSize)
                       : MakeRect(b.minX() + knobAt - knobSize / 2, b.midY() - knobSize / 2, knobSize, knobSize);
  ctx.setFillColor(isHighlighted() ? Color::Gray(0.85) : Color::White());
  BezierPath k = BezierPath::ovalInRect(InsetRect(knob, 0.5, 0.5));
  k.fill();
  ctx.setStrokeColor(isEnabled() ? Color::ControlEdge() : Color::Gray(0.75));
  k.stroke();
}

bool Slider::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  double n = 0;
  bool b = false;
  if (key == "min" || key == "max" || key == "ticks") {
    if (!ParseNumbers(value, &n, 1)) {
      *error = key + " wants a number";
      return false;
    }
    // Takes effect at once, so attribute order matters: a value already clamped to a narrower
    // range is not restored when the range is widened.
    if (key == "min") setMinValue(n);
    else if (key == "max") setMaxValue(n);
    else setNumberOfTickMarks(SafeInt(n));
  } else if (key == "tickValuesOnly") {
    if (!ParseBool(value, &b)) {
      *error = key + " wants yes or no";
      return false;
    }
    setAllowsTickMarkValuesOnly(b);
  } else if (key == "tickPosition") {
    if (value == "above") setTickMarkPosition(TickMarkPosition::Above);
    else if (value == "below") setTickMarkPosition(TickMarkPosition::Below);
    else {
      *error = "tickPosition wants above or below";
      return false;
    }
  } else {
    return Control::setLayoutAttribute(key, value, error);
  }
  return true;
}

}  // namespace ui
