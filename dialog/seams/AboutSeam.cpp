// Until the About box lands: nothing is shown (the glue's About and the
// dialog's About button both end here).
#include "dialog/AboutBox.h"

namespace dialog {
void ShowAboutDlg() {}
}
