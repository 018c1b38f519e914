/*
 * Draws a value as the filled share of a rounded bar and reads the range from layout attributes.
 */
#include "platform/ui/ProgressIndicator.h"

#include <algorithm>

namespace ui {

double ProgressIndicator::fraction() const {
  const double span = max_ - min_;
  // An empty or reversed range stops here, so the division below never meets a zero span. With a
  // range of 0..200, 50 gives 0.25 and 300 clamps to 1.
  if (!(span > 0)) return 0;
  const double f = (doubleValue() - min_) / span;
  return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0;
}

void ProgressIndicator::drawRect(GraphicsContext& ctx, const Rect&) {
  // Keeps the bar 10 high and centred: a height of 20 is inset by 5 at top and bottom.
  Rect b = InsetRect(bounds(), 0.5, std::max(0.5, (bounds().height() - 10) / 2));
  BezierPath track = BezierPath::roundedRect(b, 3, 3);
  ctx.setFillColor(Color::Gray(0.88));
  track.fill();
  const double f = indeterminate_ ? 1 : fraction();
  if (f > 0) {
    ctx.setFillColor(indeterminate_ ? Color::Gray(0.7) : Color::Selection());
    BezierPath::roundedRect(MakeRect(b.minX(), b.minY(), b.width() * f, b.height()), 3, 3).fill();
  }
  ctx.setStrokeColor(Color::Gray(0.6));
  track.stroke();
}

bool ProgressIndicator::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  double n = 0;
  if (key == "min" || key == "max") {
    if (!ParseNumbers(value, &n, 1)) {
      *error = key + " wants a number";
      return false;
    }
    if (key == "min") setMinValue(n);
    else setMaxValue(n);
    return true;
  }
  return Control::setLayoutAttribute(key, value, error);
}

}  // namespace ui
