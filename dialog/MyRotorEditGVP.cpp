#include "dialog/MyRotorEditGVP.h"

#include "dialog/MyRotorGVP.h"

bool MyRotorTextFieldGVP::OwnerTakesInput() const { return !iOwner || iOwner->isEnabled(); }

void MyRotorTextFieldGVP::Apply() {
  const float v = ReadValue();
  value_ = v;
  MyRotorGVP* owner = iOwner;
  if (!owner) return;
  if (v == owner->iValue()) {  // nothing to send; the text shows the number it was read as
    setStringValue(MyRotorGVP::StringValue(v));
    return;
  }
  const float applied = owner->ApplyValue(v);
  // The field shows what the dial took (a value past the turn limit is cut).
  setStringValue(MyRotorGVP::StringValue(applied));
  if (owner->iStepper()) owner->iStepper()->setDoubleValue(owner->AlphaW());
  owner->sendAction();  // last: the action may free the field and the dial
}

void MyRotorTextFieldGVP::Restore() {
  if (iOwner) setStringValue(MyRotorGVP::StringValue(iOwner->iValue()));
}
