// Until the dialog's window is built: the answer comes from TESSERLACE_DIALOG
// ("ok" presses OK; anything else cancels), and the record is left as it was.
#include "dialog/DialogMain.h"

#include <cstdlib>
#include <cstring>

namespace dialog {

int ShowDialogMain() {
  const char* answer = std::getenv("TESSERLACE_DIALOG");
  return answer && std::strcmp(answer, "ok") == 0 ? 1 : 0;
}

}  // namespace dialog
