/*
 * Lays out, draws and tracks a scroll bar, with rectForPart() as the one source of geometry for
 * hit testing, drawing and dragging. mouseDown() stores the part hit before it sends an action, so
 * the target can ask for it. It then runs its own event loop until the release: a knob drag sets
 * the value, while the other parts repeat the action and leave the value alone.
 */
#include "platform/ui/Scroller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace ui {

void Scroller::setKnobProportion(double p) {
  proportion_ = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0;
  setNeedsDisplay();
}

void Scroller::setDoubleValue(double v) { Control::setDoubleValue(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0); }

// Along the scroller's length, measured from its top (or left) end.
Rect Scroller::rectForPart(int part) const {
  Rect b = bounds();
  const bool vertical = isVertical();
  const double length = vertical ? b.height() : b.width();
  const double thick = vertical ? b.width() : b.height();
  // Each arrow takes at most a quarter of the length, so the slot keeps at least half. A 15 by 230
  // vertical scroller has arrows of 15 and a slot of 200; with proportion 0.2 the knob is 40 long,
  // and at value 0.5 it starts 80 from the top.
  const double arrow = std::min(thick, length / 4);
  const double slot = std::max(0.0, length - 2 * arrow);
  const double knobLen = std::max(std::min(slot, 16.0), slot * proportion_);
  const double knobAt = (slot - knobLen) * doubleValue();
  auto along = [&](double from, double len) {
    // `from` counts from the top; y-up flips it for vertical scrollers.
    return vertical ? MakeRect(b.minX(), b.maxY() - from - len, b.width(), len)
                    : MakeRect(b.minX() + from, b.minY(), len, b.height());
  };
  switch (part) {
    case kScrollerKnobSlot: return along(0, slot);
    // The empty rectangle for a disabled scroller, or one whose content all fits, means the knob
    // is neither drawn nor hit.
    case kScrollerKnob: return isEnabled() && proportion_ < 1 ? along(knobAt, knobLen) : Rect{};
    case kScrollerDecrementPage: return along(0, knobAt);
    case kScrollerIncrementPage: return along(knobAt + knobLen, slot - knobAt - knobLen);
    case kScrollerDecrementLine: return along(slot, arrow);
    case kScrollerIncrementLine: return along(slot + arrow, arrow);
    default: return Rect{};
  }
}

int Scroller::testPart(Point p) const {
  // The slot is left out because the two page areas and the knob cover it; listing it would hide
  // which side was pressed.
  for (int part : {kScrollerKnob, kScrollerDecrementLine, kScrollerIncrementLine, kScrollerDecrementPage,
                   kScrollerIncrementPage})
    if (PointInRect(p, rectForPart(part))) return part;
  return kScrollerNoPart;
}

void Scroller::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w) return;
  Application& app = Application::shared();
  Point start = convertPointFromView(e.locationInWindow, nullptr);
  hitPart_ = testPart(start);
  if (hitPart_ == kScrollerNoPart) return;
  const ObjectGuard self = guard();  // each action may free the scroller or its window
  auto gone = [&] { return !self || window() != w; };
  if (hitPart_ == kScrollerKnob) {
    // Each move is measured from the value and point of the press, so the knob does not jump to
    // the pointer and clamping at an end does not add up. With 160 of travel, dragging 40 down
    // adds 0.25.
    const double startValue = doubleValue();
    const Rect slot = rectForPart(kScrollerKnobSlot), knob = rectForPart(kScrollerKnob);
    const double travel = isVertical() ? slot.height() - knob.height() : slot.width() - knob.width();
    for (;;) {
      if (gone()) return;
      std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
      if (!next || gone() || next->type == EventType::LeftMouseUp) return;
      Point p = convertPointFromView(next->locationInWindow, nullptr);
      // y grows upwards, so a downward drag has to be start minus current to raise the value.
      double moved = isVertical() ? start.y - p.y : p.x - start.x;
      setDoubleValue(travel > 0 ? startValue + moved / travel : startValue);
      display();
      sendAction();
    }
  }
  sendAction();
  double nextRepeat = app.now() + Stepper::kRepeatDelay;
  for (;;) {
    if (gone()) return;
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged), nextRepeat);
    if (gone()) return;
    if (next) {
      if (next->type == EventType::LeftMouseUp) return;
      // Drags are swallowed without touching nextRepeat, so moving the pointer does not delay the
      // repeat.
      continue;
    }
    // Leaves when the application reports no more input, since otherwise only a release or the
    // scroller's removal ends this loop.
    if (app.inputStarved()) return;
    if (app.now() >= nextRepeat) {
      // The next repeat is timed from after the action, so a slow target does not cause a burst of
      // catch-up repeats.
      sendAction();
      nextRepeat = app.now() + Stepper::kRepeatInterval;
    }
  }
}

void Scroller::drawRect(GraphicsContext& ctx, const Rect&) {
  ctx.setFillColor(Color::Gray(0.92));
  ctx.fillRect(bounds());
  Rect knob = rectForPart(kScrollerKnob);
  if (!IsEmptyRect(knob)) {
    ctx.setFillColor(Color::Gray(0.6));
    BezierPath::roundedRect(InsetRect(knob, 3, 3), 3, 3).fill();
  }
  const bool vertical = isVertical();
  Rect dec = rectForPart(kScrollerDecrementLine), inc = rectForPart(kScrollerIncrementLine);
  DrawBezel(dec, kShadowlessSquareBezelStyle, false, isEnabled());
  DrawBezel(inc, kShadowlessSquareBezelStyle, false, isEnabled());
  if (vertical) {
    DrawArrow(dec, true, isEnabled());
    DrawArrow(inc, false, isEnabled());
  }
}

}  // namespace ui
