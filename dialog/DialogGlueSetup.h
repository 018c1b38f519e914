// The dialog layer's side of host/DialogGlue.h.
#ifndef TESSERLACE_DIALOG_DIALOGGLUESETUP_H
#define TESSERLACE_DIALOG_DIALOGGLUESETUP_H

// Points the core's glue at this dialog: the filter dialog, the About box,
// the preset-name window and list refreshes, and the alerts as panels on a
// real display. The plug-in target calls it once at load.
void InstallDialogGlue();

#endif
