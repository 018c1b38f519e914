// The stepper of the composite slider: its release tells the composite once
// more, which then waits for the end of a burst of clicks.
#ifndef TESSERLACE_DIALOG_MYSTEPPERGVP_H
#define TESSERLACE_DIALOG_MYSTEPPERGVP_H

#include "platform/ui/Stepper.h"

class MyStepperGVP : public ui::Stepper {
 public:
  explicit MyStepperGVP(ui::Rect frame) : ui::Stepper(frame) {}

  unsigned char isScrolled() const { return isScrolled_; }
  void setIsScrolled(unsigned char v) { isScrolled_ = v; }

  bool acceptsFirstResponder() override { return false; }
  // A disabled stepper neither steps nor tells anyone.
  void mouseDown(const ui::Event& e) override;
  void rightMouseDown(const ui::Event& e) override;

 private:
  unsigned char isScrolled_ = 0;
};

#endif
