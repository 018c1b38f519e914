/*
 * Converts both ways between characters and key codes through one table, searched by value or
 * indexed by code; the control keys are handled before the table.
 */
#include "platform/ui/KeyCodes.h"

#include <cctype>

#include "platform/ui/Event.h"

namespace ui {

namespace {
// Index = Mac key code, value = the unshifted character.
const char kLayout[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0 `";
// The table has zero bytes as gaps, so its length comes from sizeof, less the terminator.
constexpr uint16_t kLayoutSize = sizeof(kLayout) - 1;
}  // namespace

uint16_t MacKeyCodeForCharacter(char c) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c == '\r' || c == '\n') return kKeyReturn;
  if (c == '\t') return kKeyTab;
  if (c == 0x1b) return kKeyEscape;
  if (c == 0x7f || c == '\b') return kKeyDelete;
  // Gaps hold zero, so a NUL must not match one; 'S' is lowered to 's' and gives 1.
  for (uint16_t i = 0; i < kLayoutSize; ++i)
    if (kLayout[i] == lower && lower != '\0') return i;
  return 0xFFFF;
}

std::string CharactersForMacKeyCode(uint16_t code) {
  switch (code) {
    case kKeyReturn:
    case kKeypadEnter: return "\r";
    case kKeyTab: return "\t";
    case kKeyEscape: return "\x1b";
    case kKeyDelete: return "\x7f";
    default: break;
  }
  if (code < kLayoutSize && kLayout[code] != '\0') return std::string(1, kLayout[code]);
  return "";
}

}  // namespace ui
