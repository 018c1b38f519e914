/*
 * Asks for a preset name in a modal window and leaves the checked name in the caller's buffer.
 * GetSaveName finds or loads the controller, fills the field and runs showWindow, whose modal loop
 * ends when OKPress or CancelPress hands it a code. The controller is reached through
 * savePresetControl and kept between calls until ReleaseSavePresetControl drops it.
 */
#include "dialog/SavePresetControlGVP.h"

#include <cstdio>
#include <cstring>

#include <memory>

#include "dialog/DialogClasses.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/NumberText.h"
#include "host/Alerts.h"
#include "host/PresetName.h"
#include "host/PresetFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layout.h"

using ui::Application;
using ui::Object;

SavePresetControlGVP* savePresetControl = nullptr;

void SavePresetTextFieldGVP::keyUp(const ui::Event& e) {
  if (savePresetControl && savePresetControl->iOK())
    savePresetControl->iOK()->setEnabled(!EditedText(*this).empty());
  ui::TextField::keyUp(e);
}

SavePresetControlGVP::SavePresetControlGVP() {
  savePresetControl = this;
  RegisterOutlet("saveParamWindow", &saveParamWindow);
  RegisterOutlet("iOK", &iOK_);
  RegisterOutlet("iCancel", &iCancel_);
  RegisterOutlet("iFileName", &iFileName_);
  RegisterAction("OKPress:", [this](Object* s) { OKPress(s); });
  RegisterAction("CancelPress:", [this](Object* s) { CancelPress(s); });
}

SavePresetControlGVP::~SavePresetControlGVP() {
  // A controller destroyed after a newer one has registered leaves the newer one's pointer alone.
  if (savePresetControl == this) savePresetControl = nullptr;
}

void SavePresetControlGVP::awakeFromNib() {
  if (iOK_) iOK_->setMyCaption("Save");
  if (iCancel_) iCancel_->setMyCaption("Cancel");
}

int32_t SavePresetControlGVP::showWindow() {
  if (!saveParamWindow) return 0;
  saveParamWindow->setDelegate(this);
  saveParamWindow->makeKeyAndOrderFront();
  if (iFileName_) saveParamWindow->makeFirstResponder(iFileName_);
  const int code = Application::shared().runModalForWindow(saveParamWindow);
  saveParamWindow->orderOut();
  return code == 1 ? 1 : 0;
}

// Empty text skips the name check and still ends the loop with 1; GetSaveName then finds the field
// empty and returns 0, as for a cancel.
void SavePresetControlGVP::OKPress(Object*) {
  if (iFileName_) {
    std::string name, why;
    const std::string typed = EditedText(*iFileName_);
    if (!typed.empty() && !PresetNameFromTyped(typed, &name, &why)) {
      DebugAlert(why.c_str());  // the window stays open for a better name
      return;
    }
    if (saveParamWindow) saveParamWindow->endEditingFor(iFileName_);
    // GetSaveName reads the field's stringValue() after the window has gone, so the typed text is
    // stored there once editing has ended.
    iFileName_->setStringValue(typed);
  }
  isOk_ = 1;
  Application::shared().stopModalWithCode(1);
}

// windowWillClose comes here too, so closing the window ends the modal loop with 0 just as Cancel
// does.
void SavePresetControlGVP::CancelPress(Object*) {
  isOk_ = 0;
  Application::shared().stopModalWithCode(0);
}

namespace {

// The window comes from its own layout, whose controller takes over
// savePresetControl, the first time a name is asked for.
std::unique_ptr<ui::Layout> gSaveLayout;

SavePresetControlGVP* MakeSavePresetControl() {
  gSaveLayout = LoadWindowLayout(kSavePresetLayoutName, "The preset name cannot be asked for: ");
  return gSaveLayout ? savePresetControl : nullptr;
}

}  // namespace

// The controller's destructor clears savePresetControl, so the next GetSaveName loads the layout
// afresh.
void ReleaseSavePresetControl() { gSaveLayout.reset(); }

namespace dialog {

int32_t GetSaveName(char* name, PresetListKind kind) {
  if (!name) return 0;
  SavePresetControlGVP* c = savePresetControl ? savePresetControl : MakeSavePresetControl();
  if (!c || !c->iFileName()) return 0;
  if (!name[0]) std::snprintf(name, kPresetNameSize, "%s", "PresetName");
  for (;;) {
    c->iFileName()->setStringValue(name);
    if (c->iOK()) c->iOK()->setEnabled(name[0] != 0);
    if (c->showWindow() != 1) return 0;
    const std::string typed = c->iFileName()->stringValue();
    if (typed.empty()) return 0;
    std::string chosen, why;
    if (!PresetNameFromTyped(typed, &chosen, &why)) return 0;  // OK refused it already
    std::snprintf(name, kPresetNameSize, "%s", chosen.c_str());
    if (!FileIsPresent(name, kind)) return 1;
    // On No the loop goes round with the chosen name back in the field, ready to be altered.
    if (YesNoAlert(OverwriteQuestion(name).c_str())) return 2;
  }
}

}  // namespace dialog
