// A number field that applies its value to an owner: Return applies (and
// keeps editing), Escape shows the owner's value again, ending the editing
// otherwise applies and then ends it as any field does.
#ifndef TESSERLACE_DIALOG_APPLYINGFIELD_H
#define TESSERLACE_DIALOG_APPLYINGFIELD_H

#include "platform/ui/TextField.h"

class ApplyingField : public ui::TextField {
 public:
  explicit ApplyingField(ui::Rect frame) : ui::TextField(frame) {}

  // The field's number: the leading number of its text, 0 without one.
  float iValue() const { return value_; }
  void setValue(float v) { value_ = v; }
  virtual void Apply() = 0;

  bool textShouldEndEditing() override { return true; }
  void keyUp(const ui::Event& e) override;
  void textDidEndEditing(int movement) override;

 protected:
  // Puts the owner's current value back into the text.
  virtual void Restore() = 0;
  // Whether the owner takes keys now (a disabled owner ignores them).
  virtual bool OwnerTakesInput() const = 0;
  float ReadValue() const { return floatValue(); }
  float value_ = 0;

 private:
};

#endif
