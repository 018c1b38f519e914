// The plug-in's user-facing messages: a modal alert and a yes/no question.
#ifndef TESSERLACE_DIALOG_ALERTS_H
#define TESSERLACE_DIALOG_ALERTS_H

#include <cstdint>

void DebugAlert(const char* text);
// 1 when the user answers "Yes", else 0.
int32_t YesNoAlert(const char* text);

// Who shows the alerts. The window system installs a windowed presenter; the
// default is headless: it writes "Plugin Alert: <text>" to standard error and
// takes yes/no answers from TESSERLACE_ALERT_ANSWERS ("yes,no,..."; "no" when
// none is left). TESSERLACE_ALERT_LOG, when set, names a file every alert is
// appended to, one line each.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual void ShowMessage(const char* title, const char* text) = 0;
  virtual bool AskYesNo(const char* title, const char* text) = 0;
};

void SetAlertPresenter(AlertPresenter* presenter);  // null restores the headless one
AlertPresenter* CurrentAlertPresenter();

extern const char kAlertTitle[];  // "Plugin Alert"

#endif
