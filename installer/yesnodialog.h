// The installer's alerts: a note with the headline "Corvane Installer", and
// the two questions from the nib "main" (Yes/No, Repeat/Cancel).
#ifndef TESSERLACE_INSTALLER_YESNODIALOG_H
#define TESSERLACE_INSTALLER_YESNODIALOG_H

#include <functional>
#include <string>

#include "platform/ui/carbon/CarbonWindow.h"

extern WindowRef YesNoDlg;
extern unsigned char _YesNo;

constexpr const char kInstallerAlertHeadline[] = "Corvane Installer";

void DebugAlert(const char* text);
// DebugAlertString: a string object's text in the standard alert headed
// "Installer"; nothing in the installer calls it.
constexpr const char kStandardAlertHeadline[] = "Installer";
void DebugAlertString(const std::string& text);
// Length-prefixed copy, at most 255 bytes.
void Char2Str255(const char* text, unsigned char out[256]);
int YesNoAlert(const char* text);
int RepeatCancelAlert(const char* text);

// Tests answer the alerts here instead of on screen: kind is "note" (or
// "standard" for DebugAlertString), "YesNoDlg" or "RepeatCancelDlg"; the
// answer of a note is ignored. Empty: the real windows.
using AlertAnswerer = std::function<int(const std::string& kind, const std::string& text)>;
void SetAlertAnswererForTesting(AlertAnswerer answerer);

#endif
