/*
 * Makes a static text field act as a link by keeping its own enabled, hovered, pressed and visited
 * flags and deriving the text colour and the underline from them. Tracking events maintain the
 * hover flag, mouseDown follows a press up to its release in a loop of its own and sends the
 * action, and drawRect adds the underline after the base field has drawn. The three creation
 * functions build on one another, each adding settings to the text the one before made, and the
 * parent view owns the result.
 */
#include "dialog/ClickableTextGVP.h"

#include <cmath>

#include "host/Globals.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Window.h"

// The host's globals bring a Mac Rect of their own: name ours one by one.
using ui::Color;
using ui::Cursor;
using ui::Event;
using ui::EventType;
using ui::Font;
using ui::GraphicsContext;
using ui::MakeRect;
using ui::View;
using ui::Window;

ClickableTextGVP::ClickableTextGVP(ui::Rect frame) : TextField(frame) { finishInitialization(); }

void ClickableTextGVP::finishInitialization() {
  setBordered(false);
  setBezeled(false);
  setDrawsBackground(false);
  setEditable(false);
  setSelectable(false);
  setEnabled(true);
  setTextColor(basicClickableTextColor());
  isEnable = 1;
  // The rectangle is in the view's own coordinates, hence the origin 0, 0 whatever the frame's
  // position.
  addTrackingArea(MakeRect(0, 0, frame().width(), frame().height()),
                  ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved | ui::kTrackingActiveAlways, this);
}

void ClickableTextGVP::awakeFromNib() {
  if (window()) window()->setAcceptsMouseMovedEvents(true);
}

Color ClickableTextGVP::basicClickableTextColor() {
  // A default is filled in on first use, so an empty optional means "not chosen yet"; the other
  // three colours work the same way.
  if (!iBasicColor) iBasicColor = Color::RGB(0, 53 / 255.0, 241 / 255.0);
  return *iBasicColor;
}
Color ClickableTextGVP::trackingClickableTextColor() {
  if (!iTrackingColor) iTrackingColor = Color::RGB(1, 0, 0);
  return *iTrackingColor;
}
Color ClickableTextGVP::visitedClickableTextColor() {
  if (!iVisitedColor) iVisitedColor = Color::RGB(85 / 255.0, 40 / 255.0, 141 / 255.0);
  return *iVisitedColor;
}
Color ClickableTextGVP::disableClickableTextColor() {
  if (!iDisabledColor) iDisabledColor = Color::Gray(127 / 255.0);
  return *iDisabledColor;
}

Color ClickableTextGVP::RestingColor() { return beenClicked_ ? visitedClickableTextColor() : basicClickableTextColor(); }

// Does not call the base version. The colour setters call this with the unchanged state to
// recolour the text from the new values.
void ClickableTextGVP::setEnabled(bool enabled) {
  isEnable = enabled ? 1 : 0;
  setTextColor(isEnable ? RestingColor() : disableClickableTextColor());
  setNeedsDisplay();
}

// An empty colour brings the default back, since the lookup inside setEnabled fills it in again.
void ClickableTextGVP::setNormalColor(std::optional<Color> c) {
  iBasicColor = c;
  setEnabled(isEnable != 0);
}
void ClickableTextGVP::setTrackingColor(std::optional<Color> c) {
  iTrackingColor = c;
  setEnabled(isEnable != 0);
}
void ClickableTextGVP::setVisitedColor(std::optional<Color> c) {
  iVisitedColor = c;
  setEnabled(isEnable != 0);
}
void ClickableTextGVP::setDisabledColor(std::optional<Color> c) {
  iDisabledColor = c;
  setEnabled(isEnable != 0);
}

void ClickableTextGVP::setAlwaysUnderlined(signed char v) {
  iUnderlined = v;
  setNeedsDisplay();
}

void ClickableTextGVP::setFontSize(float size) {
  // A size that is not finite or lies outside 1 to 200, such as 0, is replaced by the system font
  // size.
  const double s = std::isfinite(size) && size >= 1 && size <= 200 ? size : Font::systemFontSize();
  setFont(OSXVersion < 0x1060 ? Font::systemFont(s) : Font::named("Helvetica", s));
}

void ClickableTextGVP::mouseEntered(const Event&) {
  if (!isEnable) return;
  isActive_ = 1;
  // Only the never-underlined style changes colour here; in the others the underline shows the
  // hover.
  if (iUnderlined == -1) setTextColor(trackingClickableTextColor());
  setNeedsDisplay();
}

void ClickableTextGVP::mouseExited(const Event&) {
  if (!isEnable) return;
  isActive_ = 0;
  if (iUnderlined == -1) setTextColor(RestingColor());
  Cursor::arrowCursor().set();
  setNeedsDisplay();
}

