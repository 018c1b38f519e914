#include "dialog/DialogGlueSetup.h"

#include "dialog/AboutBox.h"
#include "dialog/DialogMain.h"
#include "dialog/WindowedAlerts.h"
#include "host/DialogGlue.h"

void InstallDialogGlue() {
  DialogGlue glue = CurrentDialogGlue();
  glue.showDialogMain = dialog::ShowDialogMain;
  glue.showAboutDlg = [] { dialog::ShowAboutDlg(); };
  SetDialogGlue(glue);
  UseDisplayAlerts();
}
