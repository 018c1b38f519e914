#include "platform/ui/TextField.h"

#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace ui {

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setStringValue(const std::string& s) {
  text_ = s;
  if (isEditing()) window()->fieldEditor()->setString(s);
  setNeedsDisplay();
}

#define TESSERLACE_FIELD_SETTER(name, member, type) \
  void TextField::name(type v) {                      \
    member = v;                                       \
    setNeedsDisplay();                                \
  }
TESSERLACE_FIELD_SETTER(setEditable, editable_, bool)
TESSERLACE_FIELD_SETTER(setBordered, bordered_, bool)
TESSERLACE_FIELD_SETTER(setBezeled, bezeled_, bool)
TESSERLACE_FIELD_SETTER(setDrawsBackground, drawsBackground_, bool)
TESSERLACE_FIELD_SETTER(setBackgroundColor, background_, const Color&)
TESSERLACE_FIELD_SETTER(setTextColor, textColor_, const Color&)
#undef TESSERLACE_FIELD_SETTER

bool TextField::isEditing() const {
  Window* w = window();
  return w && w->fieldEditor()->field() == this;
}

void TextField::textDidEndEditing(int movement) {
  Window* w = window();
  ObjectGuard self = guard(), win = w ? w->guard() : ObjectGuard();
  if (movement == kReturnTextMovement || sendsOnEnd_) sendAction();
  if (!self || !win || window() != w) return;  // the action took the field (or its window) away
  if (movement == kReturnTextMovement) {
    if (isEditing()) w->fieldEditor()->selectAll();
    return;
  }
  w->endEditingFor(this);
  if (movement == kTabTextMovement || movement == kBacktabTextMovement)
    w->selectNextKeyView(this, movement == kBacktabTextMovement);
}

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  if (bezeled_ || bordered_) DrawFieldBezel(b, background_, drawsBackground_ || bezeled_);
  else if (drawsBackground_) {
    ctx.setFillColor(background_);
    ctx.fillRect(b);
  }
  const bool editing = isEditing();
  const std::string& shown = editing ? window()->fieldEditor()->string() : text_;
  const double inset = (bezeled_ || bordered_) ? 3 : 1;
  Rect textRect = InsetRect(b, inset, 1);
  Color color = isEnabled() ? textColor_ : Color::DisabledText();
  if (editing && window()->fieldEditor()->isAllSelected() && !shown.empty()) {
    ctx.setFillColor(Color::RGB(0.7, 0.82, 1));
    Size s = MeasureString(shown, font());
    ctx.fillRect(MakeRect(textRect.minX(), textRect.maxY() - s.height - 1, std::min(s.width, textRect.width()), s.height));
  }
  // One-line fields show their text in the middle; taller ones from the top.
  const double lh = LineHeight(font());
  if (b.height() < 2 * lh) textRect = MakeRect(textRect.minX(), b.midY() - lh / 2, textRect.width(), lh);
  DrawStringInRect(shown, textRect, TextStyle{font(), color, alignment()});
  if (editing && !window()->fieldEditor()->isAllSelected()) {
    const TextView* ed = window()->fieldEditor();
    double x = textRect.minX() + StringWidth(shown.substr(0, ed->caret()), font());
    ctx.setStrokeColor(Color::Black());
    ctx.strokeLine({x + 0.5, textRect.minY()}, {x + 0.5, textRect.maxY()}, 1);
  }
}

bool TextField::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  bool b = false;
  double n[3];
  if (key == "text") {
    setStringValue(value);
  } else if (key == "editable" || key == "selectable" || key == "bordered" || key == "bezeled" ||
             key == "drawsBackground" || key == "sendsActionOnEndEditing") {
    if (!ParseBool(value, &b)) {
      *error = key + " wants yes or no";
      return false;
    }
    if (key == "editable") setEditable(b);
    else if (key == "selectable") setSelectable(b);
    else if (key == "bordered") setBordered(b);
    else if (key == "bezeled") setBezeled(b);
    else if (key == "drawsBackground") setDrawsBackground(b);
    else setSendsActionOnEndEditing(b);
  } else if (key == "textColor" || key == "backgroundColor") {
    if (!ParseNumbers(value, n, 3)) {
      *error = key + " wants r,g,b from 0 to 255";
      return false;
    }
    Color c = Color::Bytes(SafeInt(n[0]), SafeInt(n[1]), SafeInt(n[2]));
    if (key == "textColor") setTextColor(c);
    else setBackgroundColor(c);
  } else {
    return Control::setLayoutAttribute(key, value, error);
  }
  return true;
}

