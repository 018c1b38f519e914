/*
 * Hands the dialog's functions to the core as callbacks, then switches the alerts over.
 */
#include "dialog/DialogGlueSetup.h"

#include "dialog/AboutBox.h"
#include "dialog/DialogFunctions.h"
#include "dialog/DialogMain.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/WindowedAlerts.h"
#include "host/DialogGlue.h"

void InstallDialogGlue() {
  // Starting from the current glue keeps whatever entries are not assigned below.
  DialogGlue glue = CurrentDialogGlue();
  glue.showDialogMain = dialog::ShowDialogMain;
  glue.showAboutDlg = dialog::ShowAboutDlg;
  glue.getSaveName = dialog::GetSaveName;
  glue.updateTableView = UpdateTableViewDlg;
  glue.resetupEngine = ResetupEngineDlg;
  glue.setProgress = SETPROGRESSOR_DLG;
  SetDialogGlue(glue);
  UseDisplayAlerts();
}
