#include "host/Globals.h"

#include "host/ByteOrder.h"

FilterRecord* gFilterRecord = nullptr;
intptr_t* gDataHandle = nullptr;
int16_t* gResult = nullptr;
SPBasicSuite* sSPBasic = nullptr;
TFilterParams* gParams = nullptr;
TFilterData* gData = nullptr;

int32_t OSXVersion = 0;
uint8_t _UsePPC = 255;
uint8_t _PhotoshopDetected = 0;
int32_t DialogActive = 0;

PluginBundle* widgetBundle = nullptr;

const char kPluginBundleIdentifier[] = "com.corvane.tesserlace";

void DetectPPC() {
  // The build knows its processor; PPCMirror swaps exactly when this is 1.
  if (_UsePPC == 255) _UsePPC = kBigEndianBuild ? 1 : 0;
}
