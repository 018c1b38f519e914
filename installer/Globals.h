// Process-wide state of the installer: the bundle, its paths, the nib and
// the wizard window.
#ifndef TESSERLACE_INSTALLER_GLOBALS_H
#define TESSERLACE_INSTALLER_GLOBALS_H

#include <cstdint>
#include <string>

#include "platform/mac/Bundle.h"
#include "platform/ui/carbon/CarbonWindow.h"

extern uint8_t _UsePPC;  // 255 unknown, 0 little-endian, 1 big-endian
extern int32_t OSXVersion;
extern PluginBundle* widgetBundle;
extern char FullPath[1024];
extern char ScriptsPath[1024];
extern char _aSourceFolder[1024];
extern const char* _SourceFolder;  // _aSourceFolder when that folder exists
extern IBNibRef sNibRef;
extern WindowRef MainDlg;
extern WindowRef MenuBarWindow;  // the menu bar, along the top of the screen
extern bool _HasAdminRight;  // this instance runs with the right
// A copy was begun and has not ended whole (it failed, was stopped, or the
// window closed first): the program then ends with kInstallUnfinishedExit.
extern bool _InstallUnfinished;
constexpr int kInstallUnfinishedExit = 1;

// The installer's nib controls carry this signature.
constexpr OSType kInstallerSignature = FourCC("inst");

#endif
