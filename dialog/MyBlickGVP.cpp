/*
 * Keeps one pair of angles as the picker's state and derives the cross-hair point from it: the
 * point is computed on each read and turned back into angles on each write. Drags, steppers,
 * fields and double clicks change the pair and ask for a redraw, and the action follows once the
 * change is finished. After a drag it waits for a click timer, so that a double click can take its
 * place. Drawing shades an off-screen bitmap and copies it inside the border.
 */
#include "dialog/MyBlickGVP.h"

#include <algorithm>
#include <cmath>

#include "dialog/BlickGeometry.h"
#include "dialog/BlickPicture.h"
#include "dialog/BlickShading.h"
#include "dialog/DragTracking.h"
#include "dialog/NumberText.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

// A picture needs a centre and a radius of at least a pixel.
int PictureSide(double frameSide) {
  // A frame side of 114 gives 114 - 2 * 7 = 100 pixels; a side of 10 gives -4, which is raised to
  // 2. A side that is not finite counts as 0, so NaN never reaches the clamp or the cast.
  double side = std::isfinite(frameSide) ? frameSide - 2 * MyBlickGVP::kInset : 0;
  return static_cast<int>(std::clamp(side, 2.0, double(kMaxImageSide)));
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// A turn added to an azimuth at the edge of the float range stays a float.
float ToFloat(double v) { return static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)); }

}  // namespace

// The picture size is taken from the frame once, here. The bitmap, its rectangle and the pointer
// mapping in MoveBlick all rely on these same two numbers, so they have to change together.
MyBlickGVP::MyBlickGVP(Rect frame)
    : View(frame), ActionSender(this), iWidth(PictureSide(frame.width())), iHeight(PictureSide(frame.height())) {
  iMainBorder = std::make_unique<Box>(MakeRect(0, 0, frame.width(), frame.height()));
  iMainBorder->setTitlePosition(TitlePosition::NoTitle);
  iMainBorder->setBoxType(BoxType::Primary);
  iMainBorder->setBorderType(BorderType::Bezel);
  iBitmap = std::make_unique<BitmapImageRep>(iWidth, iHeight);
  iBitmapRect = MakeRect(0, 0, iWidth, iHeight);
  addTrackingArea(MakeRect(0, 0, frame.width(), frame.height()),
                  kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingActiveAlways, this);
  RegisterOutlet("Alpha", &Alpha);
  RegisterOutlet("Beta", &Beta);
  RegisterOutlet("iAlphaBlickE", &iAlphaBlickE_);
  RegisterOutlet("iBetaBlickE", &iBetaBlickE_);
  RegisterOutlet("iAlphaBlickS", &iAlphaBlickS_);
  RegisterOutlet("iBetaBlickS", &iBetaBlickS_);
  RegisterOutlet("hAlphaEditL", &hAlphaEditL);
  RegisterOutlet("hBetaEditL", &hBetaEditL);
  RegisterAction("SteppersChanged:", [this](Object* sender) { SteppersChanged(sender); });
  // An applied field stores its value and sends the picker's action itself, so this handler has
  // nothing to do.
  RegisterAction("EditsChanged:", [](Object*) {});
}

MyBlickGVP::~MyBlickGVP() {
  if (myTimer) myTimer->invalidate();  // it would call a picker that is gone
}

void MyBlickGVP::awakeFromNib() {
  if (iAlphaBlickE_) {
    for (MyBlickTextFieldGVP* f : {iAlphaBlickE_, iBetaBlickE_})
      if (f) f->setFont(Font::systemFont(Font::smallSystemFontSize()));
  }
  iDrawBorder = 1;
  SetBackgroundColor(225, 225, 225);
  if (iAlphaBlickS_) {
    for (MyBlickStepperGVP* s : {iAlphaBlickS_, iBetaBlickS_})
      if (s) {
        s->setMinValue(-3600);
        s->setMaxValue(3600);
      }
  }
}

void MyBlickGVP::InitPicture(const PluginBundle* bundle) { LoadBlickPicture(bundle); }

