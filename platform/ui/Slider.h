// A horizontal (or, taller than wide, vertical) slider with tick marks.
#ifndef TESSERLACE_PLATFORM_UI_SLIDER_H
#define TESSERLACE_PLATFORM_UI_SLIDER_H

#include "platform/ui/Control.h"

namespace ui {

enum class TickMarkPosition { Below = 0, Above = 1 };

class Slider : public Control {
 public:
  explicit Slider(Rect frame) : Control(frame) {}

  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v);
  void setMaxValue(double v);
  // Kept inside min..max (NaN goes to min); on tick values when restricted.
  void setDoubleValue(double v) override;

  int numberOfTickMarks() const { return ticks_; }
  void setNumberOfTickMarks(int n);
  bool allowsTickMarkValuesOnly() const { return ticksOnly_; }
  void setAllowsTickMarkValuesOnly(bool on);
  TickMarkPosition tickMarkPosition() const { return tickPosition_; }
  void setTickMarkPosition(TickMarkPosition p) { tickPosition_ = p; setNeedsDisplay(); }
  double tickMarkValueAtIndex(int i) const;
  double closestTickMarkValueToValue(double v) const;
  bool isVertical() const { return frame().height() > frame().width(); }

  // The knob follows the mouse; a continuous slider sends its action at every
  // move, any slider once more on release.
  void mouseDown(const Event& e) override;
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

  // The value at a point of the view.
  double valueAtPoint(Point p) const;

 private:
  double min_ = 0, max_ = 1;
  int ticks_ = 0;
  bool ticksOnly_ = false;
  TickMarkPosition tickPosition_ = TickMarkPosition::Below;
  static constexpr double kKnob = 12;
};

}  // namespace ui

#endif
