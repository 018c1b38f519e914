#include "host/DialogGlue.h"

#include "host/PresetFile.h"

namespace {
DialogGlue gGlue;  // constant-initialised: usable before any static constructor runs
}

void SetDialogGlue(const DialogGlue& glue) { gGlue = glue; }
const DialogGlue& CurrentDialogGlue() { return gGlue; }

// Without a dialog layer no window can open: the dialog counts as cancelled.
int ShowDialogMain() { return gGlue.showDialogMain ? gGlue.showDialogMain() : 0; }
void ShowAboutDlg() {
  if (gGlue.showAboutDlg) gGlue.showAboutDlg();
}
int32_t GetSaveName(char* name, PresetListKind kind) { return gGlue.getSaveName ? gGlue.getSaveName(name, kind) : 0; }
void UpdateTableView(PresetListKind kind) {
  if (gGlue.updateTableView) gGlue.updateTableView(kind);
}
void HideShowNewVersion() {
  if (gGlue.hideShowNewVersion) gGlue.hideShowNewVersion();
}
void ResetupEngine() {
  if (gGlue.resetupEngine) gGlue.resetupEngine();
}
