// A number field of the range editor: Return applies the typed number and
// tells the controller, Escape goes back to the last applied text.
#ifndef TESSERLACE_DIALOG_MYTEXTFIELDRANGEGVP_H
#define TESSERLACE_DIALOG_MYTEXTFIELDRANGEGVP_H

#include <string>

#include "platform/ui/TextField.h"

class MyTextFieldRangeGVP : public ui::TextField {
 public:
  explicit MyTextFieldRangeGVP(ui::Rect frame) : ui::TextField(frame) {}

  // The text of a value in the field's mode ("%d" or "%0.2f").
  std::string StringValue(float v) const;
  // Shows `v` in the field's mode; Escape comes back to this text.
  void Show(float v);
  // Reads the typed number into iValue (locale-free; no number is 0), shows
  // it in the field's mode and sends the action with the field as sender.
  void Apply();
  void keyUp(const ui::Event& e) override;
  void textDidEndEditing(int movement) override;

  float iValue() const { return iValue_; }
  void setIValue(float v) { iValue_ = v; }
  unsigned char isInteger() const { return isInteger_; }
  void setIsInteger(unsigned char on) { isInteger_ = on; }
  ui::Object* iOwner() const { return iOwner_; }
  void setIOwner(ui::Object* owner) { iOwner_ = owner; }

 private:
  float iValue_ = 0;
  ui::Object* iOwner_ = nullptr;
  unsigned char isInteger_ = 0;
  std::string applied_;
};

#endif
