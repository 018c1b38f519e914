// The Carbon range editor: the value's kind, the value and the ranges, three
// number fields with the key filter of a number field, each applied by Tab,
// Enter, Return or a change of focus with the editor's rules.
#include <string>
#include <utility>

#include "carbon/CarbonDialogs.h"
#include "carbon/CarbonFrame.h"
#include "dialog/NumberText.h"
#include "dialog/RangeRules.h"

namespace carbon {

namespace {

unsigned char _isInteger = 0;
// The working copy that ShowRangeDlg and the event handlers share. There is one set, so one editor
// can be open at a time; the caller's numbers change only after OK.
float _curValue = 0, _curMin = 0, _curMax = 0, _allowedMin = 0, _allowedMax = 0;
int32_t _RangeEditResult = 0;
// Set by Finish. While it is 1, ApplyEdit and EscEdit do nothing.
unsigned char isClosing = 0;
WindowRef RangeEditDlg = nullptr;
ControlRef _OKCtr, _CancelCtr, _CurValueCtr, _CurRangeCtr, _ValTypeCtr, _AllowedRangeCtr, _NewValueCtr, _NewMinCtr,
    _NewMaxCtr;

enum { kValueField = 14, kMinField = 15, kMaxField = 16 };

void SetEdit(ControlRef field, float value, unsigned char isInteger) {
  if (!field) return;
  SetControlText(field, FormatValue(value, isInteger != 0));
  Draw1Control(field);
}

// Puts back the last applied number, not the one the dialog opened with: open at 5, apply 7, type
// 9, and Escape shows 7 again.
void EscEdit(ControlRef field) {
  if (isClosing || !field) return;
  ControlID id{0, 0};
  GetControlID(field, &id);
  if (id.id == kMinField) SetEdit(field, _curMin, _isInteger);
  else if (id.id == kMaxField) SetEdit(field, _curMax, _isInteger);
  else if (id.id == kValueField) SetEdit(field, _curValue, _isInteger);
}

// Picks the rule by the field's control ID and passes it the stored number to update. The bounds
// are checked against each other and the allowed range, the value against the current bounds only.
void ApplyEdit(ControlRef field) {
  if (isClosing || !field) return;
  ControlID id{0, 0};
  GetControlID(field, &id);
  // strtof as the field's conversion, saturated so a huge entry stays finite.
  const float entered = ReadTypedNumber(GetControlText(field));
  bool corrected = false;
  float shown = 0;
  if (id.id == kMinField) {
    corrected = CorrectLowerBound(entered, _curMax, _allowedMin, _allowedMax, &_curMin);
    shown = _curMin;
  } else if (id.id == kMaxField) {
    corrected = CorrectUpperBound(entered, _curMin, _allowedMin, _allowedMax, &_curMax);
    shown = _curMax;
  } else if (id.id == kValueField) {
    corrected = CorrectValue(entered, _curMin, _curMax, &_curValue);
    shown = _curValue;
  }
  // An entry taken as it is keeps the text the user typed; only a corrected one is rewritten from
  // the stored number.
  if (corrected) SetEdit(field, shown, _isInteger);
}

void SetUpRangeEdit() {
  const bool integer = _isInteger != 0;
  SetControlText(_ValTypeCtr, integer ? "Integer" : "Float");
  SetControlText(_CurValueCtr, FormatValue(_curValue, integer));
  SetEdit(_NewValueCtr, _curValue, _isInteger);
  SetControlText(_CurRangeCtr, FormatRange(_curMin, _curMax, integer));
  SetControlText(_AllowedRangeCtr, FormatRange(_allowedMin, _allowedMax, integer));
  SetEdit(_NewMinCtr, _curMin, _isInteger);
  SetEdit(_NewMaxCtr, _curMax, _isInteger);
}

// The cast gives null for other kinds of control and for a null pointer, so both count as no
// field.
bool IsEditField(ControlRef c) { return dynamic_cast<CarbonEditField*>(c) != nullptr; }

// Looks at single characters, not at the number they form: "1-2" gets through and is left to
// ReadTypedNumber.
bool PassesToField(unsigned char ch) {
  return (ch >= '0' && ch <= '9') || ch == '.' || ch == ',' || ch == '-' || ch == kBackspaceCharCode ||
         ch == kDeleteCharCode || ch == kLeftArrowCharCode || ch == kRightArrowCharCode;
}

// Before the window goes, so that a field losing the focus then is not applied.
void Finish(int32_t result) {
  _RangeEditResult = result;
  isClosing = 1;
}

EventHandlerUPP doGetRangeEditDialogHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(RangeEditEventHandler);
  return upp;
}
EventHandlerUPP doGetEditHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(EditEventHandler);
  return upp;
}

const EventTypeSpec kRangeEvents[] = {{kEventClassWindow, kEventWindowClose},
                                      {kEventClassControl, kEventControlHit},
                                      {kEventClassKeyboard, kEventRawKeyDown},
                                      {kEventClassMouse, kEventMouseMoved}};
// EditEventHandler acts on the focus change alone; the count passed at installation must match
// these six entries.
const EventTypeSpec kEditEvents[] = {{kEventClassControl, kEventControlDeactivate},
                                     {kEventClassControl, kEventControlSetFocusPart},
                                     {kEventClassMouse, kEventMouseEntered},
                                     {kEventClassMouse, kEventMouseExited},
                                     {kEventClassMouse, kEventMouseMoved},
                                     {kEventClassControl, kEventControlTrack}};

}  // namespace

