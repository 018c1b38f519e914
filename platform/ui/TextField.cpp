/*
 * Implements the one-line text field and the TextView that edits on its behalf. While a field is
 * being edited, the window's field editor holds the live text, selection and scroll offset, and
 * the field draws from it and maps mouse positions into it. The text goes back to the field when
 * editing finishes or focus leaves, just before the field's action can be sent. Changes to the
 * text or caret pass through changed(), which keeps the caret in view and asks the field to
 * redraw. Actions may destroy the field, its window or the editor, so calls that send them come
 * last or are followed by guard checks.
 */
#include "platform/ui/TextField.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "platform/ui/Application.h"
#include "platform/ui/Text.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace ui {

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setStringValue(const std::string& s) {
  text_ = s;
  // The editor has its own copy of the text, which would otherwise stay on screen and overwrite
  // the new value when editing ends.
  if (isEditing()) window()->fieldEditor()->setString(s);
  setNeedsDisplay();
}

// Generates setters that store the value and request a redraw.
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
  // Return leaves the field in editing with its text selected, so typing replaces it; other
  // movements end the editing, and Tab or Backtab then moves to a neighbouring view.
  if (movement == kReturnTextMovement) {
    if (isEditing()) w->fieldEditor()->selectAll();
    return;
  }
  w->endEditingFor(this);
  if (movement == kTabTextMovement || movement == kBacktabTextMovement)
    w->selectNextKeyView(this, movement == kBacktabTextMovement);
}

Rect TextField::textRect() const {
  const double inset = (bezeled_ || bordered_) ? 3 : 1;
  return InsetRect(bounds(), inset, 1);
}

// The left edge of the edited text, which may lie outside the field. With a text area 100 wide
// starting at 3, centred text 40 wide starts at 33; overflowing text scrolled by 30 starts at -27.
double TextField::editedTextX() const {
  const Rect r = textRect();
  const TextView* ed = isEditing() ? window()->fieldEditor() : nullptr;
  if (!ed) return r.minX();
  const double w = StringWidth(ed->string(), font());
  if (w <= r.width()) {  // it fits: placed as the field places it
    if (alignment() == TextAlignment::Center) return r.minX() + (r.width() - w) / 2;
    if (alignment() == TextAlignment::Right) return r.maxX() - w;
  }
  return r.minX() - ed->scroll();
}

