// The dialog's numeric control: a small slider, a number field and a stepper
// kept in step, with a current range, an optional wider allowed range the
// user may extend it into (right click), a double-click default, and one
// action towards the owner for each finished gesture.
#ifndef TESSERLACE_DIALOG_MYSLIDERGVP_H
#define TESSERLACE_DIALOG_MYSLIDERGVP_H

#include <memory>
#include <string>

#include "dialog/ActionSender.h"
#include "dialog/MySliderSmallGVP.h"
#include "dialog/MyStepperGVP.h"
#include "dialog/MyTextFieldGVP.h"
#include "platform/ui/Box.h"
#include "platform/ui/Timer.h"

class MySliderGVP : public ui::View, public ActionSender {
 public:
  static constexpr double kStepperDebounce = 0.5;
  // Integer sliders stop on every integer up to this many steps; wider
  // ranges slide freely (no tick marks: they could not all be integers).
  static constexpr int kMaxIntegerSteps = 50;

  explicit MySliderGVP(ui::Rect frame);
  ~MySliderGVP() override;
  void awakeFromNib() override { isInteractive = 0; }

  void SetRange(float min, float max);
  void SetAllowedRange(float min, float max);
  // Widens the current range in range mode, up to the allowed one; no action.
  void SetValue(float x);
  float Value() const { return Value_; }
  void Value(float v) { Value_ = v; }  // the field alone; the parts stay
  void setIsInteger(unsigned char on);
  unsigned char isInteger() const { return isInteger_; }
  void setIDefValue(float v) { iDefValue_ = v; }
  float iDefValue() const { return iDefValue_; }
  float Min() const { return Min_; }
  float Max() const { return Max_; }
  void setMin(float v) { Min_ = v; }
  void setMax(float v) { Max_ = v; }
  void SetInteractive(unsigned char on) { isInteractive = on; }
  void SetEnable(unsigned char on);
  void setEnabled(unsigned char on) { SetEnable(on); }
  bool isEnabled() const { return isEnabled_ != 0; }
  // Disabled, the composite itself takes no input either (a right click on
  // its border, say).
  bool isInputEnabled() const override { return isEnabled(); }
  void linkCaption(ui::TextField* caption);
  void SetLineType();

  bool useRange() const { return iUseRange != 0; }
  float allowedMin() const { return iAllowedMin; }
  float allowedMax() const { return iAllowedMax; }
  int type() const { return iType; }

  MySliderSmallGVP* iSlider() const { return iSlider_; }
  MyTextFieldGVP* iText() const { return iText_; }
  MyStepperGVP* iStepper() const { return iStepper_; }
  unsigned char isScrolled() const { return iSlider_ ? iSlider_->isScrolled() : 0; }
  bool stepperTimerPending() const { return isRecentlyClicked != 0; }

  using ActionSender::sendAction;

  // Stores the value clamped into the current range, or into the allowed
  // range in range mode.
  float ApplyValue(float x);
  std::string StringValue(float x) const;
  // Moves the slider and the stepper to `v` (the field is left as it is).
  void ShowInParts(float v);

  void Reset(ui::Object* sender);
  // An edit of the number field may always end: the field applies it.
  bool textShouldEndEditing(ui::Object*) const { return true; }
  void SliderChanged(ui::Object* sender);
  void StepperChanged(ui::Object* sender);
  void TextFieldChanged(ui::Object* sender);
  void CheckStepperTimer();

  // In range mode: the range editor; its OK sets range and value and sends.
  void rightMouseDown(const ui::Event& e) override;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

 private:
  void UpdateTickMarks();

  unsigned char isRecentlyClicked = 0;
  std::shared_ptr<ui::Timer> stepperTimer;
  signed char iUseRange = 0;
  float iAllowedMin = 0, iAllowedMax = 0;
  signed char iType = 0;
  MySliderSmallGVP* iSlider_ = nullptr;
  MyTextFieldGVP* iText_ = nullptr;
  ui::TextField* iCaption = nullptr;
  MyStepperGVP* iStepper_ = nullptr;
  std::unique_ptr<ui::Box> iMainBorder;  // drawn, never a subview
  unsigned char isInteractive = 0;
  unsigned char isInteger_ = 0;
  float Max_ = 100, Min_ = 0;
  float Value_ = 0;
  float iDefValue_ = 0;
  unsigned char isEnabled_ = 1;
};

#endif
