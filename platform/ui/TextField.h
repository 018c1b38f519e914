// Text fields (labels and editable fields) and the window's field editor, the
// text view that does the typing while a field is being edited.
#ifndef TESSERLACE_PLATFORM_UI_TEXTFIELD_H
#define TESSERLACE_PLATFORM_UI_TEXTFIELD_H

#include <algorithm>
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
  bool canBecomeKeyView() override { return acceptsFirstResponder(); }
  virtual bool textShouldEndEditing() { return true; }
  // Editing stopped with `movement`: sends the action on Return (or always,
  // with sendsActionOnEndEditing); Return keeps editing, Tab moves on, anything
  // else ends it.
  virtual void textDidEndEditing(int movement);
  virtual void textDidChange() {}

  // An editable field edits as a desktop's does: a click places the caret
  // (the click that starts the editing selects everything), a drag selects,
  // a double click selects a word, the middle button pastes the selection
  // of the screen.
  void mouseDown(const Event& e) override;
  void mouseDragged(const Event& e) override;
  void mouseUp(const Event& e) override;
  void otherMouseDown(const Event& e) override;

  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

  // While edited: the text's left end in the field (it scrolls to keep the
  // caret in view), and the character boundary nearest to `x`.
  double editedTextX() const;
  size_t editedIndexAt(double x) const;

 private:
  Rect textRect() const;
  size_t indexAt(const Event& e) const;
  std::string text_;
  bool editable_ = false;
  bool selectable_ = false;
  bool bordered_ = false;
  bool bezeled_ = false;
  bool drawsBackground_ = false;
  bool sendsOnEnd_ = false;
  bool dragging_ = false, dragMoved_ = false;
  size_t dragFrom_ = 0;
  Color background_ = Color::White();
  Color textColor_ = Color::Black();
};

// The field editor: one a window, attached to the field being edited, which
// is its next responder (so key-ups reach the field). The selection runs
// from the anchor to the caret (byte offsets at character boundaries).
class TextView : public View {
 public:
  TextView() : View(Rect{}) {}
  TextField* field() const { return field_; }
  void attach(TextField* field);
  void detach();
  const std::string& string() const { return text_; }
  // The caret goes to the end, nothing selected.
  void setString(const std::string& s);
  size_t caret() const { return caret_; }
  size_t selectionStart() const { return std::min(anchor_, caret_); }
  size_t selectionEnd() const { return std::max(anchor_, caret_); }
  bool hasSelection() const { return anchor_ != caret_; }
  std::string selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }
  void selectAll() { setSelection(0, text_.size()); }
  bool isAllSelected() const { return !text_.empty() && selectionStart() == 0 && selectionEnd() == text_.size(); }
  void setSelection(size_t anchor, size_t caret);
  // The word (or the run of spaces) around `pos`.
  void selectWordAt(size_t pos);
  // Offers the selection as the screen's selection (the middle button's).
  void offerSelection();
  // Typed or pasted text in place of the selection.
  void insertText(const std::string& s);
  // Typed text the field has not taken yet.
  bool isPending() const { return field_ && text_ != field_->stringValue(); }
  // How far the text is scrolled to the left (points).
  double scroll() const { return scroll_; }
  void setScroll(double x) { scroll_ = x; }

  // The edit menu's keys: select all, copy, cut, paste (with Command, which
  // is Control here); false for any other key.
  bool performEditShortcut(const Event& e);

  bool acceptsFirstResponder() override { return true; }
  // Typing goes to the field, so a disabled field takes none.
  bool isInputEnabled() const override;
  bool resignFirstResponder() override;
  void keyDown(const Event& e) override;

 private:
  void finish(int movement);
  bool handToWindow(const Event& e);
  void moveCaret(size_t to, bool extend);
  void changed(bool text);
  TextField* field_ = nullptr;
  std::string text_;
  size_t anchor_ = 0, caret_ = 0;
  double scroll_ = 0;
};

using FieldEditor = TextView;

}  // namespace ui

#endif
