// Alerts as real modal panels of the window system.
#ifndef TESSERLACE_DIALOG_WINDOWEDALERTS_H
#define TESSERLACE_DIALOG_WINDOWEDALERTS_H

#include "host/Alerts.h"

// "Plugin Alert" panels: the message with one "OK" button (warning), or the
// question with "Yes" (the default) and "No" (informational). They run their
// own modal loop, with or without a window open, inside a dialog's too.
void ShowWindowedMessage(const char* title, const char* text);
bool AskWindowedYesNo(const char* title, const char* text);

// Alerts always as panels (tests drive them with the robot).
void UseWindowedAlerts();
// As the plug-in composes them: panels on a real display; on the headless
// back end the headless presenter, so that nothing waits for a click nobody
// can give.
void UseDisplayAlerts();

#endif
