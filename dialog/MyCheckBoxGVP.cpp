#include "dialog/MyCheckBoxGVP.h"

using namespace ui;

void MyCheckBoxGVP::setMyCaption(const std::string& caption) {
  MyCaption = caption;
  zDictAttributes = TextStyle{Font::systemFont(Font::smallSystemFontSize()), Color::Black(), TextAlignment::Center};
  setNeedsDisplay();
}

// A button's coordinates run downwards from its top, so "7 points down" puts
// the caption's first line 7 points below the top edge.
Rect MyCheckBoxGVP::CaptionRect() const {
  Rect b = bounds();
  return MakeRect(b.minX() + AligmentCorrect, b.minY() - 7, b.width(), b.height());
}

TextStyle MyCheckBoxGVP::CaptionStyle() const {
  TextStyle s = zDictAttributes;
  s.color = isEnabled() ? Color::Black() : Color::DisabledText();
  return s;
}

void MyCheckBoxGVP::drawRect(GraphicsContext& ctx, const Rect& dirty) {
  Button::drawRect(ctx, dirty);
  if (isHiddenOrHasHiddenAncestor() || bezelStyle() != kRoundedBezelStyle || MyCaption.empty()) return;
  DrawStringInRect(MyCaption, CaptionRect(), CaptionStyle());
}

void MyCheckBoxGVP::mouseDown(const Event&) {
  if (!isEnabled()) return;
  highlight(true);
  display();
}

void MyCheckBoxGVP::mouseUp(const Event&) {
  if (!isEnabled()) return;  // a disabled button neither flips nor sends
  setState(state() == kOnState ? kOffState : kOnState);
  highlight(false);
  display();
  sendAction();  // last: the action may close the window and free the button
}
