// Raw key character codes and modifier bits from the layer's key events.
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONKEYS_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONKEYS_H

#include <cstdint>

#include "platform/ui/Event.h"

// Enter 0x03, Return 0x0D, Tab 0x09, Escape 0x1B, Backspace 0x08, Delete 0x7F,
// arrows 0x1C..0x1F, every function key 0x10; otherwise the typed byte (0
// when the key types nothing).
unsigned char CarbonCharCode(const ui::Event& e);
// cmdKey, shiftKey, optionKey, controlKey from the layer's modifier flags.
uint32_t CarbonModifiers(uint32_t layerFlags);

#endif
