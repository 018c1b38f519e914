// Until the filter dialog lands: no window can be shown, so the answer comes
// from TESSERLACE_DIALOG ("ok" presses OK; anything else cancels), and the
// record is left as it was.
#include <cstdlib>
#include <cstring>

#include "dialog/DialogMain.h"

int ShowDialogMain() {
  const char* answer = std::getenv("TESSERLACE_DIALOG");
  return answer && std::strcmp(answer, "ok") == 0 ? 1 : 0;
}
