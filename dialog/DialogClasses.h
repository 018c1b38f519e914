// Makes the dialog's own controls known to window layouts by class name.
#ifndef TESSERLACE_DIALOG_DIALOGCLASSES_H
#define TESSERLACE_DIALOG_DIALOGCLASSES_H

void RegisterDialogClasses();

#endif
