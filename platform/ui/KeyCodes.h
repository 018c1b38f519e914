// Between characters and Mac hardware key codes.
#ifndef TESSERLACE_PLATFORM_UI_KEYCODES_H
#define TESSERLACE_PLATFORM_UI_KEYCODES_H

#include <cstdint>
#include <string>

namespace ui {

// The key that types `c` on a US keyboard (letters either case); 0xFFFF when none.
uint16_t MacKeyCodeForCharacter(char c);
// What a key types by itself: "\r" for Return, "\x1b" for Escape, "" for arrows.
std::string CharactersForMacKeyCode(uint16_t code);

}  // namespace ui

#endif
