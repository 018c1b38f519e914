#include "dialog/DialogGlobals.h"

PluginBundle* pluginBundle = nullptr;
ui::Object* dialogMainControl = nullptr;
