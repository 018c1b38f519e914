// Makes the dialog's own controls known to window layouts by class name.
#ifndef TESSERLACE_DIALOG_DIALOGCLASSES_H
#define TESSERLACE_DIALOG_DIALOGCLASSES_H

#include <memory>

namespace ui {
class Layout;
}

void RegisterDialogClasses();

// A secondary window's own layout from the plug-in's bundle (its controller
// records itself as it loads); null, with an alert about `what`, when the
// bundle or the layout is missing.
std::unique_ptr<ui::Layout> LoadWindowLayout(const char* name, const char* what);

#endif
