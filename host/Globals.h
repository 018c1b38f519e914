// Process-wide state of the host interface: the records of the current call.
#ifndef TESSERLACE_HOST_GLOBALS_H
#define TESSERLACE_HOST_GLOBALS_H

#include <cstdint>

#include "host/Params.h"
#include "platform/pluginapi/PluginAPI.h"

extern FilterRecord* gFilterRecord;
extern intptr_t* gDataHandle;  // the host's data cell: holds our data Handle
extern int16_t* gResult;
extern SPBasicSuite* sSPBasic;
extern TFilterParams* gParams;
extern TFilterData* gData;

extern int32_t OSXVersion;
extern uint8_t _UsePPC;             // 255 unknown, 0 little-endian, 1 big-endian
// Sets _UsePPC, when still unknown, from the processor the build is for.
void DetectPPC();
extern uint8_t _PhotoshopDetected;
extern int32_t DialogActive;

// The plug-in's bundle as found from its own library; null until looked up.
struct PluginBundle;
extern PluginBundle* widgetBundle;

// The bundle identifier the plug-in is looked up by.
extern const char kPluginBundleIdentifier[];

#endif
