/*
 * Turns mouse presses, key equivalents and programmatic clicks into a state change followed by the
 * control's action. A mouse press runs its own event loop until release, while a matching key goes
 * through performClick. Both update the state with advanceState and redraw before sending the
 * action, so the handler reads the new state. Drawing depends on the type: check boxes and radios
 * show a mark beside the title, and the others show a bezel, image and title.
 */
#include "platform/ui/Button.h"

#include <cmath>

#include "platform/ui/Window.h"

namespace ui {

Button::Button(Rect frame) : Control(frame) { setAlignment(TextAlignment::Center); }

void Button::setTitle(const std::string& t) {
  title_ = t;
  setNeedsDisplay();
}

// Check boxes and radios need their title next to the mark, so they become left aligned. Going
// back to another type leaves the alignment as it is.
void Button::setButtonType(ButtonType t) {
  type_ = t;
  if (t == ButtonType::Switch || t == ButtonType::Radio) setAlignment(TextAlignment::Left);
  setNeedsDisplay();
}

void Button::setBezelStyle(int style) {
  bezel_ = style;
  setNeedsDisplay();
}

void Button::setBordered(bool b) {
  bordered_ = b;
  setNeedsDisplay();
}

// Only the sign counts, so state_ is always one of the three constants: 5 becomes on, -3 becomes
// mixed.
void Button::setState(int s) {
  state_ = s > 0 ? kOnState : (s < 0 ? kMixedState : kOffState);
  setNeedsDisplay();
}

// Tests the sign instead of truncating, so 0.4 is on and -0.2 is mixed, where a cast to int would
// make both off. NaN is off.
void Button::setDoubleValue(double v) { setState(std::isnan(v) ? 0 : (v > 0 ? 1 : (v < 0 ? -1 : 0))); }

void Button::setImage(std::shared_ptr<Image> img) {
  image_ = std::move(img);
  setNeedsDisplay();
}

// A mixed button goes to on, since only the on state flips to off. A radio stays on when clicked
// again, and nothing here turns other radios off. Types that fall to the default keep their state.
void Button::advanceState() {
  switch (type_) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
      setState(state_ == kOnState ? kOffState : kOnState);
      break;
    case ButtonType::Radio:
      setState(kOnState);
      break;
    default:
      break;
  }
}

void Button::drawBezelWithFrame(GraphicsContext&, const Rect& frame) const {
  // Push-on-push-off and on-off buttons stay lit while on, so their state shows without a press.
  // Toggle is lit only while highlighted.
  bool lit = isHighlighted() || ((type_ == ButtonType::PushOnPushOff || type_ == ButtonType::OnOff) && state_ == kOnState);
  DrawBezel(frame, bezel_, lit, isEnabled(), isDefaultButton() && type_ != ButtonType::Switch && type_ != ButtonType::Radio);
}

void Button::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  TextStyle style{font(), isEnabled() ? Color::Black() : Color::DisabledText(), alignment()};
  const double lh = LineHeight(font());
  if (type_ == ButtonType::Switch || type_ == ButtonType::Radio) {
    // The title starts a mark's width plus a space from the left edge: 14 + 7 = 21 for a regular
    // control, and 11 + 6 = 17 for a small one, as each length is rounded by itself.
    const double side = scaledMetric(14), gap = side + scaledMetric(7);
    Rect mark = MakeRect(b.minX() + 2, std::floor(b.midY() - side / 2), side, side);
    if (type_ == ButtonType::Switch) DrawCheckBox(mark, state_, isHighlighted(), isEnabled());
    else DrawRadio(mark, state_ == kOnState, isHighlighted(), isEnabled());
    DrawStringInRect(title_, MakeRect(b.minX() + gap, b.midY() - lh / 2, b.width() - gap, lh), style);
    return;
  }
  if (bordered_) drawBezelWithFrame(ctx, b);
  else if (isHighlighted()) {
    ctx.setFillColor(Color::Gray(0, 0.15));
    ctx.fillRect(b);
  }
  if (image_) {
    Size s = image_->size();
    // Rounded down so the image starts on whole coordinates: 25 wide in a 100 wide button at 0, it
    // starts at 37, not 37.5.
    image_->drawAtPoint({std::floor(b.midX() - s.width / 2), std::floor(b.midY() - s.height / 2)}, Rect{},
                        CompositingOperation::SourceOver, isEnabled() ? 1.0 : 0.5);
  }
  if (!title_.empty()) DrawStringInRect(title_, MakeRect(b.minX() + 4, b.midY() - lh / 2, b.width() - 8, lh), style);
}

