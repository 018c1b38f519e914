// The light picker's number field and stepper, one of each for either value.
#ifndef TESSERLACE_DIALOG_MYBLICKEDITGVP_H
#define TESSERLACE_DIALOG_MYBLICKEDITGVP_H

#include <string>

#include "dialog/ApplyingField.h"
#include "dialog/ReleaseStepper.h"

class MyBlickGVP;

class MyBlickTextFieldGVP : public ApplyingField {
 public:
  explicit MyBlickTextFieldGVP(ui::Rect frame);

  // The picker is not owned; without one the field applies nothing.
  void setOwner(MyBlickGVP* owner) { iOwner = owner; }
  MyBlickGVP* owner() const { return iOwner; }
  // Cross-hair mode: the field's coordinate of the point; light mode: its
  // angle. An unchanged angle sends nothing.
  void Apply() override;
  void AllowToolTip(unsigned char allow);

 protected:
  void Restore() override;
  bool OwnerTakesInput() const override;

 private:
  bool isFirst() const;
  MyBlickGVP* iOwner = nullptr;
  std::string iToolTip;
};

class MyBlickStepperGVP : public ReleaseStepper {
 public:
  explicit MyBlickStepperGVP(ui::Rect frame) : ReleaseStepper(frame) {}
};

#endif
