/*
 * Gives controls their shared behaviour: one numeric value seen as float, int or text, a click
 * that sends the action, and setup from text attributes. The conversions go through the virtual
 * doubleValue and setDoubleValue, so a subclass that overrides those two, as Button does with its
 * state, gets the others to match. The number helpers at the end turn bad or oversized input into
 * a defined result.
 */
#include "platform/ui/Control.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

bool Control::sendAction(const Selector& sel, Object* target) {
  if (sel.empty()) return false;
  return Application::shared().sendAction(sel, target, this);
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  setNeedsDisplay();
}

void Control::setDoubleValue(double v) {
  value_ = v;
  setNeedsDisplay();
}

float Control::floatValue() const {
  double v = doubleValue();
  if (!std::isfinite(v)) return 0;
  // Limits the value before the cast, as converting a double beyond float's range is undefined:
  // 1e300 gives 3.4e38.
  if (v > 3.4e38) return 3.4e38f;
  if (v < -3.4e38) return -3.4e38f;
  return static_cast<float>(v);
}

int Control::intValue() const { return SafeInt(doubleValue()); }

std::string Control::stringValue() const { return FormatNumber(doubleValue()); }

void Control::setStringValue(const std::string& s) { setDoubleValue(ParseLeadingDouble(s)); }

void Control::setControlSize(ControlSize size) {
  size_ = size;
  // Works on a copy of the current font so that only the size changes.
  Font f = font();
  f.size = size == ControlSize::Small ? Font::smallSystemFontSize() : Font::systemFontSize();
  setFont(f);
}

void Control::highlight(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  setNeedsDisplay();
}

void Control::performClick() {
  if (!isEnabled()) return;
  highlight(true);
  display();
  highlight(false);
  display();
  sendAction();
}

// Each value is parsed and checked before anything is set, so a rejected one leaves the control
// unchanged. Unknown keys go on to View, and *error must not be null.
bool Control::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  bool b = false;
  double n = 0;
  if (key == "enabled" || key == "continuous") {
    if (!ParseBool(value, &b)) {
      *error = key + " wants yes or no";
      return false;
    }
    if (key == "enabled") setEnabled(b);
    else setContinuous(b);
  } else if (key == "value") {
    if (!ParseNumbers(value, &n, 1)) {
      *error = "value wants a number";
      return false;
    }
    setDoubleValue(n);
  } else if (key == "fontSize") {
    if (!ParseNumbers(value, &n, 1) || n < 1 || n > 200) {
      *error = "fontSize wants a number from 1 to 200";
      return false;
    }
    Font f = font();
    f.size = n;
    setFont(f);
  } else if (key == "bold") {
    if (!ParseBool(value, &b)) {
      *error = "bold wants yes or no";
      return false;
    }
    Font f = font();
    f.bold = b;
    setFont(f);
  } else if (key == "controlSize") {
    if (value == "regular") setControlSize(ControlSize::Regular);
    else if (value == "small") setControlSize(ControlSize::Small);
    else {
      *error = "controlSize wants regular or small";
      return false;
    }
  } else if (key == "alignment") {
    if (value == "left") setAlignment(TextAlignment::Left);
    else if (value == "right") setAlignment(TextAlignment::Right);
    else if (value == "center") setAlignment(TextAlignment::Center);
    else {
      *error = "alignment wants left, right or center";
      return false;
    }
  } else {
    return View::setLayoutAttribute(key, value, error);
  }
  return true;
}

std::string FormatNumber(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 0.1 stays "0.1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

double ParseLeadingDouble(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // from_chars accepts a minus sign but not a plus, so a plus is skipped by hand.
  if (p < end && *p == '+') ++p;
  double v = 0;
  auto [next, ec] = std::from_chars(p, end, v);
  if (ec == std::errc::result_out_of_range) return 0;
  // from_chars also reads "inf" and "nan" as numbers; the finite test turns them into 0.
  if (ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

int ParseLeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) {
      // One past INT_MAX is enough for both signs: it clamps to INT_MAX, and negated it is exactly
      // INT_MIN. Stopping here also keeps v from overflowing on a long run of digits.
      v = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Casting NaN or an out-of-range double to int is undefined, so those cases are settled before the
// cast. In range, -2.7 gives -2.
int SafeInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace ui
