/*
 * Joins a slider, a number field and a stepper into one control around a single Value_. Each
 * part's handler passes its number to the other parts, and the action goes out once the change
 * counts as finished. Min_ and Max_ are the range the slider and stepper span; after
 * SetAllowedRange a wider pair of limits applies, and SetValue or the range dialog can stretch the
 * span within it. SetRange does not touch Value_, so a value must be applied after it.
 */
#include "dialog/MySliderGVP.h"

#include <algorithm>
#include <cmath>

#include "dialog/NumberText.h"
#include "dialog/RangeEditor.h"

using namespace ui;

namespace {
// In a frame narrower than the margins the width would be negative; it becomes 0.
double Side(double v) { return std::max(0.0, v); }
}  // namespace

MySliderGVP::MySliderGVP(Rect frame) : View(frame), ActionSender(this) {
  const double W = frame.width(), H = frame.height();
  iMainBorder = std::make_unique<Box>(MakeRect(0, 0, W, H));
  iMainBorder->setTitle("");
  iMainBorder->setTitlePosition(TitlePosition::NoTitle);
  iMainBorder->setBoxType(BoxType::Custom);
  iMainBorder->setBorderType(BorderType::Line);
  iMainBorder->setCornerRadius(1.0);
  iMainBorder->setBorderWidth(1.25);
  iMainBorder->setBorderColor(Color::RGB(0.7, 0.7, 0.7));

  // Two rows: with a width of 200 the slider covers 7 to 191, and in the other row the field
  // covers 7 to 178 and the stepper 180 to 193.
  auto slider = std::make_unique<MySliderSmallGVP>(MakeRect(7, 9, Side(W - 16), 12));
  slider->setNumberOfTickMarks(10);
  slider->setTickMarkPosition(TickMarkPosition::Above);
  slider->setMaxValue(Max_);
  slider->setMinValue(Min_);
  slider->setDoubleValue(Value_);
  slider->setContinuous(true);
  slider->setTarget(this);
  slider->setAction("SliderChanged:");
  iSlider_ = add(std::move(slider));

  auto text = std::make_unique<MyTextFieldGVP>(MakeRect(7, H - 29, Side(W - 29), 22));
  text->setEditable(true);
  text->setBezeled(true);
  text->setTarget(this);
  text->setAction("TextFieldChanged:");
  text->setOwner(this);
  text->setFont(Font::systemFont(Font::smallSystemFontSize()));
  text->setStringValue(StringValue(Value_));
  text->setTextColor(Color::Black());
  iText_ = add(std::move(text));

  auto stepper = std::make_unique<MyStepperGVP>(MakeRect(W - 20, H - 29, 13, 22));
  stepper->setIncrement(1.0);
  stepper->setMaxValue(Max_);
  stepper->setMinValue(Min_);
  stepper->setDoubleValue(Value_);
  stepper->setValueWraps(false);
  stepper->setTarget(this);
  stepper->setAction("StepperChanged:");
  iStepper_ = add(std::move(stepper));

  RegisterAction("SliderChanged:", [this](Object* s) { SliderChanged(s); });
  RegisterAction("StepperChanged:", [this](Object* s) { StepperChanged(s); });
  RegisterAction("TextFieldChanged:", [this](Object* s) { TextFieldChanged(s); });
  RegisterAction("Reset:", [this](Object* s) { Reset(s); });
  RegisterAction("Change:", [](Object*) {});
  RegisterOutlet("iCaption", &iCaption);
}

MySliderGVP::~MySliderGVP() {
  if (stepperTimer) stepperTimer->invalidate();
}

// Puts the parts in one row, using the width at the time of the call; iType 1 also stops drawRect
// from drawing the border. With a width of 200, k is 131: the slider covers 4 to 127, the field
// 131 to 179 and the stepper 183 to 196.
void MySliderGVP::SetLineType() {
  iType = 1;
  const double W = bounds().width();
  const double k = std::trunc(W - 4 - 48 - 13 - 4);
  if (iSlider_) {
    iSlider_->setFrame(MakeRect(4, 0, Side(k - 8), 25));
    iSlider_->setTickMarkPosition(TickMarkPosition::Below);
  }
  if (iText_) iText_->setFrame(MakeRect(k, 0, 48, 22));
  if (iStepper_) iStepper_->setFrame(MakeRect(W - 13 - 4, 0, 13, 22));
  setNeedsDisplay();
}

void MySliderGVP::UpdateTickMarks() {
  if (!iSlider_) return;
  // Widened to double first, since the difference of two large floats could overflow. Infinite or
  // NaN limits leave the marks as they were.
  const double span = std::trunc(static_cast<double>(Max_) - Min_);
  if (!std::isfinite(span)) return;
  if (isInteger_) {
    // n steps need n + 1 stops, so that both ends and every integer between
    // are reachable; a stale restriction from another range would land the
    // knob between integers.
    const bool stops = span >= 1 && span <= kMaxIntegerSteps;
    // A range of 0 to 10 gets 11 stops. With a span below 1 or above kMaxIntegerSteps the marks go
    // and the knob moves freely.
    iSlider_->setNumberOfTickMarks(stops ? static_cast<int>(span) + 1 : 0);
    iSlider_->setAllowsTickMarkValuesOnly(stops);
  } else if (span >= 2 && span <= 19) {
    iSlider_->setNumberOfTickMarks(static_cast<int>(span));
    iSlider_->setAllowsTickMarkValuesOnly(true);
  }
}

