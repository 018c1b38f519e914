// The angle dial's number field and wrapping stepper, made by the dial.
#ifndef TESSERLACE_DIALOG_MYROTOREDITGVP_H
#define TESSERLACE_DIALOG_MYROTOREDITGVP_H

#include "dialog/ApplyingField.h"
#include "dialog/ReleaseStepper.h"

class MyRotorGVP;

class MyRotorTextFieldGVP : public ApplyingField {
 public:
  explicit MyRotorTextFieldGVP(ui::Rect frame) : ApplyingField(frame) {}

  void setOwner(MyRotorGVP* owner) { iOwner = owner; }
  MyRotorGVP* owner() const { return iOwner; }
  // A changed value goes to the dial, which sends its action.
  void Apply() override;

 protected:
  void Restore() override;
  bool OwnerTakesInput() const override;

 private:
  MyRotorGVP* iOwner = nullptr;
};

class MyRotorStepperGVP : public ReleaseStepper {
 public:
  explicit MyRotorStepperGVP(ui::Rect frame) : ReleaseStepper(frame) {}
};

#endif
