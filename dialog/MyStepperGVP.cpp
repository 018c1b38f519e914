/*
 * Marks the base class's tracking with isScrolled_ and touches nothing more if an action destroyed
 * the stepper meanwhile.
 */
#include "dialog/MyStepperGVP.h"

using namespace ui;

void MyStepperGVP::mouseDown(const Event& e) {
  if (!isEnabled()) return;
  const ObjectGuard alive = guard();
  isScrolled_ = 1;
  Stepper::mouseDown(e);
  if (!alive) return;
  isScrolled_ = 0;
  sendAction();
}

void MyStepperGVP::rightMouseDown(const Event& e) {
  if (auto* r = dynamic_cast<Responder*>(target())) r->rightMouseDown(e);
}
