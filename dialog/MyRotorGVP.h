// The multi-turn angle dial: a circle with a marker the user drags round
// (crossing 12 o'clock adds or takes away a turn), a number field and a
// wrapping stepper for the angle within the turn. Its action goes out for a
// finished change only: 0.4 s after a release, at once for a double click,
// 0.5 s after the last stepper click, for an applied field.
#ifndef TESSERLACE_DIALOG_MYROTORGVP_H
#define TESSERLACE_DIALOG_MYROTORGVP_H

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/ActionSender.h"
#include "dialog/MyRotorEditGVP.h"
#include "platform/ui/Box.h"
#include "platform/ui/Timer.h"

class MyRotorGVP : public ui::View, public ActionSender {
 public:
  static constexpr double kClickWindow = 0.4;
  static constexpr double kStepperSettle = 0.5;
  // Values are kept within this many turns either way, where the float
  // value still shows two exact decimals.
  static constexpr int32_t kMaxTurns = 100;

  explicit MyRotorGVP(ui::Rect frame);
  ~MyRotorGVP() override;
  void awakeFromNib() override;

  float iValue() const { return iValue_; }
  // Shows the value in the dial, the field and the stepper; sends nothing.
  void SetValue(float v);
  float ApplyValue(float v);
  float AlphaW() const { return AlphaW_; }
  int32_t turns() const { return Digree; }
  static std::string StringValue(float v);
  void MoveBlick(float x, float y);
  void StepperChanged(ui::Object* sender);
  void CheckStepperTimer();
  void TextFieldChanged(ui::Object* sender);
  void CheckDoubleClick();
  void setIDefValue(float v) { iDefValue_ = v; }
  float iDefValue() const { return iDefValue_; }
  void SetEnable(unsigned char enabled);
  bool isEnabled() const { return iEnabled != 0; }
  bool isInputEnabled() const override { return iEnabled != 0; }
  void SetBackgroundColor(int r, int g, int b);
  void SetDrawBorder(unsigned char on) { iDrawBorder = on; }
  MyRotorTextFieldGVP* iText() const { return iText_; }
  MyRotorStepperGVP* iStepper() const { return iStepper_; }
  unsigned char isScrolled() const { return isScrolled_; }

  using ActionSender::sendAction;

  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  void mouseDown(const ui::Event& e) override;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  // Where the marker stands (view points), for drawing and tests.
  ui::Point MarkerCentre() const;
  bool stepperTimerPending() const { return isRecentlyClicked != 0; }
  bool clickTimerPending() const { return myTimer && myTimer->isValid(); }

 private:
  ui::Control* Alpha = nullptr;  // optional mirror of the value
  float iValue_ = 0;
  float iAlpha = 0;
  float AlphaW_ = 0;
  int32_t Digree = 0;
  std::shared_ptr<ui::Timer> stepperTimer;
  unsigned char isRecentlyClicked = 0;
  int iWidth, iHeight;
  unsigned char iEnabled = 1;
  unsigned char isScrolled_ = 0;
  unsigned char iDrawBorder = 0;
  int BackBrushColorRed = 225, BackBrushColorGreen = 225, BackBrushColorBlue = 225;
  MyRotorTextFieldGVP* iText_ = nullptr;
  MyRotorStepperGVP* iStepper_ = nullptr;
  std::unique_ptr<ui::Box> iMainBorder;
  float iDefValue_ = 0;
  std::shared_ptr<ui::Timer> myTimer;
  int timesIsBroken = 0;
};

#endif
