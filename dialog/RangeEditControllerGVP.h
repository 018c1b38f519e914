// The range editor's window controller: a new value and current range for a
// slider, each field checked and corrected (with a beep) as it is applied.
#ifndef TESSERLACE_DIALOG_RANGEEDITCONTROLLERGVP_H
#define TESSERLACE_DIALOG_RANGEEDITCONTROLLERGVP_H

#include <cstdint>

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyTextFieldRangeGVP.h"
#include "platform/ui/Window.h"

class RangeEditControllerGVP : public ui::Object, public ui::WindowDelegate {
 public:
  // Records itself in rangeEditController.
  RangeEditControllerGVP();
  ~RangeEditControllerGVP() override;
  void awakeFromNib() override;

  // Shows the window modally; 1 after OK, 0 after Cancel or a closed window.
  int32_t showWindow();
  void SetControllers();
  void OKPress(ui::Object* sender);
  void CancelPress(ui::Object* sender);
  void windowWillClose(ui::Window*) override { CancelPress(nullptr); }
  void iValueEChanged(ui::Object* sender);
  void iCurMinEChanged(ui::Object* sender);
  void iCurMaxEChanged(ui::Object* sender);

  float CurValue() const { return CurValue_; }
  void setCurValue(float v) { CurValue_ = v; }
  float CurMin() const { return CurMin_; }
  void setCurMin(float v) { CurMin_ = v; }
  float CurMax() const { return CurMax_; }
  void setCurMax(float v) { CurMax_ = v; }
  float AllowedMin() const { return AllowedMin_; }
  void setAllowedMin(float v) { AllowedMin_ = v; }
  float AllowedMax() const { return AllowedMax_; }
  void setAllowedMax(float v) { AllowedMax_ = v; }
  unsigned char isInteger() const { return isInteger_; }
  void setIsInteger(unsigned char on) { isInteger_ = on; }

  ui::Window* window() const { return rangeWindow; }
  MyTextFieldRangeGVP* valueField() const { return iValueE; }
  MyTextFieldRangeGVP* minField() const { return iCurMinE; }
  MyTextFieldRangeGVP* maxField() const { return iCurMaxE; }

 private:
  // The field shows the corrected number and the user hears a beep.
  static void Correct(MyTextFieldRangeGVP* field, float v);
  bool isShowing() const;

  ui::Window* rangeWindow = nullptr;
  MyCheckBoxGVP* iOKBtn = nullptr;
  MyCheckBoxGVP* iCancelBtn = nullptr;
  ui::TextField* iValueL = nullptr;
  ui::TextField* iCurRangeL = nullptr;
  ui::TextField* iValTypeL = nullptr;
  ui::TextField* iAllowedRangeL = nullptr;
  MyTextFieldRangeGVP* iValueE = nullptr;
  MyTextFieldRangeGVP* iCurMinE = nullptr;
  MyTextFieldRangeGVP* iCurMaxE = nullptr;
  float CurMax_ = 0, CurMin_ = 0, CurValue_ = 0, AllowedMin_ = 0, AllowedMax_ = 0;
  unsigned char isInteger_ = 0;
  bool showing_ = false;
};

// The controller a layout made last (null when none is alive).
extern RangeEditControllerGVP* rangeEditController;

#endif
