// Alerts as real modal panels of the window system.
#ifndef TESSERLACE_DIALOG_WINDOWEDALERTS_H
#define TESSERLACE_DIALOG_WINDOWEDALERTS_H

#include "dialog/Alerts.h"

// "Plugin Alert" panels: the message with one "OK" button (warning), or the
// question with "Yes" (the default) and "No" (informational). They run their
// own modal loop, with or without a window open, inside a dialog's too.
class WindowedAlertPresenter : public AlertPresenter {
 public:
  void ShowMessage(const char* title, const char* text) override;
  bool AskYesNo(const char* title, const char* text) override;
};

// Makes DebugAlert and YesNoAlert show panels; SetAlertPresenter(nullptr)
// goes back to the headless presenter.
void UseWindowedAlerts();

#endif
