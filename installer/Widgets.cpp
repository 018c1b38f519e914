/*
 * Supplies the views of the installer's window: step labels, a wrapped text view with its own
 * scroll bar, a path display that shortens in the middle, a filled pane and a button that sends a
 * command. They are registered by class name, which has to happen before a layout naming them is
 * loaded. In the text view, scrolling and resizing end in one clamping setter that keeps offset,
 * bar and repaint in step. The path display first works out lines that fit its height, then draws
 * them.
 */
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
  // Cancels the window offset that the coordinates below include. For a label whose bottom is at
  // 100 in a content area 400 high, v is 296, which flips to 104, and the shift brings that to 4
  // above the label's bottom.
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
    // A page is one line less than the view, so one line stays in sight as a reference.
    const double line = ui::LineHeight(TextFont()), page = this->frame().height() - line;
    switch (bar_->hitPart()) {
      case ui::kScrollerDecrementLine: setScroll(scroll_ - line); break;
      case ui::kScrollerIncrementLine: setScroll(scroll_ + line); break;
      case ui::kScrollerDecrementPage: setScroll(scroll_ - page); break;
      case ui::kScrollerIncrementPage: setScroll(scroll_ + page); break;
      // The knob reports a fraction of the range: 0.5 with 300 points to scroll gives an offset of
      // 150.
      case ui::kScrollerKnob: setScroll(bar_->doubleValue() * maxScroll()); break;
      default: break;
    }
  });
  // Called by hand to give the bar its first frame. It has to follow the creation of the bar,
  // which it uses through setScroll.
  resizeSubviewsWithOldSize(frame.size);
}

// On failure the old text is cleared as well, so a text from an earlier file is never left
// showing.
bool ScrollingTextView::readFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    setText("");
    if (error) *error = "cannot open " + path;
    return false;
  }
  // One byte more than the limit is asked for: getting it proves that the file is too large, while
  // a file of exactly kMaxBytes still passes. No separate size query is needed.
  std::string text(kMaxBytes + 1, '\0');
  f.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > kMaxBytes) {  // shown whole or not at all
    setText("");
    if (error) *error = path + " is larger than 1 MB";
    return false;
  }
  // Turns CR LF line ends into plain LF.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  setText(text);
  return true;
}

void ScrollingTextView::setText(const std::string& text) {
  text_ = ui::SanitizeUtf8(text);
  // Wrapping comes before the scroll is set, because the scroll range is computed from the number
  // of lines.
  rewrap();
  setScroll(0);
}

void ScrollingTextView::setBackgroundColor(const ui::Color& c) {
  background_ = c;
  setNeedsDisplay();
}

void ScrollingTextView::rewrap() {
  // The floor of 10 keeps the width usable while the frame is still empty or very narrow. A frame
  // 300 wide with a bar of 15 leaves 273 for the text.
  const double width = std::max(10.0, frame().width() - ui::Scroller::scrollerWidth() - 2 * kMargin);
  lines_ = ui::WrapLines(text_, TextFont(), width);
}

double ScrollingTextView::maxScroll() const {
  // 100 lines of 15 points and the two margins make 1512; a view 300 high can then scroll by 1212.
  // Text shorter than the view gives 0.
  const double content = double(lines_.size()) * ui::LineHeight(TextFont()) + 2 * kMargin;
  return std::max(0.0, content - frame().height());
}

void ScrollingTextView::setScroll(double s) {
  // A NaN would pass through clamp unchanged, so values that are not finite become 0 first.
  scroll_ = std::clamp(std::isfinite(s) ? s : 0.0, 0.0, maxScroll());
  const double m = maxScroll();
  bar_->setDoubleValue(m > 0 ? scroll_ / m : 0);
  // The knob shows the visible share of the content: 100 in view with 300 more to scroll gives
  // 0.25. Without a range it fills the bar, which is then disabled.
  bar_->setKnobProportion(m > 0 ? frame().height() / (frame().height() + m) : 1);
  bar_->setEnabled(m > 0);
  setNeedsDisplay();
}

