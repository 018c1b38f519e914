/*
 * Runs an image button whose iType picks the behaviour: 0 highlights while pressed, 1 toggles on
 * and off, 2 has its own pressed picture, and 3 plays frames on a timer while hovered. The mouse
 * handlers and the timer set iState (1 normal, 0 hovered, 2 pressed), CurrentImage turns it into
 * one picture, and drawRect centres that. An inner button that is never added to a view supplies
 * the bezel and holds the on/off state. A click ends in mouseUp, which keeps the button disabled
 * while the action runs.
 */
#include "dialog/MyImgButtonGVP.h"

#include <algorithm>

#include "dialog/BundleImages.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {
constexpr int kMaxFrames = 10000;
}

MyImgButtonGVP::MyImgButtonGVP(Rect frame) : View(frame), ActionSender(this) {
  iButton = std::make_unique<Button>(frame);
  iButton->setTitle("");
  iButton->setButtonType(ButtonType::MomentaryLight);
  iButton->setBezelStyle(kRegularSquareBezelStyle);
  trackingArea = addTrackingArea(bounds(), kTrackingMouseEnteredAndExited | kTrackingMouseMoved |
                                               kTrackingActiveAlways | kTrackingInVisibleRect,
                                 this);
}

// The repeating timer's callback holds a plain pointer to this button, so it must be stopped
// before the button goes.
MyImgButtonGVP::~MyImgButtonGVP() { stopTimer(); }

// Drops any frames already loaded, so SetImagesArray and SetImagesArrayFade have to be called
// after this.
void MyImgButtonGVP::awakeFromNib() {
  iState = 1;
  iColorChanged = 0;
  releaseFrames();
  releaseFramesFade();
  isFaded = 0;
  curFrame = curFrameFade = 0;
  iOnlyImg = 0;
  iJustCheck = 0;
  if (window()) window()->setAcceptsMouseMovedEvents(true);
}

// A null name or an image that cannot be loaded leaves the slot's earlier picture in place. A
// caller can thus replace part of a set, for example by passing null for the disabled picture.
void MyImgButtonGVP::LoadSet(const PluginBundle* bundle, const char* const names[4], ImagePtr* slots[4]) {
  for (int i = 0; i < 4; ++i) {
    if (!names[i]) continue;
    if (ImagePtr img = BundleImage(bundle, names[i])) *slots[i] = std::move(img);
  }
  setNeedsDisplay();
}

void MyImgButtonGVP::SetImages(const PluginBundle* bundle, const char* pas, const char* act, const char* down,
                               const char* dis) {
  const char* names[4] = {pas, act, down, dis};
  ImagePtr* slots[4] = {&iImgPas, &iImgAct, &iImgDown, &iImgDissable};
  LoadSet(bundle, names, slots);
}

void MyImgButtonGVP::SetImages2(const PluginBundle* bundle, const char* pas, const char* act, const char* down,
                                const char* dis) {
  const char* names[4] = {pas, act, down, dis};
  ImagePtr* slots[4] = {&iImgPas2, &iImgAct2, &iImgDown2, &iImgDissable2};
  LoadSet(bundle, names, slots);
}

// The callers store n as the frame count, and CurrentImage indexes the vector by it, so the two
// must agree. A single null name or missing image therefore rejects the whole set, and the count
// stays at the 0 that the release call gave it.
bool MyImgButtonGVP::LoadFrames(const PluginBundle* bundle, int n, const char* const* names,
                                std::vector<ImagePtr>* out) {
  out->clear();
  if (n <= 0 || n > kMaxFrames || !bundle || !names) return false;
  for (int i = 0; i < n; ++i)
    if (names[i])
      if (ImagePtr img = BundleImage(bundle, names[i])) out->push_back(std::move(img));
  if (static_cast<int>(out->size()) == n) return true;
  out->clear();  // all frames or none
  return false;
}

