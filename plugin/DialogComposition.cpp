// The plug-in is the core with the dialog composed in: the core reaches the
// dialog only through its glue, which is set here when the library loads.
#include "dialog/DialogGlueSetup.h"

namespace {
[[maybe_unused]] const bool kDialogComposed = (InstallDialogGlue(), true);
}
