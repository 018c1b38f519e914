// Until registry and scripting persistence land: no stored values, and the
// dialog decision of a recorded action from its play information alone.
#include "host/Globals.h"
#include "host/Registry.h"

int16_t ReadRegistryParameters() { return errPlugInHostInsufficient; }
int16_t WriteRegistryParameters() { return errPlugInHostInsufficient; }

int16_t ReadScriptParameters(unsigned char* showDialog) {
  if (!showDialog) return errMissingParameter;
  *showDialog = gData ? gData->ShowDialog : 1;
  PIDescriptorParameters* dp = gFilterRecord ? gFilterRecord->descriptorParameters : nullptr;
  if (dp && dp->readDescriptorProcs && dp->descriptor) *showDialog = dp->playInfo == plugInDialogDisplay;
  return noErr;
}

int16_t WriteScriptParameters() { return noErr; }