// A new width changes the number of lines, and so the range. Setting the old offset again clamps
// it to the new end and updates the bar.
void ScrollingTextView::resizeSubviewsWithOldSize(ui::Size) {
  const double w = ui::Scroller::scrollerWidth();
  bar_->setFrame(ui::MakeRect(frame().width() - w, 0, w, frame().height()));
  rewrap();
  setScroll(scroll_);
}

// One unit of wheel movement counts as one line; a positive delta goes towards the start.
void ScrollingTextView::scrollWheel(const ui::Event& e) { setScroll(scroll_ - e.deltaY * ui::LineHeight(TextFont())); }

void ScrollingTextView::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  const ui::Rect b = bounds();
  ctx.setFillColor(background_);
  ctx.fillRect(b);
  ctx.saveGraphicsState();
  // Keeps lines cut by the top or bottom edge inside the view and long ones off the scroll bar.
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
  // Drawn after the clip is lifted, so that the frame also goes round the scroll bar.
  ctx.setStrokeColor(ui::Color::Gray(0.6));
  ctx.strokeRect(b);
}

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// UTF-8 bytes of the form 10xxxxxx continue a character, so a cut must not fall in front of one.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest part of `text` from `from` on (forwards) or up to `from`
// (backwards) that fits `width` beside `with`, cut between characters.
size_t FitForwards(const std::string& text, const std::string& with, const ui::Font& font, double width) {
  // Counts the bytes up to the last whole character that fitted; it stays 0 when not even the
  // first one did.
  size_t n = 0;
  for (size_t next = 0; next < text.size(); n = next) {
    next = n + 1;
    while (next < text.size() && IsContinuation(text[next])) ++next;
    if (ui::StringWidth(text.substr(0, next) + with, font) > width) break;
  }
  return n;
}

// The pieces a path wraps between: each separator starts a new piece.
std::vector<std::string> PathPieces(const std::string& path) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < path.size();) {
    // Searching from i + 1 passes over the piece's own slash, so "/Library/Audio" gives "/Library"
    // and "/Audio". An empty path gives no pieces.
    size_t next = path.find('/', i + 1);
    if (next == std::string::npos) next = path.size();
    pieces.push_back(path.substr(i, next - i));
    i = next;
  }
  return pieces;
}

std::vector<std::string> WrapPath(const std::string& path, const ui::Font& font, double width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string piece : PathPieces(path)) {
    if (!line.empty() && ui::StringWidth(line + piece, font) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += piece;
    // A piece wider than a line goes over several.
    while (ui::StringWidth(line, font) > width) {
      size_t n = FitForwards(line, "", font, width);
      // When not even one character fits, the rest is taken whole; otherwise nothing would be
      // erased and the loop would not end.
      if (n == 0) n = line.size();
      lines.push_back(line.substr(0, n));
      line.erase(0, n);
    }
  }
  // An empty path still gives one empty line, so callers can count on at least one.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ShortenPathInMiddle(const std::string& path, const ui::Font& font, double width) {
  if (ui::StringWidth(path, font) <= width) return path;
  // The tail first: the last component, and as many before it as fit in
  // two thirds of the room, so that the start keeps a part too; or the end
  // of the last component alone.
  std::string tail;
  // For "/A/B/C" this tries "/C" and then "/B/C"; stopping at position 0 leaves the first
  // component to the start. The last component may take the full width, but in a width of 300 a
  // longer tail has to fit in 200.
  for (size_t at = path.rfind('/'); at != std::string::npos && at > 0; at = path.rfind('/', at - 1)) {
    const std::string candidate = path.substr(at);
    const double room = tail.empty() ? width : width * 2 / 3;
    if (ui::StringWidth(kEllipsis + candidate, font) > room) break;
    tail = candidate;
  }
  if (tail.empty()) {
    size_t start = path.size();
    // Walks back from the end one whole character at a time. If none fits, the ellipsis alone is
    // returned.
    for (size_t prev = start; prev > 0;) {
      prev = start - 1;
      while (prev > 0 && IsContinuation(path[prev])) --prev;
      if (ui::StringWidth(kEllipsis + path.substr(prev), font) > width) break;
      start = prev;
    }
    return kEllipsis + path.substr(start);
  }
  // Then as much of the start as the rest of the line holds.
  const std::string end = kEllipsis + tail;
  // The tail is cut off before fitting, so no part of the path can appear on both sides of the
  // ellipsis.
  return path.substr(0, FitForwards(path.substr(0, path.size() - tail.size()), end, font, width)) + end;
}

