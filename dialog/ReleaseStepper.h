// A stepper whose owner learns when the press is over: while the mouse holds
// it, each step sends the action with isScrolled() set; after the release the
// action goes once more with it clear, so the owner reports one change.
#ifndef TESSERLACE_DIALOG_RELEASESTEPPER_H
#define TESSERLACE_DIALOG_RELEASESTEPPER_H

#include "platform/ui/Stepper.h"

class ReleaseStepper : public ui::Stepper {
 public:
  explicit ReleaseStepper(ui::Rect frame) : ui::Stepper(frame) {}

  bool acceptsFirstResponder() override { return false; }
  unsigned char isScrolled() const { return isScrolled_; }
  void setIsScrolled(unsigned char v) { isScrolled_ = v; }
  void mouseDown(const ui::Event& e) override;

 private:
  unsigned char isScrolled_ = 0;
};

#endif
