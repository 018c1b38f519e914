/*
 * Turns X keysyms into Mac key codes, modifier flags and UTF-8 text. The functions keep no state:
 * the caller holds the modifier flags, passes them in and stores what comes back. Key codes come
 * from a table of places with a character lookup behind it. Text is worked out from the keysym's
 * number where the ranges allow it, and read from a small table for the keypad's operators.
 */
#include "platform/ui/X11Keys.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

// After our headers: X11's macros clash with names in them.
#include <X11/keysym.h>

namespace ui {

namespace {

// Several keysyms may share one code, as both meanings of a keypad key do, but a keysym has a
// single row because the search stops at the first match.
struct KeyPlace {
  unsigned long keysym;
  uint16_t code;
};

// Keys by their unshifted keysym; the keypad under either of its meanings
// (Num Lock off gives KP_End where it is on gives KP_1).
constexpr KeyPlace kPlaces[] = {
    {XK_Return, kKeyReturn},       {XK_KP_Enter, kKeypadEnter},    {XK_Escape, kKeyEscape},
    {XK_Tab, kKeyTab},             {XK_ISO_Left_Tab, kKeyTab},     {XK_BackSpace, kKeyDelete},
    {XK_Delete, kKeyForwardDelete}, {XK_Left, kKeyLeftArrow},      {XK_Right, kKeyRightArrow},
    {XK_Down, kKeyDownArrow},      {XK_Up, kKeyUpArrow},           {XK_Home, kKeyHome},
    {XK_End, kKeyEnd},                 {XK_Prior, 116},                {XK_Next, 121},
    {XK_Insert, 114},              {XK_Help, 114},                 {XK_F1, kKeyF1},
    {XK_F2, 120},                  {XK_F3, 99},                    {XK_F4, kKeyF4},
    {XK_F5, 96},                   {XK_F6, 97},                    {XK_F7, 98},
    {XK_F8, 100},                  {XK_F9, 101},                   {XK_F10, 109},
    {XK_F11, 103},                 {XK_F12, 111},                  {XK_KP_Add, kKeypadPlus},
    {XK_KP_Subtract, kKeypadMinus}, {XK_KP_Multiply, 67},          {XK_KP_Divide, 75},
    {XK_KP_Equal, 81},             {XK_KP_Decimal, kKeypadDecimal}, {XK_KP_Delete, kKeypadDecimal},
    {XK_KP_Separator, kKeypadDecimal}, {XK_KP_0, kKeypad0},        {XK_KP_Insert, kKeypad0},
    {XK_KP_1, kKeypad1},           {XK_KP_End, kKeypad1},          {XK_KP_2, 84},
    {XK_KP_Down, 84},              {XK_KP_3, 85},                  {XK_KP_Next, 85},
    {XK_KP_4, 86},                 {XK_KP_Left, 86},               {XK_KP_5, 87},
    {XK_KP_Begin, 87},             {XK_KP_6, 88},                  {XK_KP_Right, 88},
    {XK_KP_7, 89},                 {XK_KP_Home, 89},               {XK_KP_8, 91},
    {XK_KP_Up, 91},                {XK_KP_9, 92},                  {XK_KP_Prior, 92},
    {XK_Num_Lock, kKeypadClear},   {XK_Shift_L, kKeyShift},        {XK_Shift_R, kKeyRightShift},
    {XK_Control_L, kKeyControl},   {XK_Control_R, kKeyRightControl}, {XK_Alt_L, kKeyOption},
    {XK_Alt_R, kKeyRightOption},   {XK_ISO_Level3_Shift, kKeyRightOption}, {XK_Meta_L, kKeyCommand},
    {XK_Meta_R, kKeyRightCommand}, {XK_Super_L, kKeyCommand},      {XK_Super_R, kKeyRightCommand},
    {XK_Caps_Lock, kKeyCapsLock},
};

// Holds only the keypad keys whose character can't be computed; the digits are handled by
// arithmetic in Utf8ForKeysym.
struct KeypadText {
  unsigned long keysym;
  char text;
};
constexpr KeypadText kKeypadText[] = {
    {XK_KP_Space, ' '},   {XK_KP_Equal, '='},     {XK_KP_Multiply, '*'}, {XK_KP_Add, '+'},
    {XK_KP_Separator, ','}, {XK_KP_Subtract, '-'}, {XK_KP_Decimal, '.'}, {XK_KP_Divide, '/'},
};

// Expects a valid code point: it checks neither surrogates nor the 0x10FFFF limit, so callers
// filter first. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(uint32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (u >> 18)));
    out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace

// The table goes first, for keys named by function or position; printable ASCII keysyms equal
// their characters, so those are looked up by character instead.
uint16_t MacKeyCodeForKeysym(unsigned long keysym) {
  for (const KeyPlace& p : kPlaces)
    if (p.keysym == keysym) return p.code;
  if (keysym >= 0x20 && keysym < 0x7F) {
    const uint16_t code = MacKeyCodeForCharacter(static_cast<char>(keysym));
    // 0xFFFF is the lookup's answer for a character without a key, and it must not escape as a
    // code.
    if (code != 0xFFFF) return code;
  }
  return kKeyNone;
}

bool IsModifierKeysym(unsigned long keysym) {
  // The first range takes in Shift, Control, Caps Lock, Meta, Alt, Super and Hyper, the second the
  // ISO shifts and group locks such as ISO_Level3_Shift. Mode_switch and Num_Lock lie outside both
  // and are named singly.
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock) ||
         keysym == XK_Mode_switch || keysym == XK_Num_Lock;
}

uint32_t ModifierFlagsAfter(unsigned long keysym, bool press, uint32_t flags) {
  uint32_t mask = 0;
  switch (keysym) {
    case XK_Shift_L: case XK_Shift_R: mask = kShiftKeyMask; break;
    case XK_Control_L: case XK_Control_R:
    // Control counts as Command here, together with Meta and Super, so Ctrl shortcuts match
    // Command ones, although kPlaces still gives Control its own key code.
    case XK_Meta_L: case XK_Meta_R: case XK_Super_L: case XK_Super_R: mask = kCommandKeyMask; break;
    case XK_Alt_L: case XK_Alt_R: mask = kAlternateKeyMask; break;
    case XK_Caps_Lock:
      // A lock: the press turns it over, the release leaves it.
      return press ? flags ^ kAlphaShiftKeyMask : flags;
    // Num Lock and the ISO shifts are modifiers to IsModifierKeysym but leave the flags alone.
    default: return flags;
  }
  return press ? flags | mask : flags & ~mask;
}

std::string Utf8ForKeysym(unsigned long keysym) {
  std::string out;
  if ((keysym >= 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    AppendUtf8(static_cast<uint32_t>(keysym), &out);  // Latin-1 keysyms are their code points
  } else if ((keysym & 0xFF000000UL) == 0x01000000UL) {
    // Unicode keysyms carry the code point in their low 24 bits: 0x010020AC is U+20AC. Control
    // characters, surrogates and values past 0x10FFFF give an empty string.
    const uint32_t u = static_cast<uint32_t>(keysym & 0x00FFFFFFUL);
    if (u >= 0x20 && u <= 0x10FFFF && !(u >= 0x7F && u < 0xA0) && !(u >= 0xD800 && u < 0xE000)) AppendUtf8(u, &out);
  } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    out.push_back(static_cast<char>('0' + (keysym - XK_KP_0)));
  } else {
    // A keysym not in the table, such as a function key, leaves the string empty.
    for (const KeypadText& k : kKeypadText)
      if (k.keysym == keysym) out.push_back(k.text);
  }
  return out;
}

}  // namespace ui
