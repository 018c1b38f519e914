// The plug-in's user-facing messages: a modal alert and a yes/no question.
#ifndef TESSERLACE_HOST_ALERTS_H
#define TESSERLACE_HOST_ALERTS_H

#include <cstdint>

// Shown by the dialog layer when one is composed (host/DialogGlue.h). The
// headless default writes "Plugin Alert: <text>" to standard error and takes
// yes/no answers from TESSERLACE_ALERT_ANSWERS ("yes,no,..."; "no" when none
// is left). TESSERLACE_ALERT_LOG, when set, names a file every alert is
// appended to, one line each, whoever shows it.
void DebugAlert(const char* text);
// 1 when the user answers "Yes", else 0.
int32_t YesNoAlert(const char* text);

// The headless presenter itself, for a dialog layer that shows windows only
// on a real display.
void HeadlessShowMessage(const char* title, const char* text);
bool HeadlessAskYesNo(const char* title, const char* text);

extern const char kAlertTitle[];  // "Plugin Alert"

#endif
