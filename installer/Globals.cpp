/*
 * Gives the installer's globals their starting values: nothing is loaded yet, and _UsePPC says the
 * byte order is unknown.
 */
#include "installer/Globals.h"

uint8_t _UsePPC = 255;
int32_t OSXVersion = 0;
PluginBundle* widgetBundle = nullptr;
char FullPath[1024];
char ScriptsPath[1024];
char _aSourceFolder[1024];
const char* _SourceFolder = nullptr;
IBNibRef sNibRef = nullptr;
WindowRef MainDlg = nullptr;
WindowRef MenuBarWindow = nullptr;
bool _HasAdminRight = false;
bool _InstallUnfinished = false;
