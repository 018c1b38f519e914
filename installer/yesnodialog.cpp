/*
 * Tells the user something or asks a two-way question, and gives the answer back as 1 or 0. Notes
 * go through ShowNote and questions through AskInWindow, and both turn to the test answerer first
 * when one is set. A question's answer travels through the global _YesNo: the event handler writes
 * it while RunModalDialog runs, and AskInWindow returns it afterwards. _YesNo and YesNoDlg are
 * shared by both kinds of question, so the code handles one question at a time.
 */
#include "installer/yesnodialog.h"

#include <cmath>
#include <cstring>

#include "installer/Globals.h"
#include "installer/PictControl.h"
#include "platform/ui/Alert.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/carbon/ModalDialog.h"

WindowRef YesNoDlg = nullptr;
unsigned char _YesNo = 0;

namespace {

AlertAnswerer& Answerer() {
  static AlertAnswerer a;
  return a;
}

enum : int32_t { kFirstButton = 1, kSecondButton = 2, kTextCtl = 3, kIconCtl = 4 };

OSStatus YesNoDialogEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  ModalDialogActions actions;
  // Closing the window counts as the second button.
  actions.closeBox = [] { _YesNo = 0; };
  actions.hit = [](int id) {
    if (id != kFirstButton && id != kSecondButton) return DialogHit::NotMine;
    _YesNo = id == kFirstButton ? 1 : 0;
    return DialogHit::Ends;
  };
  return HandleModalDialogEvent(event, static_cast<WindowRef>(userData), actions);
}

EventHandlerUPP doGetYesNoDialogHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(YesNoDialogEventHandler);
  return upp;
}

int AskInWindow(const char* windowName, const char* text) {
  if (Answerer()) return Answerer()(windowName, text ? text : "") ? 1 : 0;
  // Without the bundle or the nib no window can be built, so the user gets a note and the question
  // counts as answered with 0.
  if (!widgetBundle || !sNibRef) {
    DebugAlert("Error get Bundle with Identifier");
    return 0;
  }
  if (CreateWindowFromNib(sNibRef, windowName, &YesNoDlg) != noErr) return 0;
  WindowRef window = YesNoDlg;
  InstallWindowEventHandler(window, doGetYesNoDialogHandlerUPP(), 3, kModalDialogEvents, window, nullptr);
  // The icon is bound anew to each question's window.
  YNIconLeft->Init(kIconCtl, window, false, nullptr);
  YNIconLeft->LoadPicts("NimbrelMacIcon64", nullptr, nullptr);
  ControlRef textCtl = nullptr;
  const ControlID textId{kInstallerSignature, kTextCtl};
  if (GetControlByID(window, &textId, &textCtl) == noErr) SetControlText(textCtl, text ? text : "");
  // Over the wizard, where the user is looking (on the screen's middle
  // before the wizard is up).
  if (MainDlg && IsValidWindowPtr(MainDlg) && MainDlg != window) {
    const ui::Rect over = MainDlg->frame();
    const ui::Size size = window->frame().size;
    // A wizard centred at x = 400 and a question 301 wide give 249.5, floored to 249 so that the
    // window starts on a whole coordinate.
    window->setFrameOrigin(
        ui::Point{std::floor(over.midX() - size.width / 2), std::floor(over.midY() - size.height / 2)});
  } else {
    window->center();
  }
  ShowWindow(window);
  InitCursor();
  // Cleared before the loop, so that the previous question's answer cannot be returned if this one
  // ends without the handler setting it.
  _YesNo = 0;
  RunModalDialog(window);
  YNIconLeft->Unbind();
  YesNoDlg = nullptr;
  return _YesNo;
}

}  // namespace

void SetAlertAnswererForTesting(AlertAnswerer answerer) { Answerer() = std::move(answerer); }

void Char2Str255(const char* text, unsigned char out[256]) {
  // Byte 0 holds the length, hence the limit: 300 characters are cut to 255 and fill out exactly,
  // while null gives length 0. No terminator is written.
  const size_t n = text ? std::min<size_t>(strlen(text), 255) : 0;
  out[0] = static_cast<unsigned char>(n);
  if (n) memcpy(out + 1, text, n);
}

namespace {
void ShowNote(const char* kind, const char* headline, const std::string& text) {
  // The alert panel has no 255-byte limit, so the whole text is shown.
  if (Answerer()) {
    Answerer()(kind, text);
    return;
  }
  ui::Alert alert;
  alert.setAlertStyle(ui::AlertStyle::Informational);
  alert.setMessageText(headline);
  alert.setInformativeText(text);
  alert.runModal();
}
}  // namespace

void DebugAlert(const char* text) { ShowNote("note", kInstallerAlertHeadline, text ? text : ""); }

void DebugAlertString(const std::string& text) { ShowNote("standard", kStandardAlertHeadline, text); }

int YesNoAlert(const char* text) { return AskInWindow("YesNoDlg", text); }
int RepeatCancelAlert(const char* text) { return AskInWindow("RepeatCancelDlg", text); }
