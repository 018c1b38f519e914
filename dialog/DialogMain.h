// The modal filter dialog.
#ifndef TESSERLACE_DIALOG_DIALOGMAIN_H
#define TESSERLACE_DIALOG_DIALOGMAIN_H

namespace dialog {
// Runs the dialog; 1 when it ends with OK, 0 with Cancel.
int ShowDialogMain();
}

#endif
