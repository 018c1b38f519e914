// The number field of the composite slider: Return applies the typed number
// to the composite, Escape gives up the edit.
#ifndef TESSERLACE_DIALOG_MYTEXTFIELDGVP_H
#define TESSERLACE_DIALOG_MYTEXTFIELDGVP_H

#include "platform/ui/TextField.h"

class MySliderGVP;

class MyTextFieldGVP : public ui::TextField {
 public:
  explicit MyTextFieldGVP(ui::Rect frame) : ui::TextField(frame) {}

  float iValue() const { return iValue_; }
  void setValue(float v) { iValue_ = v; }
  void setOwner(MySliderGVP* owner) { iOwner = owner; }

  // Reads the typed number (locale-free; no number is 0) and hands it to the
  // owner, which clamps it and sends its action unless nothing changed.
  void Apply();
  void keyUp(const ui::Event& e) override;
  void textDidEndEditing(int movement) override;
  // Disabling ends an edit in progress without applying it.
  void setEnabled(bool enabled) override;

 private:
  void ShowOwnerValue();
  float iValue_ = 0;
  MySliderGVP* iOwner = nullptr;
};

#endif
