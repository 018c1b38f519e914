// A view the user operates: a target and action, a tag, enabled state and a
// value. Setting the value never sends the action.
//
// The action may close and free the control's window (and the control): a
// handler sends it last and returns, or takes guard() first and touches
// nothing of itself when the guard says it is gone. The window checks its own
// guard after every handler it calls, and gives a disabled control no input
// (isInputEnabled), so a new control inherits both.
#ifndef TESSERLACE_PLATFORM_UI_CONTROL_H
#define TESSERLACE_PLATFORM_UI_CONTROL_H

#include <cmath>
#include <string>

#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace ui {

// Regular controls, or the small ones of dense panels: a smaller font and
// smaller marks, knobs and arrows.
enum class ControlSize { Regular = 0, Small = 1 };

class Control : public View {
 public:
  explicit Control(Rect frame) : View(frame) {}

  Object* target() const { return target_; }
  void setTarget(Object* target) { target_ = target; }
  const Selector& action() const { return action_; }
  void setAction(const Selector& action) { action_ = action; }
  // Through the application with this control as sender; false for an empty
  // selector or when nobody answers.
  virtual bool sendAction(const Selector& sel, Object* target);
  bool sendAction() { return sendAction(action_, target_); }

  virtual bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isInputEnabled() const override { return isEnabled(); }
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool on) { continuous_ = on; }

  virtual double doubleValue() const { return value_; }
  virtual void setDoubleValue(double v);
  float floatValue() const;
  void setFloatValue(float v) { setDoubleValue(v); }
  virtual int intValue() const;
  void setIntValue(int v) { setDoubleValue(v); }
  virtual std::string stringValue() const;
  virtual void setStringValue(const std::string& s);

  // What a person reads on the control (the robot finds controls by it).
  virtual std::string title() const { return ""; }

  const Font& font() const { return font_; }
  void setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
  }
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
  }

  ControlSize controlSize() const { return size_; }
  // Also sets the font to the size's system font (keeping bold).
  void setControlSize(ControlSize size);
  // A length of the regular control at this control's size.
  double scaledMetric(double regular) const { return size_ == ControlSize::Small ? std::round(regular * 0.8) : regular; }

  bool isHighlighted() const { return highlighted_; }
  virtual void highlight(bool on);
  virtual void performClick();

  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  Object* target_ = nullptr;
  Selector action_;
  bool enabled_ = true;
  bool continuous_ = false;
  bool highlighted_ = false;
  ControlSize size_ = ControlSize::Regular;
  double value_ = 0;
  Font font_ = Font::systemFont(Font::systemFontSize());
  TextAlignment alignment_ = TextAlignment::Left;
};

// Shortest round-trip text of a number, independent of the locale.
std::string FormatNumber(double v);
// The longest numeric prefix ("12.5abc" is 12.5); 0 without one, and for
// NaN and infinities.
double ParseLeadingDouble(const std::string& text);
// The leading integer ("12.7" is 12), clamped to the int range; 0 without one.
int ParseLeadingInt(const std::string& text);
// Truncates toward zero into the int range; NaN gives 0.
int SafeInt(double v);

}  // namespace ui

#endif
