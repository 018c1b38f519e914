// The About box.
#ifndef TESSERLACE_DIALOG_ABOUTBOX_H
#define TESSERLACE_DIALOG_ABOUTBOX_H

namespace dialog {
void ShowAboutDlg();
}

#endif
