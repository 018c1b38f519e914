#include "dialog/MyTextFieldGVP.h"

#include "dialog/MySliderGVP.h"
#include "dialog/NumberText.h"
#include "platform/ui/Window.h"

using namespace ui;

void MyTextFieldGVP::ShowOwnerValue() {
  if (iOwner) setStringValue(iOwner->StringValue(iOwner->Value()));
}

void MyTextFieldGVP::Apply() {
  if (!isEnabled()) return;
  float v = ReadTypedNumber(EditedText(*this));
  iValue_ = v;
  if (!iOwner) return;
  if (iOwner->Value() == v) {
    ShowOwnerValue();  // "abc" on a value of 0 still shows the number
    return;
  }
  v = iOwner->ApplyValue(v);
  // The field always shows what was applied, typed text and clamping alike.
  ShowOwnerValue();
  iOwner->ShowInParts(v);
  iOwner->sendAction();  // last: the action may close the window
}

void MyTextFieldGVP::keyUp(const Event& e) {
  if (!isEnabled()) return;
  if (e.keyCode == kKeyReturn) Apply();
  else if (e.keyCode == kKeyEscape) ShowOwnerValue();
}

void MyTextFieldGVP::textDidEndEditing(int movement) {
  const ObjectGuard alive = guard();
  Apply();
  if (!alive) return;
  if (movement != kReturnTextMovement) TextField::textDidEndEditing(movement);
}

void MyTextFieldGVP::setEnabled(bool enabled) {
  if (!enabled && isEditing()) {
    window()->endEditingFor(this);
    ShowOwnerValue();
  }
  TextField::setEnabled(enabled);
}
