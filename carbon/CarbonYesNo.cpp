// The Carbon yes/no question.
#include "carbon/CarbonDialogs.h"
#include "carbon/CarbonFrame.h"

namespace carbon {

namespace {

// Carries the answer from the event handler to YesNoAlert, which reads it once the modal loop has
// ended.
unsigned char _YesNo = 0;
WindowRef YesNoDlg = nullptr;

EventHandlerUPP doGetYesNoDialogHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(YesNoDialogEventHandler);
  return upp;
}

}  // namespace

unsigned char YesNoAlert(const char* text) {
  // Passes without a lookup when widgetBundle is set, as it is inside another dialog that has
  // swapped in the nested bundle.
  if (!HavePluginBundle(true)) return 0;
  FindNestedBundle();
  // Inside a dialog that holds the swap the nested bundle is in place already.
  BundleSwap swap(_YesNoFromAbout != 1);
  YesNoDlg = CreateDialogWindow("YesNoDlg");
  if (!YesNoDlg) return 0;
  WindowRef window = YesNoDlg;
  InstallWindowEventHandler(window, doGetYesNoDialogHandlerUPP(), 3, kModalDialogEvents, window, nullptr);
  SetControlText(ControlByID(window, 3), text ? text : "");
  ShowWindow(window);
  InitCursor();
  // An earlier Yes would still be stored here; clearing it makes an ending without a button count
  // as No.
  _YesNo = 0;
  RunModalDialog(window);
  YesNoDlg = nullptr;
  return _YesNo;
}

OSStatus YesNoDialogEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  ModalDialogActions actions;
  actions.closeBox = [] { _YesNo = 0; };
  actions.hit = [](int id) {
    // Only the two buttons end the dialog. A hit on another control, such as the text with ID 3,
    // is passed back as not handled.
    if (id != 1 && id != 2) return DialogHit::NotMine;
    _YesNo = id == 1 ? 1 : 0;
    return DialogHit::Ends;
  };
  return HandleModalDialogEvent(event, static_cast<WindowRef>(userData), actions);
}

}  // namespace carbon