void MySliderGVP::SetRange(float min, float max) {
  Max_ = max;
  Min_ = min;
  if (iSlider_) {
    iSlider_->setMaxValue(max);
    iSlider_->setMinValue(min);
  }
  // Comes after both limits are stored, because the marks are counted from Min_ and Max_.
  UpdateTickMarks();
  if (iStepper_) {
    iStepper_->setMaxValue(max);
    iStepper_->setMinValue(min);
  }
}

void MySliderGVP::setIsInteger(unsigned char on) {
  if (isInteger_ == on) return;
  isInteger_ = on;
  UpdateTickMarks();  // the stops depend on the kind as much as on the range
}

// The limits are widened to hold the current range: asking for 0 to 50 on a slider of 0 to 100
// allows 0 to 100. Blue text shows that the range can be changed.
void MySliderGVP::SetAllowedRange(float a, float b) {
  iUseRange = 1;
  iAllowedMin = a;
  iAllowedMax = b;
  if (iAllowedMin > Min_) iAllowedMin = Min_;
  if (Max_ > iAllowedMax) iAllowedMax = Max_;
  if (iText_) iText_->setTextColor(Color::Blue());
}

// With an allowed range the value may lie outside Min_ to Max_; SetValue stretches these first, so
// that the slider can show it.
float MySliderGVP::ApplyValue(float x) {
  Value_ = iUseRange ? ClampValue(x, iAllowedMin, iAllowedMax) : ClampValue(x, Min_, Max_);
  return Value_;
}

std::string MySliderGVP::StringValue(float x) const { return FormatValue(x, isInteger_ != 0); }

void MySliderGVP::ShowInParts(float v) {
  if (iSlider_) iSlider_->setDoubleValue(v);
  if (iStepper_) iStepper_->setDoubleValue(v);
}

void MySliderGVP::SetValue(float x) {
  // Stretches the span just far enough for x, but not past the allowed limits. With a range of 0
  // to 100 and 120 allowed, 150 makes the span 0 to 120 and the value 120. NaN fails each
  // comparison and stretches nothing.
  if (iUseRange) {
    bool changed = false;
    if (x > Max_) Max_ = x, changed = true;
    if (Max_ > iAllowedMax) Max_ = iAllowedMax;
    if (x < Min_) Min_ = x, changed = true;
    if (Min_ < iAllowedMin) Min_ = iAllowedMin;
    if (changed) SetRange(Min_, Max_);
  }
  const float v = ApplyValue(x);
  ShowInParts(v);
  if (iText_) iText_->setStringValue(StringValue(v));
}

void MySliderGVP::SliderChanged(Object*) {
  if (!iSlider_) return;
  const float v = iSlider_->floatValue();
  if (iText_) iText_->setStringValue(StringValue(v));
  if (iStepper_) iStepper_->setDoubleValue(v);
  // During a drag the text and stepper follow, but Value_ keeps the old number and no action goes
  // out until the release, unless isInteractive is set.
  if (iSlider_->isScrolled() == 1 && !isInteractive) return;
  Value_ = v;
  sendAction();
}

void MySliderGVP::StepperChanged(Object*) {
  if (!iStepper_) return;
  // Value_ is new at once; only the action waits for the clicks to stop.
  const float v = ApplyValue(iStepper_->floatValue());
  if (iSlider_) iSlider_->setDoubleValue(v);
  if (iText_) iText_->setStringValue(StringValue(v));
  if (iStepper_->isScrolled()) return;
  // Each further click restarts the wait, so a run of clicks ends in one action.
  if (isRecentlyClicked && stepperTimer) stepperTimer->invalidate();
  isRecentlyClicked = 1;
  const ObjectGuard alive = guard();
  stepperTimer = Timer::scheduledTimer(kStepperDebounce, false, [this, alive](Timer&) {
    // The guard is tested before the call, so a timer that outlives the slider does nothing.
    if (alive) CheckStepperTimer();
  });
}

void MySliderGVP::CheckStepperTimer() {
  isRecentlyClicked = 0;
  // All state is cleared before the action, whose receiver may start another change or free the
  // slider.
  stepperTimer.reset();
  sendAction();
}

// Writes the stored value back in its proper format; what was typed is not read here.
void MySliderGVP::TextFieldChanged(Object*) {
  if (iText_) iText_->setStringValue(StringValue(Value_));
}

// The default goes through SetValue, so it is limited like other values and may stretch the span.
void MySliderGVP::Reset(Object*) {
  SetValue(iDefValue_);
  sendAction();
}

void MySliderGVP::SetEnable(unsigned char on) {
  // The flag also blocks the range dialog on a right click.
  isEnabled_ = on ? 1 : 0;
  if (iText_) iText_->setEnabled(on != 0);
  if (iSlider_) iSlider_->setEnabled(on != 0);
  if (iStepper_) iStepper_->setEnabled(on != 0);
  if (iCaption) iCaption->setTextColor(on ? Color::Black() : Color::DisabledText());
}

void MySliderGVP::linkCaption(TextField* caption) { iCaption = caption; }

void MySliderGVP::rightMouseDown(const Event&) {
  if (!iUseRange || !isEnabled_) return;
  // The dialog edits copies, so cancelling leaves the slider as it was.
  float value = Value_, min = Min_, max = Max_;
  const ObjectGuard alive = guard();
  const int32_t confirmed = ShowRangeDlg(isInteger_, value, min, max, iAllowedMin, iAllowedMax);
  // The slider may be gone by the time the dialog closes, so alive is tested before any member is
  // used.
  if (!alive || !confirmed) return;
  // The range goes first: SetValue measures the value against it and stretches it where needed.
  SetRange(min, max);
  SetValue(value);
  sendAction();
}

void MySliderGVP::drawRect(GraphicsContext& ctx, const Rect& dirty) {
  if (iType != 1) iMainBorder->drawRect(ctx, dirty);
}
