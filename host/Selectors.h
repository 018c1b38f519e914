// The selector handlers and the locking of the parameter and data handles.
#ifndef TESSERLACE_HOST_SELECTORS_H
#define TESSERLACE_HOST_SELECTORS_H

#include <cstdint>

#include "platform/pluginapi/PluginAPI.h"

void DoAbout();
void DoParameters();
void DoPrepare();
void DoStart();
void DoContinue();
void DoFinish();

// The start road with the dialog decision taken by the caller.
void DoStart(unsigned char showDialog);
unsigned char doStartCocoa(unsigned char showDialog);

// True when the handles are locked (gParams and gData set); otherwise the
// error is in *gResult. Locking again in the same call does nothing.
bool LockHandles();
void UnlockHandles();
void CreateParametersHandle();
void CreateDataHandle();

uint8_t DetectPhotoshop();
int DoUI();
void SetBackground();

VRect getFilterRect();

#endif
