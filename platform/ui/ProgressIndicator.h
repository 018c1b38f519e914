// A bar that fills from the minimum to the maximum.
#ifndef TESSERLACE_PLATFORM_UI_PROGRESSINDICATOR_H
#define TESSERLACE_PLATFORM_UI_PROGRESSINDICATOR_H

#include <cmath>

#include "platform/ui/Control.h"

namespace ui {

class ProgressIndicator : public Control {
 public:
  explicit ProgressIndicator(Rect frame) : Control(frame) {}
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v) { if (std::isfinite(v)) min_ = v; setNeedsDisplay(); }
  void setMaxValue(double v) { if (std::isfinite(v)) max_ = v; setNeedsDisplay(); }
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool on) { indeterminate_ = on; setNeedsDisplay(); }
  // The part filled: 0..1 whatever the value (NaN, beyond the ends, an empty range).
  double fraction() const;

  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  double min_ = 0, max_ = 100;
  bool indeterminate_ = false;
};

}  // namespace ui

#endif
