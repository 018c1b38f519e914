// Until staging, the engine and the write-back land: the pass leaves the
// host's output as the host gave it (the current pixels) and reports the end.
#include "host/FilterRun.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"

void DoFilter() {
  SETPROGRESSOR(0, 100);
  if (gResult) *gResult = noErr;
}
