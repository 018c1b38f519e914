// A number field that sends its value to the dialog controller.
#ifndef TESSERLACE_DIALOG_MYTEXTFIELDINTEGERGVP_H
#define TESSERLACE_DIALOG_MYTEXTFIELDINTEGERGVP_H

#include <cstdint>

#include "platform/ui/TextField.h"

class MyTextFieldIntegerGVP : public ui::TextField {
 public:
  explicit MyTextFieldIntegerGVP(ui::Rect frame) : ui::TextField(frame) {}
  void awakeFromNib() override { isInteger = 0; }

  void SetInteger(signed char on) { isInteger = on; }
  int32_t iValue() const { return value_; }
  // Shows the value: "%d" in integer mode, else two decimals.
  void setValue(int32_t v);
  // Reads the text (truncating a fraction) and sends the action to the
  // dialog controller.
  void Apply();

  bool textShouldEndEditing() override { return true; }
  void keyUp(const ui::Event& e) override;
  void textDidEndEditing(int movement) override;

 private:
  int32_t value_ = 0;
  signed char isInteger = 0;
};

#endif
