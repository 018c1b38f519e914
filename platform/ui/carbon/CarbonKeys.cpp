/*
 * Translates the layer's key events into Carbon character codes and modifier bits, using fixed
 * tables of key codes and no state.
 */
#include "platform/ui/carbon/CarbonKeys.h"

#include "platform/ui/carbon/CarbonTypes.h"

namespace {
// Mac key codes of the function keys F1..F15.
constexpr uint16_t kFunctionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};

struct KeyChar {
  uint16_t keyCode;
  unsigned char charCode;
};
constexpr KeyChar kKeyChars[] = {
    {ui::kKeyReturn, kReturnCharCode},       {ui::kKeypadEnter, kEnterCharCode},
    {ui::kKeyTab, kTabCharCode},             {ui::kKeyEscape, kEscapeCharCode},
    {ui::kKeyDelete, kBackspaceCharCode},    {ui::kKeyForwardDelete, kDeleteCharCode},
    {ui::kKeyLeftArrow, kLeftArrowCharCode}, {ui::kKeyRightArrow, kRightArrowCharCode},
    {ui::kKeyUpArrow, kUpArrowCharCode},     {ui::kKeyDownArrow, kDownArrowCharCode},
};
}  // namespace

// Key codes are tried before the typed text, so function and editing keys give their Carbon code
// whatever characters the event carries. F1 (122) and F2 (120) give the same code; only the key
// code tells them apart.
unsigned char CarbonCharCode(const ui::Event& e) {
  for (uint16_t f : kFunctionKeys)
    if (e.keyCode == f) return kFunctionKeyCharCode;
  for (const KeyChar& k : kKeyChars)
    if (e.keyCode == k.keyCode) return k.charCode;
  return e.characters.empty() ? 0 : static_cast<unsigned char>(e.characters[0]);
}

// Flags other than these four are dropped.
uint32_t CarbonModifiers(uint32_t f) {
  uint32_t m = 0;
  if (f & ui::kCommandKeyMask) m |= cmdKey;
  if (f & ui::kShiftKeyMask) m |= shiftKey;
  if (f & ui::kAlternateKeyMask) m |= optionKey;
  if (f & ui::kControlKeyMask) m |= controlKey;
  return m;
}
