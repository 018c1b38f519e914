// The Carbon face of the window layer: the names and numbers the Carbon
// dialogs (and the installer) are written against. Windows are the layer's
// windows, controls its views; QuickDraw rectangles run y down from the top
// left of a window's content (or of the screen, for global points).
#ifndef TESSERLACE_PLATFORM_UI_CARBON_CARBONTYPES_H
#define TESSERLACE_PLATFORM_UI_CARBON_CARBONTYPES_H

#include <cstdint>

namespace ui {
class View;
class GraphicsContext;
}

typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef unsigned char Boolean;
typedef int16_t ControlPartCode;
typedef uint32_t EventClass;
typedef uint32_t EventKind;

constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus eventNotHandledErr = -9874;
constexpr OSStatus errUnknownControl = -30584;
constexpr OSStatus userCanceledErr = -128;
constexpr OSStatus kNibNotFoundErr = -1011;  // no such nib, or no such window in it

constexpr FourCharCode FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

struct ControlID {
  OSType signature;
  int32_t id;
};

struct Point16 {
  int16_t v, h;
};
// QuickDraw: y down, right and bottom exclusive as Carbon has them.
struct Rect {
  int16_t top, left, bottom, right;
};
struct RGBColor {
  uint16_t red, green, blue;
};

class CarbonWindow;
typedef CarbonWindow* WindowRef;
typedef ui::View* ControlRef;
typedef CarbonWindow* GrafPtr;  // a window's port is the window itself
typedef ui::GraphicsContext* CGContextRef;

enum : EventClass {
  kEventClassKeyboard = FourCC("keyb"),
  kEventClassMouse = FourCC("mous"),
  kEventClassWindow = FourCC("wind"),
  kEventClassControl = FourCC("cntl"),
  kEventClassHIObject = FourCC("hiob"),
};

enum : EventKind {
  kEventRawKeyDown = 1,
  kEventMouseDown = 1,
  kEventMouseUp = 2,
  kEventMouseMoved = 5,
  kEventMouseDragged = 6,
  kEventMouseEntered = 8,
  kEventMouseExited = 9,
  kEventWindowClose = 72,
  kEventHIObjectInitialize = 2,
  kEventControlInitialize = 1000,
  kEventControlDraw = 4,
  kEventControlHitTest = 3,
  kEventControlSetFocusPart = 7,
  kEventControlTrack = 51,
  kEventControlHit = 1,
  kEventControlDeactivate = 10,
  kEventControlHiliteChanged = 153,
  kEventControlValueFieldChanged = 151,
  kEventControlTrackingAreaEntered = 23,
  kEventControlTrackingAreaExited = 24,
};

struct EventTypeSpec {
  EventClass eventClass;
  EventKind eventKind;
};

enum : ControlPartCode {
  kControlNoPart = 0,
  kControlFocusNoPart = 0,
  kControlEditTextPart = 5,
  kControlButtonPart = 10,
  kControlContentPart = 129,  // kControlContentMetaPart
};

// Raw key character codes.
enum : unsigned char {
  kEnterCharCode = 0x03,
  kBackspaceCharCode = 0x08,
  kTabCharCode = 0x09,
  kReturnCharCode = 0x0D,
  kFunctionKeyCharCode = 0x10,
  kEscapeCharCode = 0x1B,
  kLeftArrowCharCode = 0x1C,
  kRightArrowCharCode = 0x1D,
  kUpArrowCharCode = 0x1E,
  kDownArrowCharCode = 0x1F,
  kDeleteCharCode = 0x7F,
};

// Carbon's modifier bits.
enum : uint32_t {
  cmdKey = 1u << 8,
  shiftKey = 1u << 9,
  optionKey = 1u << 11,
  controlKey = 1u << 12,
};

typedef int32_t ThemeCursor;
enum : ThemeCursor { kThemeArrowCursor = 0, kThemeIBeamCursor = 4, kThemePointingHandCursor = 10 };

typedef uint16_t ThemeButtonKind;
enum : ThemeButtonKind { kThemeBevelButton = 3, kThemeRoundedBevelButton = 15 };
typedef uint32_t ThemeDrawState;
enum : ThemeDrawState {
  kThemeStateInactive = 0,
  kThemeStateActive = 1,
  kThemeStatePressed = 2,
  kThemeStatePressedDown = 3,
  kThemeStateUnavailableInactive = 8,
};
typedef uint16_t ThemeButtonValue;
enum : ThemeButtonValue { kThemeButtonOff = 0, kThemeButtonOn = 1 };
typedef uint16_t ThemeButtonAdornment;
enum : ThemeButtonAdornment { kThemeAdornmentNone = 0 };
struct ThemeButtonDrawInfo {
  ThemeDrawState state;
  ThemeButtonValue value;
  ThemeButtonAdornment adornment;
};

// Core Graphics rectangles: y up from the bottom of the window's content.
struct CGPoint {
  double x, y;
};
struct CGSize {
  double width, height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
inline CGRect CGRectMake(double x, double y, double w, double h) { return CGRect{{x, y}, {w, h}}; }

#endif