void ClickableTextGVP::mouseMoved(const Event&) {
  if (isEnable) Cursor::pointingHandCursor().set();
}

// Stays in this loop until the button is released, taking drags and the release straight from the
// window. The guard notices when the text is freed meanwhile, and the window comparison notices
// when it has been moved out of its window.
void ClickableTextGVP::mouseDown(const Event& e) {
  if (!isEnable) return;
  Window* w = window();
  if (!w) return;
  const ui::ObjectGuard alive = guard();
  beingClicked_ = 1;
  setTextColor(trackingClickableTextColor());
  display();
  bool inside = false;
  for (;;) {
    std::optional<Event> next = w->nextEventMatchingMask(ui::MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged));
    // Must come before any member is used, as handling events may have freed this text.
    if (!alive) return;
    if (!next || window() != w) break;  // no release to come: nothing is sent
    // Event locations are in window coordinates, while bounds are in the view's own.
    inside = ui::PointInRect(convertPointFromView(next->locationInWindow, nullptr), bounds());
    setTextColor(inside ? trackingClickableTextColor() : RestingColor());
    setNeedsDisplay();
    if (next->type != EventType::LeftMouseUp) continue;
    beingClicked_ = 0;
    // The resting colour was already set above, so a release outside leaves the text as it was
    // before the press.
    if (!inside) return;
    beenClicked_ = 1;
    setTextColor(visitedClickableTextColor());
    setNeedsDisplay();
    sendAction();  // last: the action may free the text
    return;
  }
  // Reached only when the loop breaks off without a release; the text does not count as visited.
  beingClicked_ = 0;
  setTextColor(RestingColor());
}

// The style -1 never underlines, 1 always does, and 0 does so only while the mouse is over the
// text.
bool ClickableTextGVP::showsUnderline() const {
  return isActive_ ? iUnderlined != -1 : iUnderlined == 1;
}

// Disabled wins over pressed, and pressed over visited. While the button is held and dragged
// outside, the text returns to its resting colour but the underline keeps the tracking colour.
Color ClickableTextGVP::underlineColor() {
  if (!isEnable) return disableClickableTextColor();
  if (beingClicked_) return trackingClickableTextColor();
  return RestingColor();
}

void ClickableTextGVP::drawRect(GraphicsContext& ctx, const ui::Rect& dirty) {
  TextField::drawRect(ctx, dirty);
  if (!showsUnderline()) return;
  // Measured from the string and not the frame, so the line ends just past the text.
  const double w = StringWidth(stringValue(), font());
  ctx.saveGraphicsState();
  ctx.setStrokeColor(underlineColor());
  ctx.strokeLine({2, 0.5}, {w + 3, 0.5});  // along the bottom edge
  ctx.restoreGraphicsState();
}

// The last parameter is ignored. Ownership moves to the parent, so the returned pointer must not
// be deleted by the caller.
ClickableTextGVP* CreateTextControl(int x, int y, int w, int h, View* parent, const char* text, char enabled, char) {
  if (!parent) return nullptr;  // nothing would own it
  auto t = std::make_unique<ClickableTextGVP>(MakeRect(x, y, w, h));
  t->setStringValue(text ? text : "");
  t->setEnabled(enabled != 0);
  return parent->add(std::move(t));
}

ClickableTextGVP* CreateTextControlColored(int x, int y, int w, int h, View* parent, const char* text, char enabled,
                                           char ignored, std::optional<Color> normal, std::optional<Color> tracking,
                                           std::optional<Color> visited, std::optional<Color> disabled,
                                           float fontSize, char underlined) {
  ClickableTextGVP* t = CreateTextControl(x, y, w, h, parent, text, enabled, ignored);
  if (!t) return nullptr;
  t->setNormalColor(normal);
  t->setTrackingColor(tracking);
  t->setVisitedColor(visited);
  t->setDisabledColor(disabled);
  t->setFontSize(fontSize);
  // The cast keeps the style -1 intact where plain char is unsigned: 255 becomes -1 again.
  t->setAlwaysUnderlined(static_cast<signed char>(underlined));
  return t;
}

ClickableTextGVP* CreateTextControlColoredBack(int x, int y, int w, int h, View* parent, int id, const char* text,
                                               char enabled, char ignored, std::optional<Color> normal,
                                               std::optional<Color> tracking, std::optional<Color> visited,
                                               std::optional<Color> disabled, float fontSize, char underlined,
                                               std::optional<Color> back) {
  ClickableTextGVP* t = CreateTextControlColored(x, y, w, h, parent, text, enabled, ignored, normal, tracking, visited,
                                                 disabled, fontSize, underlined);
  if (!t) return nullptr;
  if (back) t->setBackgroundColor(*back);
  // Turned on even without a colour given; the field then paints the background colour it already
  // has.
  t->setDrawsBackground(true);
  t->setID(id);
  return t;
}
