/*
 * Shows a colour as a swatch inside a bezel drawn by a private button, and lets the user replace
 * it through the host's picker. The colour is held as three floats in 0..1; packed integers are
 * converted on the way in and out. Entering, leaving and pressing only change flags or the
 * highlight, while the release runs the picker, stores its result and sends the action.
 */
#include "dialog/MyColorButtonGVP.h"

#include <cmath>

#include "host/ColorServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {
float Unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0
}  // namespace

MyColorButtonGVP::MyColorButtonGVP(ui::Rect frame)
    : View(frame), ActionSender(this), iWidth(SafeInt(frame.width())), iHeight(SafeInt(frame.height())) {
  iButton = std::make_unique<Button>(frame);
  iButton->setTitle("");
  iButton->setButtonType(ButtonType::MomentaryLight);
  iButton->setBezelStyle(kShadowlessSquareBezelStyle);
  addTrackingArea(bounds(), kTrackingMouseEnteredAndExited | kTrackingCursorUpdate | kTrackingActiveAlways |
                                kTrackingInVisibleRect,
                  this);
  // A 40 by 30 frame gives a 30 by 20 swatch at (5, 5) when enabled and a 14 by 12 one at (13, 9)
  // when disabled.
  ColorRect = MakeRect(5, 5, iWidth - 10, iHeight - 10);
  DisableColorRect = MakeRect(13, 9, iWidth - 26, iHeight - 18);
  RegisterOutlet("iCaption", &iCaption);
}

// The enabled flag starts at 0, so the button ignores the mouse until this or setEnabled has run.
void MyColorButtonGVP::awakeFromNib() {
  isEnabled = 1;
  isActive = 0;
  iLockDraw = 0;
  if (window()) window()->setAcceptsMouseMovedEvents(true);
}

void MyColorButtonGVP::setEnabled(unsigned char enabled) {
  isEnabled = enabled;
  if (iCaption) iCaption->setTextColor(enabled ? Color::Black() : Color::DisabledText());
  setNeedsDisplay();
}

void MyColorButtonGVP::SetColor8(float r, float g, float b) {
  iRed = Unit(r);
  iGreen = Unit(g);
  iBlue = Unit(b);
  setNeedsDisplay();
}

// 0x000080FF gives red 1, green 128 / 255 (about 0.502) and blue 0.
void MyColorButtonGVP::SetColor(int32_t color) {
  const uint32_t c = static_cast<uint32_t>(color);
  SetColor8((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
}

int32_t MyColorButtonGVP::getIntColor() const {
  // Each component truncates: 0.5 gives 127.
  const int r = static_cast<int>(Unit(iRed) * 255), g = static_cast<int>(Unit(iGreen) * 255),
            b = static_cast<int>(Unit(iBlue) * 255);
  // Components 1, 0.5 and 0 give 255 + 127 * 256 + 0 = 32767.
  return (r & 0xFF) + ((g * 256) & 0xFFFF) + ((b * 65536) & 0xFFFFFF);
}

void MyColorButtonGVP::mouseEntered(const Event&) {
  if (!isEnabled) return;
  isActive = 1;
  display();
}

void MyColorButtonGVP::mouseExited(const Event&) {
  if (!isEnabled) return;
  isActive = 0;
  display();
}

void MyColorButtonGVP::mouseDown(const Event&) {
  if (!isEnabled) return;
  iButton->highlight(true);
  display();
}

void MyColorButtonGVP::mouseUp(const Event&) {
  if (!isEnabled) return;
  short r = static_cast<short>(255 * Unit(iRed)), g = static_cast<short>(255 * Unit(iGreen)),
        b = static_cast<short>(255 * Unit(iBlue));
  iButton->highlight(false);
  // Events still arrive while the picker's loop runs, so the flag keeps another release from
  // opening a second picker. It is cleared only after the guard shows that the button still
  // exists.
  if (iAlreadyLaunched) return;
  iAlreadyLaunched = 1;
  // The picker is a nested modal loop: the window may be closed meanwhile.
  const ObjectGuard self = guard();
  bool picked = PSDColorPicker(r, g, b);
  if (!self) return;
  iAlreadyLaunched = 0;
  if (!picked) {
    display();
    return;
  }
  SetColor8(r / 255.0f, g / 255.0f, b / 255.0f);
  display();
  sendAction();  // last: the action may free the button
}

void MyColorButtonGVP::drawRect(GraphicsContext& ctx, const ui::Rect& dirty) {
  iButton->drawBezelWithFrame(ctx, dirty);
  ui::Rect swatch = SwatchRect();
  ctx.setFillColor(Color::RGB(iRed, iGreen, iBlue));
  ctx.fillRect(swatch);
  double width = 1;
  if (!isEnabled) {
    ctx.setStrokeColor(Color::Gray(0.5));
  } else if (isActive) {
    // Under the mouse the outline is the colour's complement at double width: red (1, 0, 0) gets
    // (0, 1, 1). Otherwise it is half as bright, (0, 0.5, 0.5), and one point wide.
    ctx.setStrokeColor(Color::RGB(1 - iRed, 1 - iGreen, 1 - iBlue));
    width = 2;
  } else {
    ctx.setStrokeColor(Color::RGB((1 - iRed) * 0.5, (1 - iGreen) * 0.5, (1 - iBlue) * 0.5));
  }
  ctx.strokeRect(swatch, width);
}
