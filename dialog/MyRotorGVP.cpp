/*
 * Keeps one angle as a total in degrees and splits it into whole turns (Digree) and the rest
 * (AlphaW_), which the marker, the number field and the stepper show. Numbers set by code, typed
 * or stepped go through ApplyValue, which limits and splits them; a drag goes through MoveBlick,
 * which works out the turn from the angle before. Both only store: the action leaves later, from a
 * timer's callback, a double click or the field. As it may free the dial, nothing touches a member
 * after sendAction.
 */
#include "dialog/MyRotorGVP.h"

#include <algorithm>
#include <cmath>

#include "dialog/BlickGeometry.h"
#include "dialog/DragTracking.h"
#include "dialog/NumberText.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

// A size that is not finite becomes 0 and a huge one is capped before the cast, since casting an
// out-of-range double to int is undefined. Fractions are dropped.
int FrameSide(double v) { return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, double(kMaxImageSide))); }

// Clockwise from 12 o'clock, 0..360, for a point in view points.
double DialAngle(double x, double y, int w, int h) {
  // Points outside the view are pulled to its edge, so a drag may leave the dial and still give an
  // angle.
  x = std::clamp(x, 0.0, double(w));
  const double c = std::min<double>(h, std::max(0.0, h - y));  // height from the top
  const double cx = w >> 1, cy = h >> 1;
  // Level with the centre the division below would be by zero; the answer is 90 to the right (and
  // at the centre itself) or 270 to the left.
  if (c == cy) return x >= cx ? 90 : 270;
  // The arctangent covers only half a circle, so the lower half adds 180 and the upper left 360.
  // In a 100 x 100 dial the point (75, 75) gives 45, and (25, 75) gives -45, then 315.
  double a = -std::atan((x - cx) / (c - cy)) * kDegreesPerRadian;
  if (c > cy) a += 180;
  else if (x < cx) a += 360;
  return a;
}

}  // namespace

MyRotorGVP::MyRotorGVP(Rect frame) : View(frame), ActionSender(this), iWidth(FrameSide(frame.width())), iHeight(FrameSide(frame.height())) {
  RegisterOutlet("Alpha", &Alpha);
  RegisterAction("StepperChanged:", [this](Object* sender) { StepperChanged(sender); });
  RegisterAction("TextFieldChanged:", [this](Object* sender) { TextFieldChanged(sender); });
  // Runs before the field and stepper exist, so that both can start from iValue_ below.
  ApplyValue(0);
  iMainBorder = std::make_unique<Box>(MakeRect(0, 0, frame.width(), frame.height()));
  iMainBorder->setTitlePosition(TitlePosition::NoTitle);
  iMainBorder->setBorderType(BorderType::Bezel);
  // In a dial 120 wide x is 28: the field covers 28 to 78 and the stepper 80 to 93.
  const int x = (iWidth - 63) / 2, y = (iHeight - 22) / 2;
  auto field = std::make_unique<MyRotorTextFieldGVP>(MakeRect(x, y, 50, 22));
  field->setEditable(true);
  field->setBezeled(true);
  field->setAction("TextFieldChanged:");
  field->setOwner(this);
  field->setFont(Font::systemFont(Font::smallSystemFontSize()));
  field->setStringValue(StringValue(iValue_));
  iText_ = add(std::move(field));
  auto stepper = std::make_unique<MyRotorStepperGVP>(MakeRect(x + 52, y, 13, 22));
  stepper->setIncrement(1);
  stepper->setMinValue(0);
  stepper->setMaxValue(360);
  // Wrapping lets the stepper run on past 0 or 360, as it knows only the angle within a turn.
  stepper->setValueWraps(true);
  stepper->setDoubleValue(iValue_);
  stepper->setAction("StepperChanged:");
  stepper->setTarget(this);
  iStepper_ = add(std::move(stepper));
}

MyRotorGVP::~MyRotorGVP() {
  // Pending timers would call a dial that is gone.
  if (myTimer) myTimer->invalidate();
  if (stepperTimer) stepperTimer->invalidate();
}

void MyRotorGVP::awakeFromNib() {
  // A dial loaded from a nib draws its bezel box; one made in code fills its background until
  // SetDrawBorder turns the box on.
  iDrawBorder = 1;
  SetBackgroundColor(225, 225, 225);
  if (window()) window()->setAcceptsMouseMovedEvents(true);
}

std::string MyRotorGVP::StringValue(float v) { return FormatTwoDecimals(v); }

// Stores and splits the value but leaves the field and stepper alone, so their own handlers can
// call it and then show the number it returns, which may be cut.
float MyRotorGVP::ApplyValue(float v) {
  // Values from a preset or the field may be anything: NaN reads as 0 and
  // the turns stay countable.
  const float limit = 360.0f * kMaxTurns;
  v = std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f;
  iValue_ = iAlpha = v;
  // The cast cuts towards zero, so both parts keep the value's sign: 750 is 2 turns and 30, -750
  // is -2 turns and -30.
  Digree = static_cast<int32_t>(v / 360);
  AlphaW_ = v - 360.0f * Digree;
  if (!isScrolled_ && Alpha) Alpha->setFloatValue(v);
  setNeedsDisplay();
  return v;
}

void MyRotorGVP::SetValue(float v) {
  v = ApplyValue(v);
  if (iText_) iText_->setStringValue(StringValue(v));
  if (iStepper_) iStepper_->setDoubleValue(AlphaW_);
}

