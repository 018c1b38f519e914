// Input events: mouse, keys (Mac hardware key codes), scroll wheel, tracking
// areas, and the window-manager requests (close box, resize).
#ifndef TESSERLACE_PLATFORM_UI_EVENT_H
#define TESSERLACE_PLATFORM_UI_EVENT_H

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class Window;
class TrackingArea;

enum class EventType {
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  MouseEntered = 8,
  MouseExited = 9,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  WindowClose = 13,       // the close box
  WindowResize = 14,      // a size the user dragged to (live resize in between)
  LiveResizeStart = 15,
  LiveResizeEnd = 16,
  CursorUpdate = 17,
  WindowMoved = 18,       // the window manager moved it: locationInWindow is the new origin
  ScrollWheel = 22,
  OtherMouseDown = 25,  // the middle button
  OtherMouseUp = 26,
  ApplicationDefined = 30,
};

using EventMask = uint64_t;
inline EventMask MaskFor(EventType t) { return EventMask{1} << static_cast<int>(t); }
constexpr EventMask kAnyEventMask = ~EventMask{0};
inline EventMask MaskFor(EventType a, EventType b) { return MaskFor(a) | MaskFor(b); }

enum ModifierFlags : uint32_t {
  kAlphaShiftKeyMask = 1u << 16,
  kShiftKeyMask = 1u << 17,
  kControlKeyMask = 1u << 18,
  kAlternateKeyMask = 1u << 19,
  kCommandKeyMask = 1u << 20,
  kFunctionKeyMask = 1u << 23,
};

// Hardware key codes of a Mac keyboard.
enum KeyCode : uint16_t {
  kKeyA = 0,
  kKeyX = 7,
  kKeyC = 8,
  kKeyV = 9,
  kKey1 = 18,
  kKeyEquals = 24,
  kKeyMinus = 27,
  kKey0 = 29,
  kKeyReturn = 36,
  kKeyTab = 48,
  kKeySpace = 49,
  kKeyDelete = 51,  // backspace
  kKeyEscape = 53,
  kKeypadPlus = 69,
  kKeypadEnter = 76,
  kKeypadMinus = 78,
  kKeypad0 = 82,
  kKeypad1 = 83,
  kKeyF4 = 118,
  kKeyHome = 115,
  kKeyEnd = 119,
  kKeyForwardDelete = 117,
  kKeyF1 = 122,
  kKeyLeftArrow = 123,
  kKeyRightArrow = 124,
  kKeyDownArrow = 125,
  kKeyUpArrow = 126,
  // The modifier keys themselves (they come as FlagsChanged, never as text).
  kKeyCommand = 55,
  kKeyShift = 56,
  kKeyCapsLock = 57,
  kKeyOption = 58,
  kKeyControl = 59,
  kKeyRightShift = 60,
  kKeyRightOption = 61,
  kKeyRightControl = 62,
  kKeyRightCommand = 54,
  kKeypadDecimal = 65,
  kKeypadClear = 71,  // where other keyboards have Num Lock
  // A key a Mac keyboard does not have; its characters still count.
  kKeyNone = 0xFFFF,
};

// How editing of a text field ended.
enum TextMovement : int {
  kOtherTextMovement = 0,
  kReturnTextMovement = 0x10,
  kTabTextMovement = 0x11,
  kBacktabTextMovement = 0x12,
  kCancelTextMovement = 0x17,
};

struct Event {
  EventType type = EventType::ApplicationDefined;
  Window* window = nullptr;
  Point locationInWindow;       // content coordinates, y up
  uint32_t modifierFlags = 0;
  double timestamp = 0;         // seconds on the application's clock
  int clickCount = 0;
  uint16_t keyCode = 0;
  std::string characters;       // UTF-8
  bool isARepeat = false;
  double deltaX = 0, deltaY = 0;  // scroll wheel
  TrackingArea* trackingArea = nullptr;
  Size size;                    // WindowResize

  bool isMouse() const;
};

}  // namespace ui

#endif
