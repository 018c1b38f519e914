#include "dialog/ReleaseStepper.h"

void ReleaseStepper::mouseDown(const ui::Event& e) {
  if (!isEnabled()) return;
  auto alive = life_.watch();
  isScrolled_ = 1;
  ui::Stepper::mouseDown(e);
  if (alive.expired()) return;  // a step's action took the stepper away
  isScrolled_ = 0;
  sendAction();  // last: the owner's action may free us
}
