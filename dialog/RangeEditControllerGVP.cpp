/*
 * Runs the range editor as a modal session on the controller's own copies of a value, its current
 * bounds and its allowed bounds. The caller fills these through the setters, then calls
 * showWindow, which fills the controls and blocks until OK or Cancel stops the loop. Field actions
 * write checked numbers back into the copies as the user edits. The caller's own variables stay
 * untouched until it reads the copies back after a result of 1, so Cancel has nothing to undo.
 */
#include "dialog/RangeEditControllerGVP.h"

#include "host/Alerts.h"
#include "dialog/DialogGlobals.h"
#include "dialog/NumberText.h"
#include "dialog/RangeRules.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

using namespace ui;

RangeEditControllerGVP* rangeEditController = nullptr;

RangeEditControllerGVP::RangeEditControllerGVP() {
  rangeEditController = this;
  RegisterOutlet("rangeWindow", &rangeWindow);
  RegisterOutlet("iOKBtn", &iOKBtn);
  RegisterOutlet("iCancelBtn", &iCancelBtn);
  RegisterOutlet("iValueL", &iValueL);
  RegisterOutlet("iCurRangeL", &iCurRangeL);
  RegisterOutlet("iValTypeL", &iValTypeL);
  RegisterOutlet("iAllowedRangeL", &iAllowedRangeL);
  RegisterOutlet("iValueE", &iValueE);
  RegisterOutlet("iCurMinE", &iCurMinE);
  RegisterOutlet("iCurMaxE", &iCurMaxE);
  RegisterAction("OKPress:", [this](Object* s) { OKPress(s); });
  RegisterAction("CancelPress:", [this](Object* s) { CancelPress(s); });
  RegisterAction("iValueEChanged:", [this](Object* s) { iValueEChanged(s); });
  RegisterAction("iCurMinEChanged:", [this](Object* s) { iCurMinEChanged(s); });
  RegisterAction("iCurMaxEChanged:", [this](Object* s) { iCurMaxEChanged(s); });
}

// A controller made later may have taken over the global, and its registration must survive this
// one's end.
RangeEditControllerGVP::~RangeEditControllerGVP() {
  if (rangeEditController == this) rangeEditController = nullptr;
}

void RangeEditControllerGVP::awakeFromNib() {
  if (iOKBtn) iOKBtn->setMyCaption("OK");
  if (iCancelBtn) iCancelBtn->setMyCaption("Cancel");
}

bool RangeEditControllerGVP::isShowing() const {
  return showing_ && rangeWindow && Application::shared().modalWindow() == rangeWindow;
}

int32_t RangeEditControllerGVP::showWindow() {
  if (!pluginBundle) {
    DebugAlert("Error get Bundle with Identifier");
    return 0;
  }
  // A second call during an open session returns 0, which ShowRangeDlg treats like Cancel.
  if (!rangeWindow || showing_) return 0;
  showing_ = true;
  rangeWindow->makeKeyAndOrderFront();
  SetControllers();
  // Blocks until the loop stops. The code is passed on as it is, so it can be something other than
  // 0 or 1.
  const int code = Application::shared().runModalForWindow(rangeWindow);
  // An edit left open is dropped; the next showing fills the fields anew.
  if (FieldEditor* editor = rangeWindow->fieldEditor(); editor->field()) rangeWindow->endEditingFor(editor->field());
  rangeWindow->orderOut();
  showing_ = false;
  return code;
}

// The labels keep the numbers from the opening, since the change handlers update only the fields
// and the copies.
void RangeEditControllerGVP::SetControllers() {
  const bool integer = isInteger_ != 0;
  if (iValTypeL) iValTypeL->setStringValue(integer ? "Integer" : "Float");
  if (iValueL) iValueL->setStringValue(FormatValue(CurValue_, integer));
  if (iCurRangeL) iCurRangeL->setStringValue(FormatRange(CurMin_, CurMax_, integer));
  if (iAllowedRangeL) iAllowedRangeL->setStringValue(FormatRange(AllowedMin_, AllowedMax_, integer));
  const std::pair<MyTextFieldRangeGVP*, float> fields[] = {{iValueE, CurValue_}, {iCurMinE, CurMin_}, {iCurMaxE, CurMax_}};
  for (auto [field, v] : fields) {
    if (!field) continue;
    field->setIsInteger(isInteger_);
    field->setIValue(v);
    field->Show(v);
  }
}

void RangeEditControllerGVP::Correct(MyTextFieldRangeGVP* field, float v) {
  if (field) field->Show(v);
  Application::shared().beep();
}

void RangeEditControllerGVP::iCurMaxEChanged(Object*) {
  if (!iCurMaxE) return;
  if (CorrectUpperBound(iCurMaxE->iValue(), CurMin_, AllowedMin_, AllowedMax_, &CurMax_)) Correct(iCurMaxE, CurMax_);
}

void RangeEditControllerGVP::iCurMinEChanged(Object*) {
  if (!iCurMinE) return;
  if (CorrectLowerBound(iCurMinE->iValue(), CurMax_, AllowedMin_, AllowedMax_, &CurMin_)) Correct(iCurMinE, CurMin_);
}

// The value is checked against the current bounds, not the allowed ones, so widening the range has
// to be applied first.
void RangeEditControllerGVP::iValueEChanged(Object*) {
  if (!iValueE) return;
  if (CorrectValue(iValueE->iValue(), CurMin_, CurMax_, &CurValue_)) {
    iValueE->setIValue(CurValue_);
    Correct(iValueE, CurValue_);
  }
}

// Apply takes in text still being typed. With a range of 0 to 100, a value of 80 is accepted
// first; if the maximum then becomes 50, the final clamp brings the value to 50.
void RangeEditControllerGVP::OKPress(Object*) {
  if (!isShowing()) return;
  if (iValueE) iValueE->Apply();
  if (iCurMaxE) iCurMaxE->Apply();
  if (iCurMinE) iCurMinE->Apply();
  // The bounds may have moved past the value just applied: hand back a value
  // inside the range the slider is about to get.
  CurValue_ = ClampValue(CurValue_, CurMin_, CurMax_);
  Application::shared().stopModalWithCode(1);
}

// windowWillClose passes a null sender, so both casts are skipped over and a closing window goes
// straight to ending the session.
void RangeEditControllerGVP::CancelPress(Object* sender) {
  auto* view = dynamic_cast<View*>(sender);
  Window* w = view ? view->window() : nullptr;
  if (w && dynamic_cast<TextView*>(w->firstResponder())) {
    // Cancel while a field is edited only leaves the field, as Escape would.
    Event escape;
    escape.type = EventType::KeyUp;
    escape.window = w;
    escape.keyCode = kKeyEscape;
    // Escape must be sent while the text view is still first responder; clearing the responder
    // first would leave it without the key.
    w->firstResponder()->keyUp(escape);
    w->makeFirstResponder(nullptr);
    return;
  }
  // Only the editor's own modal session: a close at any other time must not
  // end the dialog's loop.
  if (isShowing()) Application::shared().stopModalWithCode(0);
}
