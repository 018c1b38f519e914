// Without the installer core (the search and the copy), steps 4 and 5 say
// so and go no further: nothing pretends to search or copy.
#include <cstring>

#include "installer/GeneratedPict.h"
#include "installer/Steps.h"
#include "installer/UI.h"
#include "platform/ui/carbon/CarbonControls.h"

char _Path[2048] = "/";

void ResetFindAndCopyState() { strcpy(_Path, "/"); }

void RunFolderSearch() {
  if (_HDDSelected >= 0) SetStaticText(FindHDDCtr, HDDName(GenPict->records[size_t(_HDDSelected)]).c_str());
  SetStaticText(FindIndicCtr, "The search for the plug-ins folder is not part of this build.");
  HideControl(FindStopCtr);
  HideControl(FindProgressCtr);
  DisableControl(FindChangeCtr);
  DisableControl(NextCtr);
  EnableControl(PrevCtr);
}
bool FindFolderThreadStart() { return false; }
void StopFolderSearch() {}
void GetPathDialog() {}
void FindFolderSincronously() {}

void RunCopy() {
  SetStaticText(CopyCurrentCtr, "Copying is not part of this build.");
  HideControl(CopyStopCtr);
  EnableControl(PrevCtr);
}
void StopCopy() {}
