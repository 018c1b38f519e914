// Numbers as the dialog's fields show them, whatever the process locale.
#ifndef TESSERLACE_DIALOG_NUMBERTEXT_H
#define TESSERLACE_DIALOG_NUMBERTEXT_H

#include <string>

// "%0.2f" of `v` with a '.' always ("nan", "inf" and "-inf" as printf has them).
std::string FormatTwoDecimals(double v);

#endif
