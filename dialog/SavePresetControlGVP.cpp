#include "dialog/SavePresetControlGVP.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/NumberText.h"
#include "host/Alerts.h"
#include "host/PresetFile.h"
#include "platform/ui/Application.h"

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

bool PresetNameFromTyped(const std::string& typed, std::string* name, std::string* why) {
  std::string n = typed;
  static const char kDotExtension[] = ".tslset";
  const size_t ext = sizeof kDotExtension - 1;
  // Only a real extension goes: "tslset" alone, or "mytslset", is a name.
  if (n.size() > ext && strcasecmp(n.c_str() + n.size() - ext, kDotExtension) == 0) n.resize(n.size() - ext);
  if (n.empty()) {
    *why = "The preset needs a name.";
    return false;
  }
  if (n[0] == '.') {
    *why = "A preset name cannot begin with a dot.";
    return false;
  }
  for (unsigned char c : n) {
    if (c == '/' || c == '\\' || c == ':') {
      *why = "A preset name cannot contain \"/\", \"\\\" or \":\".";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      *why = "A preset name cannot contain control characters.";
      return false;
    }
  }
  // A list entry holds 63 bytes: a longer name would be saved and never shown.
  if (n.size() > kPresetEntrySize - 1) {
    char text[96];
    std::snprintf(text, sizeof text, "A preset name can have at most %zu bytes.", kPresetEntrySize - 1);
    *why = text;
    return false;
  }
  *name = n;
  return true;
}

void SavePresetControlGVP::OKPress(Object*) {
  if (iFileName_) {
    std::string name, why;
    const std::string typed = EditedText(*iFileName_);
    if (!typed.empty() && !PresetNameFromTyped(typed, &name, &why)) {
      DebugAlert(why.c_str());  // the window stays open for a better name
      return;
    }
    if (saveParamWindow) saveParamWindow->endEditingFor(iFileName_);
    iFileName_->setStringValue(typed);
  }
  isOk_ = 1;
  Application::shared().stopModalWithCode(1);
}

void SavePresetControlGVP::CancelPress(Object*) {
  isOk_ = 0;
  Application::shared().stopModalWithCode(0);
}

namespace dialog {

int32_t GetSaveName(char* name, PresetListKind kind) {
  SavePresetControlGVP* c = savePresetControl;
  if (!name || !c || !c->iFileName()) return 0;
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
    char question[kPresetNameSize + 96];
    std::snprintf(question, sizeof question, "The file %s.%s already exist!\n Do you want replace it?", name,
                  kPresetExtension);
    if (YesNoAlert(question)) return 2;
  }
}

}  // namespace dialog
