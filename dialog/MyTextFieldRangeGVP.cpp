/*
 * Typed text becomes iValue_, is shown again in the field's format and then reported; applied_
 * keeps that formatted text, so Escape restores it without parsing.
 */
#include "dialog/MyTextFieldRangeGVP.h"

#include "dialog/NumberText.h"

using namespace ui;

std::string MyTextFieldRangeGVP::StringValue(float v) const { return FormatValue(v, isInteger_ != 0); }

void MyTextFieldRangeGVP::Show(float v) {
  applied_ = StringValue(v);
  setStringValue(applied_);
}

void MyTextFieldRangeGVP::Apply() {
  if (!isEnabled()) return;
  iValue_ = ReadTypedNumber(EditedText(*this));
  Show(iValue_);
  sendAction();  // last: the controller may correct the text or close the window
}

void MyTextFieldRangeGVP::keyUp(const Event& e) {
  if (!isEnabled()) return;
  if (e.keyCode == kKeyReturn) Apply();
  else if (e.keyCode == kKeyEscape) setStringValue(applied_);
}

void MyTextFieldRangeGVP::textDidEndEditing(int movement) {
  const ObjectGuard alive = guard();
  Apply();
  // The action sent by Apply may have destroyed this field, so no member is touched before this
  // test.
  if (!alive) return;
  if (movement != kReturnTextMovement) TextField::textDidEndEditing(movement);
}