// Changes how the pair is shown and entered, not the pair itself: the angles stay, and the field
// texts follow at the next call that shows the values.
void MyBlickGVP::SetCrossHair(unsigned char on) {
  isCrossHair_ = on;
  setNeedsDisplay();
}

std::string MyBlickGVP::StringValue(float v) { return FormatTwoDecimals(v); }

void MyBlickGVP::ShownPair(float* first, float* second) const {
  if (isCrossHair_) {
    GetCrossHairValues(first, second);
  } else {
    *first = _Alpha;
    *second = _Beta;
  }
}

// The steppers always carry the angles: their value is read back as an angle,
// so in cross-hair mode too they must not be handed the point.
void MyBlickGVP::ShowInFieldsAndSteppers() {
  float first = 0, second = 0;
  ShownPair(&first, &second);
  if (iAlphaBlickE_) iAlphaBlickE_->setStringValue(StringValue(first));
  if (iBetaBlickE_) iBetaBlickE_->setStringValue(StringValue(second));
  if (iAlphaBlickS_) iAlphaBlickS_->setDoubleValue(_Alpha);
  if (iBetaBlickS_) iBetaBlickS_->setDoubleValue(_Beta);
}

void MyBlickGVP::SetValues(float alpha, float beta) {
  _Alpha = Finite(alpha) + 0.0f;  // -0 is stored as +0
  _Beta = Finite(beta) + 0.0f;
  ShowInFieldsAndSteppers();
  setNeedsDisplay();
}

// The point itself is not stored. GetCrossHairValues computes it again from the angles, so a
// coordinate may come back slightly rounded.
void MyBlickGVP::SetCrossHairValues(float x, float y) {
  double alpha = 0, beta = 0;
  AnglesFromCrossHair(Finite(x), Finite(y), &alpha, &beta);
  SetValues(static_cast<float>(alpha), static_cast<float>(beta));
}

