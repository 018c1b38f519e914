/*
 * Defines the dialog's shared state; showWindow sets AddScale, lastTabIndex and _DontDrawProgress
 * anew before each modal run.
 */
#include "dialog/DialogGlobals.h"

PluginBundle* pluginBundle = nullptr;
ui::Object* dialogMainControl = nullptr;
float AddScale = -1;
float scaleFactor = 1;
int16_t lastTabIndex = 0;
uint8_t _DontDrawProgress = 0;
uint8_t isClosing = 0;
float _fCenterX = 0, _fCenterY = 0;
int32_t _iPreviewOffsetX = 0, _iPreviewOffsetY = 0;
std::vector<uint8_t> _Preview1RGB;