void MyImgButtonGVP::SetImagesArray(const PluginBundle* bundle, int n, const char* const* names) {
  releaseFrames();
  if (LoadFrames(bundle, n, names, &iFrames)) iNFrames = n;
}

void MyImgButtonGVP::SetImagesArrayFade(const PluginBundle* bundle, int n, const char* const* names) {
  releaseFramesFade();
  if (LoadFrames(bundle, n, names, &iFramesFade)) iNFramesFade = n;
}

void MyImgButtonGVP::releaseFrames() {
  iFrames.clear();
  iNFrames = 0;
}

void MyImgButtonGVP::releaseFramesFade() {
  iFramesFade.clear();
  iNFramesFade = 0;
}

void MyImgButtonGVP::setState(long state) {
  iButton->setState(state != 0 ? kOnState : kOffState);
  iButton->highlight(state != 0);
  setNeedsDisplay();
}

// Type 3 keeps its iState here, because timerEvent reads it to decide whether the animation goes
// on.
void MyImgButtonGVP::setEnabled(signed char enabled) {
  isEnable = enabled;
  if (iType >= 0 && iType <= 2) iState = 1;
  display();
}

void MyImgButtonGVP::stopTimer() {
  if (iTimer) iTimer->invalidate();
  iTimer.reset();
}

void MyImgButtonGVP::mouseEntered(const Event&) {
  if (!isEnable) return;
  if (iType == 3) {
    curFrame = curFrameFade = 0;
    isFaded = 0;
    // If iState is still 0, the timer from the previous visit is running on through its fade, so
    // rewinding the frames is enough. Otherwise a new timer is started.
    if (iState != 0) {
      stopTimer();
      iTimer = Timer::scheduledTimer(kFrameInterval, true, [this](Timer&) { timerEvent(); });
    }
  }
  iState = 0;
  display();
}

void MyImgButtonGVP::mouseExited(const Event&) {
  if (!isEnable) return;
  if (iType == 3) {
    // The fade index starts at -1 because timerEvent increments it before drawing, so the first
    // fade tick shows frame 0.
    curFrameFade = -1;  // the loop finishes, then the fade plays
    isFaded = 1;
  } else {
    iState = 1;
  }
  iCurPal = -1;
  display();
}

void MyImgButtonGVP::mouseDown(const Event&) {
  if (!isEnable) return;
  iDontSendAction = 0;
  if (iType == 2) iState = 2;
  else if (iType == 0 || iType == 3) iButton->highlight(true);
  setNeedsDisplay();
}

void MyImgButtonGVP::mouseUp(const Event&) {
  if (!isEnable) return;
  if (iType == 1) {
    // The toggle flips before the action is sent, so the action finds the new state.
    bool on = iButton->state() == 0;
    iButton->setState(on ? kOnState : kOffState);
    iButton->highlight(on);
  } else if (iType == 3) {
    iState = 1;
  } else if (iType == 2) {
    iState = 0;
  } else if (iType == 0) {
    iButton->highlight(false);
  }
  display();
  // Disabled while the action runs, so clicks meanwhile (say in a window the
  // action opens) are ignored. The action may close the window and free this
  // button: then nothing of it is touched again.
  setEnabled(0);
  const ObjectGuard self = guard();
  if (!iDontSendAction) sendAction();
  if (!self) return;
  setEnabled(1);
  // Re-enabling sets the normal look; the mouse may well still be over it.
  if (iType >= 0 && iType <= 2 && trackingArea && trackingArea->isMouseInside()) {
    iState = 0;
    display();
  }
}

