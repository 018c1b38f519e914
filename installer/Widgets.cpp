#include "installer/Widgets.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Text.h"
#include "installer/Startup.h"
#include "platform/ui/carbon/CarbonWindow.h"

namespace {
constexpr double kMargin = 6;
ui::Font TextFont() { return ui::Font::systemFont(12); }
}  // namespace

bool StepLabel::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key == "text") {
    text_ = value;
    return true;
  }
  return ui::Control::setLayoutAttribute(key, value, error);
}

void StepLabel::setFace(const TextFace& f) {
  face_ = f;
  setNeedsDisplay();
}

void StepLabel::drawRect(ui::GraphicsContext&, const ui::Rect&) {
  auto* w = dynamic_cast<CarbonWindow*>(window());
  if (!w) return;
  // Baseline 4 points above the bottom, in the window's y-down terms.
  const ui::Rect f = convertRectToView(bounds(), nullptr);
  ui::GraphicsContext* g = ui::GraphicsContext::current();
  g->saveGraphicsState();
  g->translate(-f.minX(), -f.minY());  // DrawFaceText works in window coordinates
  DrawFaceText(w, f.minX() + 2, w->contentSize().height - f.minY() - 4, text_, face_);
  g->restoreGraphicsState();
}

ScrollingTextView::ScrollingTextView(ui::Rect frame) : ui::View(frame) {
  auto bar = std::make_unique<ui::Scroller>(ui::Rect{});
  bar_ = add(std::move(bar));
  bar_->setTarget(this);
  bar_->setAction("textScrolled:");
  RegisterAction("textScrolled:", [this](ui::Object*) {
    const double line = ui::LineHeight(TextFont()), page = this->frame().height() - line;
    switch (bar_->hitPart()) {
      case ui::kScrollerDecrementLine: setScroll(scroll_ - line); break;
      case ui::kScrollerIncrementLine: setScroll(scroll_ + line); break;
      case ui::kScrollerDecrementPage: setScroll(scroll_ - page); break;
      case ui::kScrollerIncrementPage: setScroll(scroll_ + page); break;
      case ui::kScrollerKnob: setScroll(bar_->doubleValue() * maxScroll()); break;
      default: break;
    }
  });
  resizeSubviewsWithOldSize(frame.size);
}

bool ScrollingTextView::readFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    setText("");
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::string text(kMaxBytes + 1, '\0');
  f.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > kMaxBytes) {  // shown whole or not at all
    setText("");
    if (error) *error = path + " is larger than 1 MB";
    return false;
  }
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  setText(text);
  return true;
}

void ScrollingTextView::setText(const std::string& text) {
  text_ = ui::SanitizeUtf8(text);
  rewrap();
  setScroll(0);
}

void ScrollingTextView::setBackgroundColor(const ui::Color& c) {
  background_ = c;
  setNeedsDisplay();
}

void ScrollingTextView::rewrap() {
  const double width = std::max(10.0, frame().width() - ui::Scroller::scrollerWidth() - 2 * kMargin);
  lines_ = ui::WrapLines(text_, TextFont(), width);
}

double ScrollingTextView::maxScroll() const {
  const double content = double(lines_.size()) * ui::LineHeight(TextFont()) + 2 * kMargin;
  return std::max(0.0, content - frame().height());
}

void ScrollingTextView::setScroll(double s) {
  scroll_ = std::clamp(std::isfinite(s) ? s : 0.0, 0.0, maxScroll());
  const double m = maxScroll();
  bar_->setDoubleValue(m > 0 ? scroll_ / m : 0);
  bar_->setKnobProportion(m > 0 ? frame().height() / (frame().height() + m) : 1);
  bar_->setEnabled(m > 0);
  setNeedsDisplay();
}

void ScrollingTextView::resizeSubviewsWithOldSize(ui::Size) {
  const double w = ui::Scroller::scrollerWidth();
  bar_->setFrame(ui::MakeRect(frame().width() - w, 0, w, frame().height()));
  rewrap();
  setScroll(scroll_);
}

void ScrollingTextView::scrollWheel(const ui::Event& e) { setScroll(scroll_ - e.deltaY * ui::LineHeight(TextFont())); }

void ScrollingTextView::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  const ui::Rect b = bounds();
  ctx.setFillColor(background_);
  ctx.fillRect(b);
  ctx.saveGraphicsState();
  ctx.clipToRect(ui::MakeRect(b.minX(), b.minY(), b.width() - ui::Scroller::scrollerWidth(), b.height()));
  const ui::Font font = TextFont();
  const double lh = ui::LineHeight(font);
  const ui::TextStyle style{font, ui::Color::Black(), ui::TextAlignment::Left};
  // Only the lines in view are drawn.
  const size_t first = static_cast<size_t>(std::max(0.0, (scroll_ - kMargin) / lh));
  for (size_t i = first; i < lines_.size(); ++i) {
    const double top = b.maxY() - kMargin - double(i) * lh + scroll_;  // y up
    if (top < b.minY()) break;
    ui::DrawString(lines_[i], ui::Point{b.minX() + kMargin, top - lh}, style);
  }
  ctx.restoreGraphicsState();
  ctx.setStrokeColor(ui::Color::Gray(0.6));
  ctx.strokeRect(b);
}

void ColorPane::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  ctx.setFillColor(color_);
  ctx.fillRect(bounds());
}

MenuItem::MenuItem(ui::Rect frame) : ui::Button(frame) {
  setBordered(false);
  setTarget(this);
  setAction("menuCommand:");
  RegisterAction("menuCommand:", [this](ui::Object*) { ProcessHICommand(command_); });
}

bool MenuItem::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key != "command") return ui::Button::setLayoutAttribute(key, value, error);
  if (value.size() != 4) {
    *error = "command wants four characters";
    return false;
  }
  command_ = 0;
  for (char c : value) command_ = (command_ << 8) | static_cast<uint8_t>(c);
  return true;
}

void RegisterInstallerViewClasses() {
  ui::RegisterViewClass<MenuItem>("MenuItem");
  ui::RegisterViewClass<StepLabel>("StepLabel");
  ui::RegisterViewClass<ScrollingTextView>("ScrollingTextView");
  ui::RegisterViewClass<ColorPane>("ColorPane");
}
