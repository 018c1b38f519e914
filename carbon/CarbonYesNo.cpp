// The Carbon yes/no question.
#include "carbon/CarbonDialogs.h"
#include "carbon/CarbonFrame.h"

namespace carbon {

namespace {

unsigned char _YesNo = 0;
WindowRef YesNoDlg = nullptr;

EventHandlerUPP doGetYesNoDialogHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(YesNoDialogEventHandler);
  return upp;
}

const EventTypeSpec kYesNoEvents[] = {{kEventClassWindow, kEventWindowClose},
                                      {kEventClassControl, kEventControlHit},
                                      {kEventClassMouse, kEventMouseMoved}};

}  // namespace

unsigned char YesNoAlert(const char* text) {
  if (!HavePluginBundle(true)) return 0;
  FindNestedBundle();
  // Inside a dialog that holds the swap the nested bundle is in place already.
  BundleSwap swap(_YesNoFromAbout != 1);
  YesNoDlg = CreateDialogWindow("YesNoDlg");
  if (!YesNoDlg) return 0;
  WindowRef window = YesNoDlg;
  InstallWindowEventHandler(window, doGetYesNoDialogHandlerUPP(), 3, kYesNoEvents, window, nullptr);
  SetControlText(ControlByID(window, 3), text ? text : "");
  ShowWindow(window);
  InitCursor();
  _YesNo = 0;
  RunAppModalLoopForWindow(window);
  YesNoDlg = nullptr;
  return _YesNo;
}

OSStatus YesNoDialogEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto window = static_cast<WindowRef>(userData);
  switch (GetEventClass(event)) {
    case kEventClassMouse:
      SetThemeCursor(kThemeArrowCursor);
      return eventNotHandledErr;
    case kEventClassWindow:
      _YesNo = 0;
      QuitAppModalLoopForWindow(window);
      return eventNotHandledErr;
    case kEventClassControl: {
      const int id = EventControlID(event);
      if (id != 1 && id != 2) return eventNotHandledErr;
      _YesNo = id == 1 ? 1 : 0;
      CloseDialogWindow(window);
      return noErr;
    }
    default:
      return eventNotHandledErr;
  }
}

}  // namespace carbon
