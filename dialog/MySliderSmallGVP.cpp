#include "dialog/MySliderSmallGVP.h"

#include "dialog/MySliderGVP.h"

using namespace ui;

MySliderSmallGVP::~MySliderSmallGVP() {
  if (myTimer) myTimer->invalidate();
}

void MySliderSmallGVP::mouseDown(const Event& e) {
  if (!isEnabled()) return;
  const int clicks = e.clickCount;
  const ObjectGuard alive = guard();
  isScrolled_ = 1;
  Slider::mouseDown(e);
  if (!alive) return;  // an interactive action closed the window
  isScrolled_ = 0;
  if (clicks < 2) {
    timesIsBroken = 0;
    // A timer of an earlier release keeps running (it still counts); each one
    // asks whether this slider is still there before it acts.
    myTimer = Timer::scheduledTimer(kDoubleClickWindow, false, [this, alive](Timer&) {
      if (alive) CheckDoubleClick();
    });
    return;
  }
  timesIsBroken = 1;
  if (auto* owner = dynamic_cast<MySliderGVP*>(superview())) owner->Reset(this);  // last: it sends the action
}

void MySliderSmallGVP::CheckDoubleClick() {
  myTimer.reset();
  if (timesIsBroken == 0) sendAction();
}

void MySliderSmallGVP::rightMouseDown(const Event& e) {
  if (auto* r = dynamic_cast<Responder*>(target())) r->rightMouseDown(e);
}
