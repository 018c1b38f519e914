/*
 * Shows messages and yes/no questions as modal panels and installs them as the alert functions of
 * the dialog glue. The two Use functions differ in when the presenter is picked: one fixes the
 * panels, the other goes through functions that look at the back end on each alert.
 */
#include "dialog/WindowedAlerts.h"

#include <cstring>

#include "host/DialogGlue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

void ShowWindowedMessage(const char* title, const char* text) {
  ui::Alert alert;
  alert.setMessageText(title ? title : "");
  alert.setInformativeText(text ? text : "");
  alert.addButtonWithTitle("OK");
  alert.setAlertStyle(ui::AlertStyle::Warning);
  alert.runModal();
}

bool AskWindowedYesNo(const char* title, const char* text) {
  ui::Alert alert;
  alert.setMessageText(title ? title : "");
  alert.setInformativeText(text ? text : "");
  alert.addButtonWithTitle("Yes");
  alert.addButtonWithTitle("No");
  alert.setAlertStyle(ui::AlertStyle::Informational);
  return alert.runModal() == ui::kAlertFirstButtonReturn;
}

namespace {

// Asked afresh for each alert, so a back end changed after UseDisplayAlerts is still followed.
bool OnDisplay() { return std::strcmp(ui::Application::shared().backend().name(), "headless") != 0; }

void DisplayMessage(const char* title, const char* text) {
  (OnDisplay() ? ShowWindowedMessage : HeadlessShowMessage)(title, text);
}

bool DisplayYesNo(const char* title, const char* text) {
  return (OnDisplay() ? AskWindowedYesNo : HeadlessAskYesNo)(title, text);
}

// Starts from a copy of the current glue so that its other members keep their values when it is
// set again.
void SetAlerts(void (*message)(const char*, const char*), bool (*yesNo)(const char*, const char*)) {
  DialogGlue glue = CurrentDialogGlue();
  glue.showMessage = message;
  glue.askYesNo = yesNo;
  SetDialogGlue(glue);
}

}  // namespace

void UseWindowedAlerts() { SetAlerts(ShowWindowedMessage, AskWindowedYesNo); }
void UseDisplayAlerts() { SetAlerts(DisplayMessage, DisplayYesNo); }
