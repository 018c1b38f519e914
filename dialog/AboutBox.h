// The About box.
#ifndef TESSERLACE_DIALOG_ABOUTBOX_H
#define TESSERLACE_DIALOG_ABOUTBOX_H

#include <cstdint>

namespace dialog {
// Shows the About box modally; 0 when it is closed.
int32_t ShowAboutDlg();
}  // namespace dialog

#endif
