/*
 * Connects a number field to its picker in both directions: an applied entry goes into the
 * picker's pair of values and out through the picker's action, and a restore rewrites the text
 * from the picker. Which half of the pair a field edits is decided by comparing its own address
 * with the picker's two field outlets.
 */
#include "dialog/MyBlickEditGVP.h"

#include "dialog/MyBlickGVP.h"

// The layout may name the owner (iOwner); the dialog names the centre's.
MyBlickTextFieldGVP::MyBlickTextFieldGVP(ui::Rect frame) : ApplyingField(frame) { RegisterOutlet("iOwner", &iOwner); }

bool MyBlickTextFieldGVP::isFirst() const { return iOwner && iOwner->iAlphaBlickE() == this; }

bool MyBlickTextFieldGVP::OwnerTakesInput() const { return !iOwner || iOwner->isEnabled(); }

void MyBlickTextFieldGVP::Apply() {
  const float v = ReadValue();
  value_ = v;
  MyBlickGVP* owner = iOwner;
  if (!owner) return;
  const bool first = isFirst();
  if (!first && owner->iBetaBlickE() != this) return;
  if (owner->isCrossHair()) {
    // The setter takes a whole point, so the current one is read first and only this field's half
    // is replaced.
    float x = 0, y = 0;
    owner->GetCrossHairValues(&x, &y);
    (first ? x : y) = v;
    owner->SetCrossHairValues(x, y);
  } else {
    if (v == (first ? owner->AlphaValue() : owner->iBetaValue())) return;
    if (first) owner->SetAlphaValue(v);
    else owner->SetBetaValue(v);
    // SetAlphaValue and SetBetaValue only store the number, so the stepper is brought along here;
    // otherwise its next step would start from the old angle.
    if (MyBlickStepperGVP* s = first ? owner->iAlphaBlickS() : owner->iBetaBlickS()) s->setDoubleValue(v);
  }
  owner->setNeedsDisplay();
  owner->sendAction();  // last: the action may free the field and the picker
}

void MyBlickTextFieldGVP::Restore() {
  if (!iOwner) return;
  float v = 0;
  if (iOwner->isCrossHair()) {
    float x = 0, y = 0;
    iOwner->GetCrossHairValues(&x, &y);
    v = isFirst() ? x : y;
  } else {
    v = isFirst() ? iOwner->AlphaValue() : iOwner->iBetaValue();
  }
  setStringValue(MyBlickGVP::StringValue(v));
}

void MyBlickTextFieldGVP::AllowToolTip(unsigned char allow) {
  if (!allow) {
    iToolTip = toolTip();
    removeAllToolTips();
  } else {
    setToolTip(iToolTip);
  }
}