void Button::mouseDown(const Event& e) {
  if (!isEnabled() || !window()) return;
  Window* w = window();
  const ObjectGuard self = guard();  // a timer may close the window mid-press
  highlight(true);
  display();
  // Takes only left-button drags and releases from the window, and stays in this call until the
  // press ends.
  for (;;) {
    std::optional<Event> next = w->nextEventMatchingMask(MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
    // The guard must be tested first: window() reads a member, which is gone if the button was
    // freed while waiting. A button moved to another window also drops the press, without an
    // action.
    if (!self || window() != w) return;
    if (!next) {  // the input ended mid-press
      highlight(false);
      display();
      return;
    }
    bool inside = PointInRect(convertPointFromView(next->locationInWindow, nullptr), bounds());
    if (next->type == EventType::LeftMouseDragged) {
      // Redraws only when the mouse crosses the edge, not on every drag. Dragging back inside
      // lights the button again.
      if (inside != isHighlighted()) {
        highlight(inside);
        display();
      }
      continue;
    }
    highlight(false);
    if (inside) advanceState();
    display();
    if (inside) sendAction();  // last: the action may close and free the window
    return;
  }
}

bool Button::hasKeyEquivalent(const Event& e) const {
  if (e.type != EventType::KeyDown || keyEquivalent_.empty() || isHiddenOrHasHiddenAncestor() || !isEnabled())
    return false;
  const uint32_t relevant = kCommandKeyMask | kAlternateKeyMask | kControlKeyMask | kShiftKeyMask;
  // The four modifiers must match exactly: with a mask of Command, Command-Shift does not press
  // the button. Other modifier flags are ignored.
  if ((e.modifierFlags & relevant) != (keyMask_ & relevant)) return false;
  bool match = e.characters == keyEquivalent_;
  // Return and Escape are also matched by key code, so keypad Enter presses a Return button
  // whatever characters it sends.
  if (keyEquivalent_ == "\r") match = match || e.keyCode == kKeyReturn || e.keyCode == kKeypadEnter;
  if (keyEquivalent_ == "\x1b") match = match || e.keyCode == kKeyEscape;
  return match;
}

bool Button::performKeyEquivalent(const Event& e) {
  if (!hasKeyEquivalent(e)) return false;
  performClick();
  return true;
}

// Shows the pressed look once, then the new state, with no wait between them. The action comes
// after the last use of the button's members, because its handler may free the button.
void Button::performClick() {
  if (!isEnabled()) return;
  highlight(true);
  display();
  highlight(false);
  advanceState();
  display();
  sendAction();
}

// Keys not handled here go on to Control. A bad value fills in *error, which must not be null, and
// leaves the button unchanged.
bool Button::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key == "title") {
    setTitle(value);
  } else if (key == "type") {
    static const std::pair<const char*, ButtonType> kTypes[] = {
        {"momentary", ButtonType::MomentaryLight}, {"pushOnPushOff", ButtonType::PushOnPushOff},
        {"toggle", ButtonType::Toggle},            {"switch", ButtonType::Switch},
        {"checkbox", ButtonType::Switch},          {"radio", ButtonType::Radio},
        {"momentaryChange", ButtonType::MomentaryChange}, {"onOff", ButtonType::OnOff},
        {"momentaryPushIn", ButtonType::MomentaryPushIn}};
    for (const auto& [name, t] : kTypes)
      if (value == name) {
        setButtonType(t);
        return true;
      }
    *error = "button type \"" + value + "\" is unknown";
    return false;
  } else if (key == "bezel") {
    static const std::pair<const char*, int> kStyles[] = {
        {"rounded", kRoundedBezelStyle},         {"regularSquare", kRegularSquareBezelStyle},
        {"shadowlessSquare", kShadowlessSquareBezelStyle}, {"smallSquare", kSmallSquareBezelStyle},
        {"texturedSquare", kTexturedSquareBezelStyle},     {"roundRect", kRoundRectBezelStyle},
        {"recessed", kRecessedBezelStyle},       {"circular", kCircularBezelStyle}};
    for (const auto& [name, s] : kStyles)
      if (value == name) {
        setBezelStyle(s);
        return true;
      }
    *error = "bezel \"" + value + "\" is unknown";
    return false;
  } else if (key == "bordered") {
    bool b = false;
    if (!ParseBool(value, &b)) {
      *error = "bordered wants yes or no";
      return false;
    }
    setBordered(b);
  } else if (key == "state") {
    if (value == "on") setState(kOnState);
    else if (value == "off") setState(kOffState);
    else if (value == "mixed") setState(kMixedState);
    else {
      *error = "state wants on, off or mixed";
      return false;
    }
  } else if (key == "keyEquivalent") {
    // Storing "\r" also makes this the window's default button as long as the modifier mask is 0.
    if (value == "return") setKeyEquivalent("\r");
    else if (value == "escape") setKeyEquivalent("\x1b");
    else setKeyEquivalent(value);
  } else {
    return Control::setLayoutAttribute(key, value, error);
  }
  return true;
}

}  // namespace ui
