// The last-used values (host registry) and the recorded values (scripting
// descriptor): the 46 keyed values in their one order, integers and flags as
// 32-bit integers, floats as doubles.
#ifndef TESSERLACE_HOST_REGISTRY_H
#define TESSERLACE_HOST_REGISTRY_H

#include <cstdint>

// The registry entry that holds the last-used values.
extern const char kTesserlaceRegistryKey[];  // "d9543b0c-3c91-11d4-97bc-00b004052017"
constexpr int32_t kPSDescriptorRegistrySuiteVersion = 1;
constexpr int32_t kPSActionDescriptorSuiteVersion = 3;

// Values a read finds are validated (Params.h, StoreExternalValue); a key the
// entry lacks leaves its field as it was. -30900 without a basic suite.
int16_t ReadRegistryParameters();
int16_t WriteRegistryParameters();
// Applies a recorded descriptor (consuming it) and gives the dialog decision:
// the play information when a descriptor came, else the data block's
// ShowDialog. -1715 for a null argument.
int16_t ReadScriptParameters(unsigned char* showDialog);
// The same dialog decision, without consuming the descriptor.
unsigned char ScriptDialogDecision();
// Records the values into a new descriptor; -1715 when none can be opened.
int16_t WriteScriptParameters();

// 0, 2, 3 <-> 'moD0', 'moD2', 'moD3'; everything else is 'moD1' / 1.
uint32_t DialogToScript(int16_t mode);
int16_t ScriptToDialog(int32_t code);

#endif