void TextView::attach(TextField* field) {
  field_ = field;
  text_ = field ? field->stringValue() : std::string();
  caret_ = text_.size();
  allSelected_ = true;
  setNextResponder(field);
  if (field) field->setNeedsDisplay();
}

void TextView::detach() {
  if (field_) field_->setNeedsDisplay();
  field_ = nullptr;
  setNextResponder(nullptr);
}

bool TextView::isInputEnabled() const { return !field_ || field_->isInputEnabled(); }

void TextView::setString(const std::string& s) {
  text_ = s;
  caret_ = text_.size();
  if (field_) field_->setNeedsDisplay();
}

// With nothing typed, Return and Escape are the window's (its default and
// cancel buttons): the edit ends first, so the button finds no field being
// edited. A window without such a button leaves the key to the field.
bool TextView::handToWindow(const Event& e) {
  Window* w = field_ ? field_->window() : nullptr;
  if (!w || !w->hasKeyEquivalent(e)) return false;
  const ObjectGuard win = w->guard();
  w->makeFirstResponder(nullptr);
  if (win) w->performKeyEquivalent(e);
  return true;
}

void TextView::finish(int movement) {
  TextField* f = field_;
  if (!f) return;
  f->setStringValue(text_);
  f->textDidEndEditing(movement);  // last: it may free the field and this editor
}

bool TextView::resignFirstResponder() {
  TextField* f = field_;
  if (!f) return true;
  if (!f->textShouldEndEditing()) return false;
  f->setStringValue(text_);
  ObjectGuard self = guard();
  f->textDidEndEditing(kOtherTextMovement);
  if (self && field_ == f) detach();
  return true;
}

namespace {
// Bytes of the UTF-8 character that ends at `pos` / starts at `pos`.
size_t PrevLen(const std::string& s, size_t pos) {
  size_t i = pos;
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return pos - i;
}
size_t NextLen(const std::string& s, size_t pos) {
  size_t i = pos + 1;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i - pos;
}
}  // namespace

void TextView::keyDown(const Event& e) {
  if (!field_) return;
  if (e.modifierFlags & kCommandKeyMask) {  // shortcuts belong to others
    View::keyDown(e);
    return;
  }
  switch (e.keyCode) {
    case kKeyReturn:
    case kKeypadEnter:
      if (!isPending() && handToWindow(e)) return;
      finish(kReturnTextMovement);
      return;
    case kKeyTab:
      finish(e.modifierFlags & kShiftKeyMask ? kBacktabTextMovement : kTabTextMovement);
      return;
    case kKeyEscape:
      // The field decides what Escape means to typed text (on key-up).
      if (!isPending()) handToWindow(e);
      return;
    case kKeyDelete:
      if (allSelected_) text_.clear(), caret_ = 0;
      else if (caret_ > 0) {
        size_t n = PrevLen(text_, caret_);
        text_.erase(caret_ - n, n);
        caret_ -= n;
      }
      break;
    case kKeyForwardDelete:
      if (allSelected_) text_.clear(), caret_ = 0;
      else if (caret_ < text_.size()) text_.erase(caret_, NextLen(text_, caret_));
      break;
    case kKeyLeftArrow:
      if (allSelected_) caret_ = 0;
      else if (caret_ > 0) caret_ -= PrevLen(text_, caret_);
      break;
    case kKeyRightArrow:
      if (!allSelected_ && caret_ < text_.size()) caret_ += NextLen(text_, caret_);
      else caret_ = text_.size();
      break;
    case kKeyUpArrow:
    case kKeyDownArrow:
      break;
    default: {
      std::string chars = SanitizeUtf8(e.characters);
      if (chars.empty() || static_cast<unsigned char>(chars[0]) < 0x20 || chars[0] == 0x7f) return;
      if (allSelected_) {
        text_.clear();
        caret_ = 0;
      }
      text_.insert(caret_, chars);
      caret_ += chars.size();
      break;
    }
  }
  allSelected_ = false;
  field_->setNeedsDisplay();
  field_->textDidChange();
}

}  // namespace ui
