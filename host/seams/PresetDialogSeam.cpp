// Until the dialog's preset handling lands: no window can ask for a name, so
// nothing is saved, and there is no list or cross-hair to refresh.
#include "host/PresetFile.h"

int32_t GetSaveName(char*, PresetListKind) { return 0; }
void UpdateTableView(PresetListKind) {}
void ResetupEngine() {}
