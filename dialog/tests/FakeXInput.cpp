/*
 * Sends pointer motion and button 1 presses to the X server as faked events. If no display opened,
 * move(), button() and flush() silently do nothing, so a caller has to ask usable() before relying
 * on a gesture.
 */
#include "dialog/tests/FakeXInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {
Display* D(void* p) { return static_cast<Display*>(p); }
}  // namespace

FakeXInput::FakeXInput() : dpy_(XOpenDisplay(nullptr)) {}

FakeXInput::~FakeXInput() {
  if (dpy_) XCloseDisplay(D(dpy_));
}

bool FakeXInput::usable() const {
  int ev = 0, err = 0, major = 0, minor = 0;
  return dpy_ && XTestQueryExtension(D(dpy_), &ev, &err, &major, &minor);
}

void FakeXInput::move(int x, int y) {
  if (dpy_) XTestFakeMotionEvent(D(dpy_), -1, x, y, CurrentTime);
}

void FakeXInput::button(bool down) {
  if (dpy_) XTestFakeButtonEvent(D(dpy_), 1, down ? True : False, CurrentTime);
}

void FakeXInput::flush() {
  if (dpy_) XSync(D(dpy_), False);
}
