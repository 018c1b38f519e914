#include "dialog/WindowedAlerts.h"

#include "platform/ui/Alert.h"

void WindowedAlertPresenter::ShowMessage(const char* title, const char* text) {
  ui::Alert alert;
  alert.setMessageText(title ? title : "");
  alert.setInformativeText(text ? text : "");
  alert.addButtonWithTitle("OK");
  alert.setAlertStyle(ui::AlertStyle::Warning);
  alert.runModal();
}

bool WindowedAlertPresenter::AskYesNo(const char* title, const char* text) {
  ui::Alert alert;
  alert.setMessageText(title ? title : "");
  alert.setInformativeText(text ? text : "");
  alert.addButtonWithTitle("Yes");
  alert.addButtonWithTitle("No");
  alert.setAlertStyle(ui::AlertStyle::Informational);
  return alert.runModal() == ui::kAlertFirstButtonReturn;
}

void UseWindowedAlerts() {
  static WindowedAlertPresenter presenter;
  SetAlertPresenter(&presenter);
}