// Finds the character boundary nearest to x by measuring every prefix. With text starting at 3 and
// two characters 8 wide, x = 12 is 9, 1 and 7 away from the boundaries, so the result is index 1.
// On a tie the earlier one wins.
size_t TextField::editedIndexAt(double x) const {
  const TextView* ed = isEditing() ? window()->fieldEditor() : nullptr;
  if (!ed) return 0;
  const std::string& t = ed->string();
  const double x0 = editedTextX();
  size_t best = 0;
  double bestDistance = std::fabs(x - x0);
  for (size_t i = 1; i <= t.size(); ++i) {
    if (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;  // inside a character
    const double d = std::fabs(x - (x0 + StringWidth(t.substr(0, i), font())));
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

size_t TextField::indexAt(const Event& e) const {
  return editedIndexAt(convertPointFromView(e.locationInWindow, nullptr).x);
}

void TextField::mouseDown(const Event& e) {
  if (!editable_ || !isEnabled()) {
    Control::mouseDown(e);
    return;
  }
  // A press does not start editing here; the field must already have the editor by now.
  if (!isEditing()) return;
  TextView* ed = window()->fieldEditor();
  const size_t at = indexAt(e);
  dragging_ = true;
  dragMoved_ = false;
  dragFrom_ = at;
  if (window()->mouseDownGaveFocus()) {
    ed->selectAll();  // the click that starts the editing takes the whole text
  } else if (e.clickCount >= 2) {
    ed->selectWordAt(at);
    // Stops the drag, so that small movements after a double click do not replace the selected
    // word. selectWordAt has already offered it.
    dragging_ = false;
  } else if (e.modifierFlags & kShiftKeyMask) {
    // Extends from the end opposite the caret: with 2 to 5 selected and the caret at 5, a
    // shift-click at 8 selects 2 to 8.
    dragFrom_ = ed->caret() == ed->selectionStart() ? ed->selectionEnd() : ed->selectionStart();
    ed->setSelection(dragFrom_, at);
  } else {
    ed->setSelection(at, at);
  }
}

void TextField::mouseDragged(const Event& e) {
  if (!dragging_ || !isEditing()) return;
  const size_t at = indexAt(e);
  // Until the pointer has left the character it was pressed at, the press's
  // own selection (everything, for the click that starts the editing) holds.
  dragMoved_ = dragMoved_ || at != dragFrom_;
  // dragMoved_ stays set once true, so dragging back to the start empties the selection and does
  // not bring back the press's own.
  if (dragMoved_) window()->fieldEditor()->setSelection(dragFrom_, at);
}

void TextField::mouseUp(const Event&) {
  if (!dragging_) return;
  dragging_ = false;
  // Offered once on release, not at every move of the drag.
  if (isEditing()) window()->fieldEditor()->offerSelection();
}

// As X desktops do: the selection of the screen goes in where the middle
// button is pressed, and the field takes the keyboard.
void TextField::otherMouseDown(const Event& e) {
  if (!editable_ || !isEnabled() || !window()) {
    Control::otherMouseDown(e);
    return;
  }
  Window* w = window();
  // Taking the focus can end another field's editing and send its action, which may destroy this
  // field or the window.
  const ObjectGuard self = guard(), win = w->guard();
  if (!isEditing() && !w->makeFirstResponder(this)) return;
  if (!self || !win || !isEditing()) return;
  std::optional<std::string> text = Application::shared().backend().pasteboardString(Pasteboard::Primary);
  TextView* ed = w->fieldEditor();
  const size_t at = indexAt(e);
  // Collapses the selection at the click, so the inserted text replaces nothing.
  ed->setSelection(at, at);
  if (text) ed->insertText(*text);
}

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  if (bezeled_ || bordered_) DrawFieldBezel(b, background_, drawsBackground_ || bezeled_);
  else if (drawsBackground_) {
    ctx.setFillColor(background_);
    ctx.fillRect(b);
  }
  const bool editing = isEditing();
  Rect textArea = textRect();
  Color color = isEnabled() ? textColor_ : Color::DisabledText();
  // One-line fields show their text in the middle; taller ones from the top.
  const double lh = LineHeight(font());
  // With a line height of 16, a field 22 high is centred and one 32 high starts at the top.
  const bool oneLine = b.height() < 2 * lh;
  if (oneLine) textArea = MakeRect(textArea.minX(), b.midY() - lh / 2, textArea.width(), lh);
  if (!editing) {
    DrawStringInRect(text_, textArea, TextStyle{font(), color, alignment()});
    return;
  }
  const TextView* ed = window()->fieldEditor();
  const std::string& shown = ed->string();
  // The focus: a ring inside the field's edge.
  ctx.setStrokeColor(Color::RGB(0.33, 0.56, 0.94));
  ctx.strokeRect(InsetRect(b, 1.5, 1.5), 2);
  const double x0 = editedTextX();
  auto xAt = [&](size_t i) { return x0 + StringWidth(shown.substr(0, i), font()); };
  ctx.saveGraphicsState();
  // One unit wider on each side, so that a caret at the right edge of the text area is not clipped
  // away.
  ctx.clipToRect(InsetRect(textRect(), -1, 0));
  if (ed->hasSelection()) {
    ctx.setFillColor(Color::RGB(0.7, 0.82, 1));
    const double top = oneLine ? textArea.minY() : textArea.maxY() - lh;
    ctx.fillRect(MakeRect(xAt(ed->selectionStart()), top, xAt(ed->selectionEnd()) - xAt(ed->selectionStart()), lh));
  }
  // Drawn as one line as wide as it is, scrolled so that the caret shows.
  const double wide = StringWidth(shown, font()) + 2;
  // The two spare units keep DrawStringInRect from wrapping the text. Alignment is Left because x0
  // already includes the field's alignment and the scroll.
  DrawStringInRect(shown, MakeRect(x0, textArea.minY(), wide, textArea.height()), TextStyle{font(), color, TextAlignment::Left});
  if (!ed->hasSelection()) {
    // A line one unit wide centred on a half coordinate covers a single column and stays sharp.
    const double x = std::floor(xAt(ed->caret()));
    ctx.setStrokeColor(Color::Black());
    ctx.strokeLine({x + 0.5, textArea.minY()}, {x + 0.5, textArea.maxY()}, 1);
  }
  ctx.restoreGraphicsState();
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
    // A value that does not parse sets the error and leaves the field unchanged.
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

// Starts with the whole text selected, anchor at 0 and caret at the end. field_ has to be set
// before changed(), which returns early without it. A null field leaves the editor empty.
void TextView::attach(TextField* field) {
  field_ = field;
  text_ = field ? field->stringValue() : std::string();
  scroll_ = 0;
  anchor_ = 0;
  caret_ = text_.size();
  setNextResponder(field);
  if (field) field->setNeedsDisplay();
  changed(false);
}

void TextView::detach() {
  // The redraw is requested while field_ still points to the field, which then paints its own text
  // again.
  if (field_) field_->setNeedsDisplay();
  field_ = nullptr;
  setNextResponder(nullptr);
}

bool TextView::isInputEnabled() const { return !field_ || field_->isInputEnabled(); }

// Puts the caret at the end with nothing selected. As changed() gets false, the field's
// textDidChange is not called for text set by the program.
void TextView::setString(const std::string& s) {
  text_ = s;
  anchor_ = caret_ = text_.size();
  changed(false);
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
// Needs pos below the size; at the end it would still return 1.
size_t NextLen(const std::string& s, size_t pos) {
  size_t i = pos + 1;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i - pos;
}
// Clamps to the text and steps back out of the middle of a character, so offsets from outside can
// be used for cutting.
size_t Boundary(const std::string& s, size_t pos) {
  pos = std::min(pos, s.size());
  while (pos > 0 && pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}
// Letters, digits and what joins them in a number or a name.
bool InWord(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '.' || c == '_' || c == '-'; }
bool IsSpace(unsigned char c) { return c == ' '; }
}  // namespace

void TextView::setSelection(size_t anchor, size_t caret) {
  anchor_ = Boundary(text_, anchor);
  caret_ = Boundary(text_, caret);
  changed(false);
}

void TextView::selectWordAt(size_t pos) {
  if (text_.empty()) return;
  pos = Boundary(text_, pos);
  // At the end of the text there is no character to the right, so the one before decides what is
  // selected.
  const size_t probe = pos < text_.size() ? pos : pos - PrevLen(text_, pos);
  const unsigned char kind = static_cast<unsigned char>(text_[probe]);
  // The run holds characters of the same kind as the probed one: word characters, spaces or other
  // punctuation. In "x = 1.5", a double click on the 5 selects "1.5", since the dot counts as part
  // of a word.
  auto same = [&](unsigned char c) {
    return InWord(kind) ? InWord(c) : IsSpace(kind) ? IsSpace(c) : (!InWord(c) && !IsSpace(c));
  };
  size_t from = probe, to = probe + NextLen(text_, probe);
  while (from > 0 && same(static_cast<unsigned char>(text_[from - PrevLen(text_, from)]))) from -= PrevLen(text_, from);
  while (to < text_.size() && same(static_cast<unsigned char>(text_[to]))) to += NextLen(text_, to);
  setSelection(from, to);
  offerSelection();
}

void TextView::offerSelection() {
  if (hasSelection()) Application::shared().backend().setPasteboardString(Pasteboard::Primary, selectedText());
}

// Replaces the selection, so an empty string deletes it. In "abcd" with 1 to 3 selected, "X" gives
// "aXd" with the caret at 2.
void TextView::insertText(const std::string& s) {
  if (!field_) return;
  // One line: line breaks and other control characters do not go in.
  std::string clean;
  for (char c : SanitizeUtf8(s))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean.push_back(c);
  const size_t from = selectionStart();
  text_.replace(from, selectionEnd() - from, clean);
  anchor_ = caret_ = from + clean.size();
  changed(true);
}

// `to` must already be a character boundary, as it is stored without passing through Boundary.
void TextView::moveCaret(size_t to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
  changed(false);
  if (extend) offerSelection();
}

// The field shows the change, scrolled so that the caret is in view.
void TextView::changed(bool text) {
  if (!field_) return;
  const double visible = std::max(1.0, field_->bounds().width() - 8);
  const double caretX = StringWidth(text_.substr(0, caret_), field_->font());
  const double whole = StringWidth(text_, field_->font());
  // Scrolls just far enough: with 100 visible and scroll 0, a caret at 180 gives scroll 80, and a
  // later move to 30 gives 30.
  if (caretX - scroll_ > visible) scroll_ = caretX - visible;
  if (caretX < scroll_) scroll_ = caretX;
  // After a deletion the old scroll may lie past the new end; the clamp pulls the text back so
  // that no needless gap stays on the right.
  scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, whole - visible));
  field_->setNeedsDisplay();
  if (text) field_->textDidChange();  // last: it may take the field away
}

// With nothing typed, Return and Escape are the window's (its default and
// cancel buttons): the edit ends first, so the button finds no field being
// edited. A window without such a button leaves the key to the field.
bool TextView::handToWindow(const Event& e) {
  Window* w = field_ ? field_->window() : nullptr;
  if (!w || !w->hasKeyEquivalent(e)) return false;
  // Ending the edit can send the field's action and so destroy the window. The key counts as used
  // even then.
  const ObjectGuard win = w->guard();
  w->makeFirstResponder(nullptr);
  if (win) w->performKeyEquivalent(e);
  return true;
}

void TextView::finish(int movement) {
  TextField* f = field_;
  if (!f) return;
  // Stored first, so an action that reads the field sees the typed text. While editing, this also
  // moves the caret to the end and drops the selection.
  f->setStringValue(text_);
  f->textDidEndEditing(movement);  // last: it may free the field and this editor
}

bool TextView::resignFirstResponder() {
  TextField* f = field_;
  if (!f) return true;
  // A refusal comes before anything is stored, so the editor keeps its text and the focus.
  if (!f->textShouldEndEditing()) return false;
  f->setStringValue(text_);
  ObjectGuard self = guard();
  f->textDidEndEditing(kOtherTextMovement);
  // The action may have destroyed the editor or attached it to another field, and detaching then
  // would cut off the new edit.
  if (self && field_ == f) detach();
  return true;
}

bool TextView::performEditShortcut(const Event& e) {
  if (!field_ || !(e.modifierFlags & kCommandKeyMask) || (e.modifierFlags & kAlternateKeyMask)) return false;
  Backend& backend = Application::shared().backend();
  switch (e.keyCode) {
    case kKeyA:
      selectAll();
      offerSelection();
      return true;
    case kKeyC:
    case kKeyX:
      // Copy and cut without a selection leave the clipboard alone but still use up the key.
      if (hasSelection()) backend.setPasteboardString(Pasteboard::Clipboard, selectedText());
      if (e.keyCode == kKeyX && hasSelection()) insertText("");
      return true;
    case kKeyV:
      if (std::optional<std::string> text = backend.pasteboardString(Pasteboard::Clipboard)) insertText(*text);
      return true;
    default:
      return false;
  }
}

void TextView::keyDown(const Event& e) {
  if (!field_) return;
  if (e.modifierFlags & kCommandKeyMask) {  // shortcuts belong to others
    View::keyDown(e);
    return;
  }
  const bool shift = e.modifierFlags & kShiftKeyMask;
  switch (e.keyCode) {
    case kKeyReturn:
    case kKeypadEnter:
      if (!isPending() && handToWindow(e)) return;
      finish(kReturnTextMovement);
      return;
    case kKeyTab:
      finish(shift ? kBacktabTextMovement : kTabTextMovement);
      return;
    case kKeyEscape:
      // The field decides what Escape means to typed text (on key-up).
      if (!isPending()) handToWindow(e);
      return;
    case kKeyDelete:
      // Selects the character before the caret, so one deletion path serves both cases. At the
      // start of the text nothing is selected and nothing happens.
      if (!hasSelection() && caret_ > 0) anchor_ = caret_ - PrevLen(text_, caret_);
      if (hasSelection()) insertText("");
      return;
    case kKeyForwardDelete:
      if (!hasSelection() && caret_ < text_.size()) anchor_ = caret_ + NextLen(text_, caret_);
      if (hasSelection()) insertText("");
      return;
    case kKeyLeftArrow:
      // Without Shift a selection collapses to its edge and the caret moves no further: with 2 to
      // 5 selected, Left goes to 2 and Right to 5.
      if (hasSelection() && !shift) moveCaret(selectionStart(), false);
      else moveCaret(caret_ > 0 ? caret_ - PrevLen(text_, caret_) : 0, shift);
      return;
    case kKeyRightArrow:
      if (hasSelection() && !shift) moveCaret(selectionEnd(), false);
      else moveCaret(caret_ < text_.size() ? caret_ + NextLen(text_, caret_) : caret_, shift);
      return;
    case kKeyHome:
      moveCaret(0, shift);
      return;
    case kKeyEnd:
      moveCaret(text_.size(), shift);
      return;
    case kKeyUpArrow:
    case kKeyDownArrow:
      return;
    default: {
      std::string chars = SanitizeUtf8(e.characters);
      // Keys that carry no text or a control character insert nothing, and they leave the
      // selection as it is.
      if (chars.empty() || static_cast<unsigned char>(chars[0]) < 0x20 || chars[0] == 0x7f) return;
      insertText(chars);
      return;
    }
  }
}

}  // namespace ui