void MyBlickGVP::GetCrossHairValues(float* x, float* y) const {
  float px = 0, py = 0;
  CrossHairFromAngles(_Alpha, _Beta, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

void MyBlickGVP::SetEnable(unsigned char enabled) {
  iEnabled = enabled;
  const bool on = enabled != 0;
  for (MyBlickTextFieldGVP* f : {iAlphaBlickE_, iBetaBlickE_})
    if (f) f->setEnabled(on);
  // The steppers follow too, so a disabled picker takes no stepper input.
  for (MyBlickStepperGVP* s : {iAlphaBlickS_, iBetaBlickS_})
    if (s) s->setEnabled(on);
  for (TextField* caption : {hAlphaEditL, hBetaEditL})
    if (caption) caption->setTextColor(on ? Color::Black() : Color::DisabledText());
  setNeedsDisplay();
}

// Components are held to 0..255, so 300 becomes 255. No redraw is requested; the next shade() uses
// the new colour.
void MyBlickGVP::SetBackgroundColor(int r, int g, int b) {
  BackBrushColorRed = std::clamp(r, 0, 255);
  BackBrushColorGreen = std::clamp(g, 0, 255);
  BackBrushColorBlue = std::clamp(b, 0, 255);
}

void MyBlickGVP::SetBlickSize(float size) {
  iBlickSize = size;
  setNeedsDisplay();
}

void MyBlickGVP::AllowToolTip(unsigned char allow) {
  AllowToolTipOf(allow);
  for (MyBlickTextFieldGVP* f : {iAlphaBlickE_, iBetaBlickE_})
    if (f) f->AllowToolTip(allow);
}

// Takes the new angle from whichever of the two steppers sent it; other senders are ignored. The
// stepper already holds the value, so only the fields and the linked control are written. While
// the stepper reports isScrolled the display follows each step, but no action goes out.
void MyBlickGVP::SteppersChanged(Object* sender) {
  if (!iAlphaBlickS_ || !iEnabled) return;
  auto* stepper = dynamic_cast<MyBlickStepperGVP*>(sender);
  if (!stepper) return;
  const float v = stepper->floatValue();
  if (stepper == iAlphaBlickS_) {
    _Alpha = v;
    if (Alpha) Alpha->setFloatValue(v);
  } else if (stepper == iBetaBlickS_) {
    _Beta = v;
    if (Beta) Beta->setFloatValue(v);
  } else {
    return;
  }
  // In cross-hair mode the fields show the point the new angle gives.
  float first = 0, second = 0;
  ShownPair(&first, &second);
  if (iAlphaBlickE_) iAlphaBlickE_->setStringValue(StringValue(first));
  if (iBetaBlickE_) iBetaBlickE_->setStringValue(StringValue(second));
  setNeedsDisplay();
  if (!stepper->isScrolled()) sendAction();  // last: the action may free us
}

// The new azimuth depends on the old one as well as on the pointer, so _Alpha must still hold its
// previous value when BlickAzimuthNear is called. The turns it reports are kept in Digree.
void MyBlickGVP::MoveBlick(float x, float y) {
  const BlickPointer p = BlickPointerAngles(x, y, iWidth, iHeight, kInset);
  _Beta = static_cast<float>(p.beta);
  AlphaW = static_cast<float>(p.raw);
  double turns = 0;
  _Alpha = ToFloat(BlickAzimuthNear(p.raw, _Alpha, &turns));
  Digree = ToFloat(turns);
  float first = 0, second = 0;
  ShownPair(&first, &second);
  // While isScrolled_ is set the linked control is left alone, though the fields and steppers
  // still follow each move. In cross-hair mode it receives the point's first coordinate, not the
  // angle.
  if (!isScrolled_ && Alpha) Alpha->setFloatValue(first);
  ShowInFieldsAndSteppers();
  setNeedsDisplay();
}

// Runs when the click window ends. The timer is dropped before the action, which may free the
// picker. If timesIsBroken is set, the double click has already sent the action, so nothing more
// goes out.
void MyBlickGVP::CheckDoubleClick() {
  myTimer.reset();
  if (!timesIsBroken) sendAction();
}

void MyBlickGVP::mouseEntered(const Event&) {
  if (!iEnabled) return;
  iActive = 1;
  display();
}

void MyBlickGVP::mouseExited(const Event&) {
  if (!iEnabled) return;
  iActive = 0;
  display();
}

void MyBlickGVP::mouseDown(const Event& e) {
  if (!iEnabled) return;
  if (e.clickCount > 1) {
    timesIsBroken = 1;  // the first click's timer sends nothing
    // In cross-hair mode the defaults are read as a point with the second coordinate negated:
    // defaults of 30 and 40 give the point (30, -40).
    if (isCrossHair_) SetCrossHairValues(iDefAlpha_, -iDefBeta_);
    else SetValues(iDefAlpha_, iDefBeta_);
    sendAction();  // last: the action may free us
    return;
  }
  // MoveBlick sends nothing, so the action for a drag is left to the timer. A second press within
  // the 0.4 s then leads to one action instead of two.
  if (TrackMouseDrag(*this, isScrolled_, [this](float x, float y) { MoveBlick(x, y); }))
    OpenClickWindow(myTimer, timesIsBroken, kClickWindow, [this] { CheckDoubleClick(); });
}

void MyBlickGVP::shade() {
  BlickLook look;
  look.alpha = _Alpha;
  look.beta = _Beta;
  look.crossHair = isCrossHair_ != 0;
  look.active = iActive != 0;
  look.enabled = iEnabled != 0;
  look.background[0] = BackBrushColorRed;
  look.background[1] = BackBrushColorGreen;
  look.background[2] = BackBrushColorBlue;
  look.picture = MacBlickByte.get();
  ShadeBlick(*iBitmap, look);
}

void MyBlickGVP::drawRect(GraphicsContext& ctx, const Rect& dirty) {
  if (iDrawBorder) iMainBorder->drawRect(ctx, dirty);
  shade();
  ctx.saveGraphicsState();
  ctx.setShouldAntialias(false);
  // This shift must match the inset that MoveBlick passes to BlickPointerAngles, or the light
  // would land beside the pointer.
  iBitmap->drawInRect(OffsetRect(iBitmapRect, kInset, kInset));
  ctx.restoreGraphicsState();
}
