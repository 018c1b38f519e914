#include "dialog/ReleaseStepper.h"

void ReleaseStepper::mouseDown(const ui::Event& e) {
  if (!isEnabled()) return;
  const ui::ObjectGuard alive = guard();
  isScrolled_ = 1;
  ui::Stepper::mouseDown(e);
  if (!alive) return;  // a step's action took the stepper away
  isScrolled_ = 0;
  sendAction();  // last: the owner's action may free us
}
