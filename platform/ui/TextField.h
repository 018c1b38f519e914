// Text fields (labels and editable fields) and the window's field editor, the
// text view that does the typing while a field is being edited.
#ifndef TESSERLACE_PLATFORM_UI_TEXTFIELD_H
#define TESSERLACE_PLATFORM_UI_TEXTFIELD_H

#include <string>

#include "platform/ui/Control.h"

namespace ui {

class TextField : public Control {
 public:
  explicit TextField(Rect frame);

  std::string stringValue() const override { return text_; }
  void setStringValue(const std::string& s) override;
  double doubleValue() const override { return ParseLeadingDouble(text_); }
  void setDoubleValue(double v) override { setStringValue(FormatNumber(v)); }
  int intValue() const override { return ParseLeadingInt(text_); }
  std::string title() const override { return text_; }

  bool isEditable() const { return editable_; }
  void setEditable(bool on);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool on) { selectable_ = on; }
  bool isBordered() const { return bordered_; }
  void setBordered(bool on);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool on);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on);
  const Color& backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  bool sendsActionOnEndEditing() const { return sendsOnEnd_; }
  void setSendsActionOnEndEditing(bool on) { sendsOnEnd_ = on; }

  // Being edited: the window's field editor holds the text being typed.
  bool isEditing() const;

  bool acceptsFirstResponder() override { return isEnabled() && editable_; }
  virtual bool textShouldEndEditing() { return true; }
  // Editing stopped with `movement`: sends the action on Return (or always,
  // with sendsActionOnEndEditing); Return keeps editing, Tab moves on, anything
  // else ends it.
  virtual void textDidEndEditing(int movement);
  virtual void textDidChange() {}

  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  std::string text_;
  bool editable_ = false;
  bool selectable_ = false;
  bool bordered_ = false;
  bool bezeled_ = false;
  bool drawsBackground_ = false;
  bool sendsOnEnd_ = false;
  Color background_ = Color::White();
  Color textColor_ = Color::Black();
};

// The field editor: one a window, attached to the field being edited, which
// is its next responder (so key-ups reach the field).
class TextView : public View {
 public:
  TextView() : View(Rect{}) {}
  TextField* field() const { return field_; }
  void attach(TextField* field);
  void detach();
  const std::string& string() const { return text_; }
  void setString(const std::string& s);
  size_t caret() const { return caret_; }
  void selectAll() { allSelected_ = true; }
  bool isAllSelected() const { return allSelected_; }
  // Typed text the field has not taken yet.
  bool isPending() const { return field_ && text_ != field_->stringValue(); }

  bool acceptsFirstResponder() override { return true; }
  // Typing goes to the field, so a disabled field takes none.
  bool isInputEnabled() const override;
  bool resignFirstResponder() override;
  void keyDown(const Event& e) override;

 private:
  void finish(int movement);
  bool handToWindow(const Event& e);
  TextField* field_ = nullptr;
  std::string text_;
  size_t caret_ = 0;
  bool allSelected_ = false;
};

using FieldEditor = TextView;

}  // namespace ui

#endif
