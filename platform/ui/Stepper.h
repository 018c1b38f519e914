// Up and down arrows that step a value, repeating while held.
#ifndef TESSERLACE_PLATFORM_UI_STEPPER_H
#define TESSERLACE_PLATFORM_UI_STEPPER_H

#include <cmath>

#include "platform/ui/Control.h"

namespace ui {

class Stepper : public Control {
 public:
  static constexpr double kRepeatDelay = 0.5;     // before the first repeat
  static constexpr double kRepeatInterval = 0.1;  // between repeats

  explicit Stepper(Rect frame) : Control(frame) {}

  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v);
  void setMaxValue(double v);
  double increment() const { return increment_; }
  void setIncrement(double v) { increment_ = std::isfinite(v) && v > 0 ? v : 1; }
  bool valueWraps() const { return wraps_; }
  void setValueWraps(bool on) { wraps_ = on; }
  bool autorepeat() const { return autorepeat_; }
  void setAutorepeat(bool on) { autorepeat_ = on; }
  // Kept inside min..max (NaN goes to min).
  void setDoubleValue(double v) override;

  // Each step (the press and every repeat) sends the action.
  void mouseDown(const Event& e) override;
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  void step(bool up);
  double min_ = 0, max_ = 59, increment_ = 1;
  bool wraps_ = false, autorepeat_ = true;
  int pressed_ = 0;  // 1 up, -1 down while held
};

}  // namespace ui

#endif
