/*
 * Decides what a modal dialog's events do to it and makes sure its window is gone when the loop
 * returns. The dialog's callbacks write the results; the code here ends the loop and either
 * disposes of the window or leaves that to the standard close handler.
 */
#include "platform/ui/carbon/ModalDialog.h"

const EventTypeSpec kModalDialogEvents[3] = {
    {kEventClassWindow, kEventWindowClose}, {kEventClassControl, kEventControlHit}, {kEventClassMouse, kEventMouseMoved}};

OSStatus HandleModalDialogEvent(EventRef event, WindowRef window, const ModalDialogActions& actions) {
  const EventKind kind = GetEventKind(event);
  switch (GetEventClass(event)) {
    case kEventClassMouse:
      if (kind == kEventMouseMoved && actions.arrowCursor) SetThemeCursor(kThemeArrowCursor);
      return eventNotHandledErr;
    case kEventClassWindow:
      if (kind != kEventWindowClose) return eventNotHandledErr;
      if (actions.closeBox) actions.closeBox();
      QuitAppModalLoopForWindow(window);
      // Only the loop is ended above; passing the event on is what makes CarbonWindow::sendEvent
      // dispose of the window.
      return eventNotHandledErr;  // the standard handler closes the window
    case kEventClassControl: {
      if (kind != kEventControlHit || !actions.hit) return eventNotHandledErr;
      switch (actions.hit(EventControlID(event))) {
        case DialogHit::NotMine:
          return eventNotHandledErr;
        case DialogHit::Stays:
          return noErr;
        case DialogHit::Ends:
          EndModalDialog(window);
          return noErr;
      }
      return eventNotHandledErr;
    }
    default:
      return eventNotHandledErr;
  }
}

void EndModalDialog(WindowRef window) {
  QuitAppModalLoopForWindow(window);
  DisposeWindow(window);
}

void RunModalDialog(WindowRef window) {
  RunAppModalLoopForWindow(window);
  // After EndModalDialog the pointer is already invalid, so it is checked before use.
  if (IsValidWindowPtr(window)) DisposeWindow(window);  // the loop ended another way
}

int EventControlID(EventRef event) {
  ControlID id{0, 0};
  if (!event || GetControlID(event->control, &id) != noErr) return 0;
  return id.id;
}