// One step of a drag. The pointer gives only an angle within the turn; the turn count changes when
// the step crosses 12 o'clock.
void MyRotorGVP::MoveBlick(float x, float y) {
  const float a = static_cast<float>(DialAngle(x, y, iWidth, iHeight));
  // A value below zero keeps its angle negative (-30 is 0 turns and -30);
  // seen as a turn less and a positive angle, the marker is where the rule
  // below expects it, and small moves never jump a whole turn.
  if (AlphaW_ < 0) {
    Digree -= 1;
    AlphaW_ += 360;
  }
  const float p = AlphaW_;
  // From 350 to 10 is a crossing forwards: the turn goes from 0 to 1 and the value to 370, not
  // back to 10. The line below is the same crossing backwards.
  if (p > 300 && a < 90) Digree += 1;
  if (p < 90 && a > 300) Digree -= 1;
  Digree = std::clamp(Digree, -kMaxTurns, kMaxTurns);
  AlphaW_ = a;
  iAlpha = iValue_ = 360.0f * Digree + a;
  if (!isScrolled_ && Alpha) Alpha->setFloatValue(iValue_);
  if (iText_) iText_->setStringValue(StringValue(iValue_));
  if (iStepper_) iStepper_->setDoubleValue(AlphaW_);
  setNeedsDisplay();
}

void MyRotorGVP::StepperChanged(Object*) {
  if (!iStepper_ || !iEnabled) return;
  const float v = ApplyValue(iStepper_->floatValue());  // the turns restart from the stepper's angle
  if (iText_) iText_->setStringValue(StringValue(v));
  // While the stepper is held the numbers follow but no timer starts. Otherwise each click
  // replaces the timer before it, so a quick run of clicks sends one action.
  if (iStepper_->isScrolled()) return;
  if (stepperTimer) stepperTimer->invalidate();
  isRecentlyClicked = 1;
  stepperTimer = Timer::scheduledTimer(kStepperSettle, false, [this](Timer&) { CheckStepperTimer(); });
}

void MyRotorGVP::CheckStepperTimer() {
  isRecentlyClicked = 0;
  stepperTimer.reset();
  sendAction();  // last: the action may free us
}

// Only tidies the text to two decimals; the dial's value changes through the field's Apply.
void MyRotorGVP::TextFieldChanged(Object* sender) {
  if (auto* field = dynamic_cast<TextField*>(sender)) field->setStringValue(StringValue(field->floatValue()));
}

void MyRotorGVP::CheckDoubleClick() {
  // The timer is dropped before the action goes out, because the dial may not exist afterwards.
  myTimer.reset();
  if (!timesIsBroken) sendAction();
}

void MyRotorGVP::SetEnable(unsigned char enabled) {
  iEnabled = enabled;
  if (iText_) iText_->setEnabled(enabled != 0);
  if (iStepper_) iStepper_->setEnabled(enabled != 0);
  setNeedsDisplay();
}

// Shows at the next draw, and only while the border is off, as the box is drawn instead of the
// fill.
void MyRotorGVP::SetBackgroundColor(int r, int g, int b) {
  BackBrushColorRed = std::clamp(r, 0, 255);
  BackBrushColorGreen = std::clamp(g, 0, 255);
  BackBrushColorBlue = std::clamp(b, 0, 255);
}

void MyRotorGVP::mouseDown(const Event& e) {
  if (!iEnabled) return;
  if (e.clickCount > 1) {
    timesIsBroken = 1;  // the first click's timer sends nothing
    SetValue(iDefValue_);
    sendAction();  // last: the action may free us
    return;
  }
  if (TrackMouseDrag(*this, isScrolled_, [this](float x, float y) { MoveBlick(x, y); }))
    OpenClickWindow(myTimer, timesIsBroken, kClickWindow, [this] { CheckDoubleClick(); });
}

// Angle 0 is straight up and grows clockwise, hence sine for x and cosine for y. A 100 x 100 dial
// has radius 40, so 0 puts the marker at (50, 90). Whole turns in iAlpha make no difference here.
Point MyRotorGVP::MarkerCentre() const {
  const int c = std::min(iWidth, iHeight) - 20;
  const int r = static_cast<int>(0.5 * c);
  const double t = iAlpha * kBlickPi / 180;
  return Point{double(static_cast<int>((iWidth >> 1) + r * std::sin(t))),
               double(static_cast<int>((iHeight >> 1) + r * std::cos(t)))};
}

void MyRotorGVP::drawRect(GraphicsContext& ctx, const Rect& dirty) {
  if (iDrawBorder) {
    iMainBorder->drawRect(ctx, dirty);
  } else {
    ctx.setFillColor(Color::Bytes(BackBrushColorRed, BackBrushColorGreen, BackBrushColorBlue));
    ctx.fillRect(bounds());
  }
  const int c = std::min(iWidth, iHeight) - 20;
  // With a side of 20 or less no room is left for the circle, and only the border or background is
  // drawn.
  if (c <= 0) return;
  const Color ink = iEnabled ? Color::RGB(0.35, 0.35, 0.5) : Color::Gray(0.75);
  ctx.saveGraphicsState();
  ctx.setStrokeColor(ink);
  BezierPath circle = BezierPath::ovalInRect(MakeRect(0.5 * (iWidth - c), 0.5 * (iHeight - c), c, c));
  circle.setLineWidth(1);
  circle.stroke();
  const Point m = MarkerCentre();
  ctx.strokeLine({m.x, m.y - 5}, {m.x, m.y + 5});
  ctx.strokeLine({m.x - 5, m.y}, {m.x + 5, m.y});
  BezierPath::ovalInRect(MakeRect(m.x - 5, m.y - 5, 10, 10)).stroke();
  ctx.restoreGraphicsState();
}
