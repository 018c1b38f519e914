// The Carbon dialogs behind the core's glue, for a build that shows them
// instead of the Cocoa ones.
#include "carbon/CarbonDialogs.h"
#include "host/DialogGlue.h"
#include "host/PresetFile.h"

namespace carbon {

void InstallCarbonDialogGlue() {
  DialogGlue glue = CurrentDialogGlue();
  glue.showAboutDlg = ShowAboutDlg;
  glue.askYesNo = [](const char*, const char* text) { return YesNoAlert(text) != 0; };
  // The core saves only on a positive answer; -1 (no bundle) counts as none.
  glue.getSaveName = [](char* name, PresetListKind kind) { return GetSaveName(name, kind, kPresetNameSize); };
  SetDialogGlue(glue);
}

}  // namespace carbon
