// The preset list's two icons, drawn here (there are no system icons to
// borrow): a folder, and the arrow of the ".." entry that goes back up.
#ifndef TESSERLACE_DIALOG_LISTICONS_H
#define TESSERLACE_DIALOG_LISTICONS_H

#include <memory>

#include "platform/ui/Image.h"

extern std::shared_ptr<ui::Image> _FolderIconImg;
extern std::shared_ptr<ui::Image> _BackIconImg;

// Draws both (16 x 16) the first time; later calls keep them.
void MakeListIcons();

#endif