int32_t ShowRangeDlg(int isInteger, float& value, float& min, float& max, float allowedMin, float allowedMax) {
  _isInteger = isInteger ? 1 : 0;
  _curValue = value;
  _curMin = min;
  _curMax = max;
  _allowedMin = allowedMin;
  _allowedMax = allowedMax;
  // No lookup here: widgetBundle must have been set earlier, or the dialog ends with 0 and the
  // caller's numbers untouched.
  if (!HavePluginBundle(false)) return 0;
  FindNestedBundle();
  BundleSwap swap;
  // Still 1 from the previous closing, which would make ApplyEdit ignore every field of the new
  // window.
  isClosing = 0;
  RangeEditDlg = CreateDialogWindow("RangeEdit");
  if (!RangeEditDlg) return 0;
  WindowRef window = RangeEditDlg;
  InstallWindowEventHandler(window, doGetRangeEditDialogHandlerUPP(), 4, kRangeEvents, window, nullptr);
  const std::pair<ControlRef*, int> controls[] = {
      {&_OKCtr, 1},           {&_CancelCtr, 2},        {&_CurValueCtr, 10}, {&_CurRangeCtr, 11}, {&_ValTypeCtr, 12},
      {&_AllowedRangeCtr, 13}, {&_NewValueCtr, 14}, {&_NewMinCtr, 15},   {&_NewMaxCtr, 16}};
  // Each opening makes a new window, so all nine slots are filled again; one whose control is
  // missing becomes null, which the edit helpers accept.
  for (auto [slot, id] : controls) *slot = ControlByID(window, id);
  for (ControlRef field : {_NewValueCtr, _NewMinCtr, _NewMaxCtr})
    if (field) InstallControlEventHandler(field, doGetEditHandlerUPP(), 6, kEditEvents, nullptr, nullptr);
  SetUpRangeEdit();
  ShowWindow(window);
  InitCursor();
  // Cleared before the loop, so any ending that does not pass through OK counts as cancelled.
  _RangeEditResult = 0;
  RunModalDialog(window);
  RangeEditDlg = nullptr;
  // The numbers live in the file's own variables, so they can be read after the modal loop has
  // ended.
  if (_RangeEditResult) {
    value = _curValue;
    min = _curMin;
    max = _curMax;
  }
  return _RangeEditResult;
}

OSStatus EditEventHandler(EventHandlerCallRef, EventRef event, void*) {
  // The no-part code means that the field is losing the focus. Gaining it carries another part and
  // applies nothing.
  if (GetEventClass(event) == kEventClassControl && GetEventKind(event) == kEventControlSetFocusPart &&
      event->part == kControlFocusNoPart)
    ApplyEdit(event->control);
  return eventNotHandledErr;
}

OSStatus RangeEditEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto window = static_cast<WindowRef>(userData);
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  if (GetEventClass(event) == kEventClassKeyboard) {
    const unsigned char ch = event->charCode;
    // Outside the number fields only Escape is taken, and it cancels the whole dialog; inside a
    // field Escape only restores that field.
    if (!focus || !IsEditField(focus)) {
      if (ch == kEscapeCharCode) {
        Finish(0);
        EndModalDialog(window);
        return noErr;
      }
      return eventNotHandledErr;  // Return reaches the default button
    }
    // The test is for Command alone, so plain shortcuts go on to the standard handling, while
    // Command with Shift is filtered like any other key.
    if (event->modifiers == cmdKey || PassesToField(ch)) return eventNotHandledErr;
    if (ch == kTabCharCode || ch == kEnterCharCode || ch == kReturnCharCode) {
      ApplyEdit(focus);
      SetKeyboardFocus(window, _OKCtr, kControlFocusNoPart);
      return noErr;
    }
    if (ch == kEscapeCharCode) {
      // The old text must be back before the focus moves, since losing the focus applies whatever
      // the field then holds.
      EscEdit(focus);
      SetKeyboardFocus(window, _CancelCtr, kControlFocusNoPart);
      return noErr;
    }
    // Returning noErr after the beep swallows the key, so it never reaches the field.
    SysBeep(1);
    return noErr;
  }
  ModalDialogActions actions;
  actions.closeBox = [] { Finish(0); };
  actions.hit = [](int id) {
    switch (id) {
      case 1:
        // Mend: OK applies the fields in its twin's order (value, upper,
        // lower), so text typed and not yet applied counts, and hands back
        // a value inside the range the slider is about to get.
        for (ControlRef field : {_NewValueCtr, _NewMaxCtr, _NewMinCtr}) ApplyEdit(field);
        // The value was checked before the new bounds were applied: with 0 to 100, a value of 80
        // passes, then an upper bound of 50 is typed, and the clamp brings the value to 50.
        _curValue = ClampValue(_curValue, _curMin, _curMax);
        // Has to come after the fields are applied, because it sets isClosing and ApplyEdit would
        // then return at once.
        Finish(1);
        return DialogHit::Ends;
      case 2:
        Finish(0);
        return DialogHit::Ends;
      default:
        return DialogHit::NotMine;
    }
  };
  actions.arrowCursor = false;  // no cursor of its own
  return HandleModalDialogEvent(event, window, actions);
}

}  // namespace carbon
