/*
 * Return or the end of an edit turns the text into value_ and notifies the dialog controller;
 * Escape writes value_ back as text.
 */
#include "dialog/MyTextFieldIntegerGVP.h"

#include <cstdio>

#include "dialog/DialogGlobals.h"

using namespace ui;

void MyTextFieldIntegerGVP::setValue(int32_t v) {
  value_ = v;
  char text[32];
  if (isInteger) std::snprintf(text, sizeof text, "%d", v);
  else std::snprintf(text, sizeof text, "%d.00", v);  // "%0.2f" of a whole number, whatever the locale
  setStringValue(text);
}

void MyTextFieldIntegerGVP::Apply() {
  // Both branches drop the fraction, so "2.75" stores 2, while Apply leaves the typed text as it
  // is.
  value_ = isInteger ? intValue() : SafeInt(doubleValue());
  sendAction(action(), dialogMainControl);
}

void MyTextFieldIntegerGVP::keyUp(const Event& e) {
  if (e.keyCode == kKeyReturn) Apply();
  else if (e.keyCode == kKeyEscape) setValue(value_);
}

void MyTextFieldIntegerGVP::textDidEndEditing(int movement) {
  Apply();
  if (movement != kReturnTextMovement) TextField::textDidEndEditing(movement);
}
