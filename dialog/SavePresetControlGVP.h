// The save-preset name window: one field, Save and Cancel, the overwrite
// question, and the name rules that keep a preset inside its folder and
// short enough for a list entry.
#ifndef TESSERLACE_DIALOG_SAVEPRESETCONTROLGVP_H
#define TESSERLACE_DIALOG_SAVEPRESETCONTROLGVP_H

#include <cstdint>
#include <string>

#include "host/PresetLists.h"
#include "host/PresetName.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

class MyCheckBoxGVP;

// Save is enabled exactly while the field holds text (after each key).
class SavePresetTextFieldGVP : public ui::TextField {
 public:
  explicit SavePresetTextFieldGVP(ui::Rect frame) : ui::TextField(frame) {}
  void keyUp(const ui::Event& e) override;
};

class SavePresetControlGVP : public ui::Object, public ui::WindowDelegate {
 public:
  SavePresetControlGVP();  // records savePresetControl
  ~SavePresetControlGVP() override;
  void awakeFromNib() override;

  int32_t showWindow();
  void OKPress(ui::Object* sender);
  void CancelPress(ui::Object* sender);
  void windowWillClose(ui::Window*) override { CancelPress(nullptr); }

  MyCheckBoxGVP* iOK() const { return iOK_; }
  SavePresetTextFieldGVP* iFileName() const { return iFileName_; }
  ui::Window* window() const { return saveParamWindow; }
  signed char isOk() const { return isOk_; }

 private:
  signed char isOk_ = 0;
  ui::Window* saveParamWindow = nullptr;
  MyCheckBoxGVP* iOK_ = nullptr;
  MyCheckBoxGVP* iCancel_ = nullptr;
  SavePresetTextFieldGVP* iFileName_ = nullptr;
};

extern SavePresetControlGVP* savePresetControl;

constexpr char kSavePresetLayoutName[] = "SavePreset";
// Drops the window (and controller) made for a name that was asked for.
void ReleaseSavePresetControl();


namespace dialog {
// 0 cancelled, 1 a new name, 2 replace the preset of that name; the name in
// `name` (kPresetNameSize bytes).
int32_t GetSaveName(char* name, PresetListKind kind);
}

#endif
