/*
 * Turns the scroller's hits into Carbon part codes for one live routine, and maps an integer value
 * onto the knob's position from 0 to 1.
 */
#include "installer/LiveScrollBar.h"

#include <algorithm>
#include <cmath>

LiveScrollBar::LiveScrollBar(ui::Rect frame) : ui::Scroller(frame) {
  setTarget(this);
  setAction("liveScroll:");
  RegisterAction("liveScroll:", [this](ui::Object*) {
    switch (hitPart()) {
      case ui::kScrollerDecrementLine: track(kControlUpButtonPart); break;
      case ui::kScrollerIncrementLine: track(kControlDownButtonPart); break;
      case ui::kScrollerDecrementPage: track(kControlPageUpPart); break;
      case ui::kScrollerIncrementPage: track(kControlPageDownPart); break;
      case ui::kScrollerKnob:
        // With limits 0 to 300, a knob at 0.5 gives 150. The value is stored before track() so the
        // routine can read it.
        value_ = lo_ + static_cast<int32_t>(std::lround(doubleValue() * (hi_ - lo_)));
        track(kControlIndicatorPart);
        break;
      default: break;
    }
  });
}

void LiveScrollBar::setLimits(int32_t lo, int32_t hi) {
  lo_ = lo;
  hi_ = std::max(lo, hi);
  setEnabled(hi_ > lo_);
  // Clamps the old value again, since the new limits may exclude it.
  setValue(value_);
}

void LiveScrollBar::setValue(int32_t v) {
  value_ = std::clamp(v, lo_, hi_);
  ui::Scroller::setDoubleValue(hi_ > lo_ ? double(value_ - lo_) / (hi_ - lo_) : 0);
}

void LiveScrollBar::track(ControlPartCode part) {
  if (proc_) proc_(this, part);
}