// One tick of the type 3 animation. With 3 loop frames and 2 fade frames, leaving at loop frame 0
// shows loop frames 1 and 2, then fade frames 0 and 1; the fifth tick sets iState to 1 and stops
// the timer. A click also sets iState to 1, and the next tick then stops the timer.
void MyImgButtonGVP::timerEvent() {
  bool ended = false;
  if (iState == 0 && isFaded == 0) {
    curFrame = iNFrames > 0 ? (curFrame + 1) % iNFrames : 0;
    display();
  } else if (isFaded != 0 && iState == 0) {
    if (curFrame < iNFrames - 1) {
      ++curFrame;
      display();
    } else {
      isFaded = 2;
      ++curFrameFade;
      if (curFrameFade < iNFramesFade) {
        display();
      } else {
        iState = 1;
        curFrameFade = 0;
        ended = true;
      }
    }
  }
  if (iState != 0 || ended) {
    stopTimer();
    display();
  }
}

// Returns a borrowed pointer, or null when there is nothing to draw. The order of the tests
// matters: a type 1 button with iJustCheck is answered before the enabled test, so it never shows
// a disabled picture.
const Image* MyImgButtonGVP::CurrentImage() const {
  const bool on = iButton->state() != 0;
  if (iType == 1 && iJustCheck) {
    if (iState == 1) return (on ? iImgDown : iImgPas).get();
    if (iState == 0) return (on ? iImgDown : iImgAct).get();
    if (iState == 2) return iImgDown.get();
    return nullptr;
  }
  if (!isEnable) return (iType == 1 && iImgDissable2 && on ? iImgDissable2 : iImgDissable).get();
  if (iType == 3) {
    if (iState == 0) {
      if (isFaded == 2 && iNFramesFade > 0) return iFramesFade[static_cast<size_t>(std::max(0, curFrameFade) % iNFramesFade)].get();
      if (iNFrames > 0) return iFrames[static_cast<size_t>(std::max(0, curFrame) % iNFrames)].get();
      return iImgPas.get();
    }
    return (iState == 2 ? iImgDown : iImgPas).get();
  }
  if (iType < 0 || iType > 2) return nullptr;
  // The second set is optional. It stands for a type 1 button that is on, or a type 2 button with
  // iJustCheck; when its picture was not loaded, the first set is used.
  auto pick = [&](const ImagePtr& first, const ImagePtr& second) {
    if (iType == 1 && second) return (on ? second : first).get();
    if (iType == 2 && iJustCheck && second) return second.get();
    return first.get();
  };
  if (iState == 1) return pick(iImgPas, iImgPas2);
  if (iState == 0) return pick(iImgAct, iImgAct2);
  if (iState == 2 && iType == 2) return (iImgDown2 && iJustCheck ? iImgDown2 : iImgDown).get();
  return nullptr;
}

void MyImgButtonGVP::drawRect(GraphicsContext& ctx, const Rect&) {
  ctx.saveGraphicsState();
  if ((iType == 0 || iType == 1) && !iJustCheck && !iOnlyImg) iButton->drawBezelWithFrame(ctx, bounds());
  if (const Image* img = CurrentImage()) {
    Rect b = bounds();
    Size s = img->size();
    double x = SafeInt((b.width() - s.width) * 0.5);
    // In a button 40 points high, a picture of 24 starts at y = 8 for type 2 or with iJustCheck,
    // and at 9 otherwise.
    double y = SafeInt((b.height() - s.height) * 0.5) + (iType == 2 || iJustCheck ? 0 : 1);
    ctx.setShouldAntialias(false);
    img->drawAtPoint({x, y}, Rect{}, CompositingOperation::SourceOver, 1);
  }
  ctx.restoreGraphicsState();
}

// The parent takes ownership through add; the returned pointer is borrowed and must not be deleted
// by the caller.
MyImgButtonGVP* CreateImgControl(int x, int y, int width, int height, View* parent, int type, unsigned char enabled) {
  if (!parent) return nullptr;  // nothing would own it
  auto button = std::make_unique<MyImgButtonGVP>(MakeRect(x, y, width, height));
  button->setEnabled(static_cast<signed char>(enabled));
  button->setType(type);
  return parent->add(std::move(button));
}