// Lines break at separators and leave room unused, so a path that fits the total width can still
// need too many lines. With a width of 200 and two lines the budgets tried are 400, 375, 350 and
// so on while above 200; after that a single shortened line is used.
std::vector<std::string> PathLines(const std::string& path, const ui::Font& font, double width, size_t maxLines) {
  const std::string clean = ui::SanitizeUtf8(path);
  if (maxLines == 0) maxLines = 1;
  std::vector<std::string> lines = WrapPath(clean, font, width);
  // Shorter and shorter in the middle until the wrapped lines fit.
  for (double budget = width * double(maxLines); lines.size() > maxLines && budget > width; budget -= width / 8)
    lines = WrapPath(ShortenPathInMiddle(clean, font, budget), font, width);
  if (lines.size() > maxLines) lines = {ShortenPathInMiddle(clean, font, width)};
  return lines;
}

std::vector<std::string> PathField::shownLines() const {
  const ui::Rect b = ui::InsetRect(bounds(), 1, 1);
  const double lh = ui::LineHeight(font());
  // Only whole lines count: a height of 2.9 lines gives two. A field lower than one line still
  // gets one.
  const size_t maxLines = static_cast<size_t>(std::max(1.0, std::floor(b.height() / lh)));
  return PathLines(stringValue(), font(), b.width(), maxLines);
}

void PathField::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  // The inset must match the one in shownLines, or the lines would be wrapped for a different
  // width than they are drawn in.
  const ui::Rect b = ui::InsetRect(bounds(), 1, 1);
  if (drawsBackground()) {
    ctx.setFillColor(backgroundColor());
    ctx.fillRect(bounds());
  }
  const double lh = ui::LineHeight(font());
  const ui::TextStyle style{font(), isEnabled() ? textColor() : ui::Color::DisabledText(), ui::TextAlignment::Left};
  const std::vector<std::string> lines = shownLines();
  ctx.saveGraphicsState();
  ctx.clipToRect(bounds());
  // One line sits in the middle, as a one-line label's does; more from the top.
  double top = lines.size() == 1 && b.height() < 2 * lh ? b.midY() + lh / 2 : b.maxY();
  for (const std::string& line : lines) {
    ui::DrawString(line, ui::Point{b.minX(), top - lh}, style);
    top -= lh;
  }
  ctx.restoreGraphicsState();
}

void ColorPane::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  ctx.setFillColor(color_);
  ctx.fillRect(bounds());
}

MenuItem::MenuItem(ui::Rect frame) : ui::Button(frame) {
  setBordered(false);
  setTarget(this);
  setAction("menuCommand:");
  // The command is read when the button is pressed, so it may be set by the layout after
  // construction.
  RegisterAction("menuCommand:", [this](ui::Object*) { ProcessHICommand(command_); });
}

bool MenuItem::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key != "command") return ui::Button::setLayoutAttribute(key, value, error);
  if (value.size() != 4) {
    *error = "command wants four characters";
    return false;
  }
  command_ = 0;
  // The first character ends up in the highest byte: "quit" becomes 0x71756974. The cast stops
  // characters above 0x7F from being sign-extended over the bytes already packed.
  for (char c : value) command_ = (command_ << 8) | static_cast<uint8_t>(c);
  return true;
}

void RegisterInstallerViewClasses() {
  ui::RegisterViewClass<MenuItem>("MenuItem");
  ui::RegisterViewClass<StepLabel>("StepLabel");
  ui::RegisterViewClass<ScrollingTextView>("ScrollingTextView");
  ui::RegisterViewClass<ColorPane>("ColorPane");
  ui::RegisterViewClass<PathField>("PathField");
}
