// What an X key press means to the layer: the Mac key code of the key (for
// shortcuts and the keys fields treat specially) and the text it types,
// which the X keyboard's own mapping decides. X's headers stay out: a
// keysym is an unsigned long.
#ifndef TESSERLACE_PLATFORM_UI_X11KEYS_H
#define TESSERLACE_PLATFORM_UI_X11KEYS_H

#include <cstdint>
#include <string>

namespace ui {

// The key of a Mac keyboard at the place of the key whose unshifted keysym
// is `keysym` (kKeyNone when a Mac keyboard has none there).
uint16_t MacKeyCodeForKeysym(unsigned long keysym);
// The key is Shift, Control, Alt, Caps Lock, Num Lock or the like: it
// changes the state and never types.
bool IsModifierKeysym(unsigned long keysym);
// The modifier flags after a press (or release) of a modifier key.
uint32_t ModifierFlagsAfter(unsigned long keysym, bool press, uint32_t flagsBefore);
// The text a keysym stands for without any input method: Latin-1 and
// Unicode keysyms and the keypad's digits and operators; "" for the rest.
std::string Utf8ForKeysym(unsigned long keysym);

}  // namespace ui

#endif
