/*
 * Turns numbers into the dialog's text and back with std::to_chars and a prefix parser instead of
 * printf, which keeps the decimal point independent of the locale.
 */
#include "dialog/NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

std::string FormatValue(float v, bool integer) {
  if (integer) return std::to_string(ui::SafeInt(v));
  if (std::isnan(v)) return "nan";
  // FLT_MAX has 39 digits before the point; with sign, point and two decimals that makes 43
  // characters.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

std::string FormatRange(float min, float max, bool integer) {
  return FormatValue(min, integer) + ".." + FormatValue(max, integer);
}

float ReadTypedNumber(const std::string& text) {
  const double v = ui::ParseLeadingDouble(text);
  // Saturating comes before the cast, which is undefined for a finite double beyond float's range.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

std::string EditedText(const ui::TextField& field) {
  if (field.isEditing()) return field.window()->fieldEditor()->string();
  return field.stringValue();
}

float ClampValue(float x, float min, float max) {
  if (std::isnan(x)) return min;
  // With min 10 and max 5, 7 becomes 5 here and 10 below.
  float r = x > max ? max : x;
  return r < min ? min : r;
}

std::string FormatTwoDecimals(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[400];  // the widest double has 309 digits before the point
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : "0.00";
}
