#include "platform/ui/ToolTip.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kMaxWidth = 300, kPad = 4;

Font TipFont() { return Font::systemFont(Font::smallSystemFontSize()); }

// The box: pale yellow, a thin edge, the wrapped text. It never takes the mouse.
class ToolTipBox : public View {
 public:
  ToolTipBox(Rect frame, std::string text) : View(frame), text_(std::move(text)) {}
  View* hitTest(Point) override { return nullptr; }
  void drawRect(GraphicsContext& ctx, const Rect&) override {
    Rect b = bounds();
    ctx.setFillColor(Color::RGB(1, 1, 0.82));
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::Gray(0.45));
    ctx.strokeRect(InsetRect(b, 0.5, 0.5), 1);
    DrawStringInRect(text_, InsetRect(b, kPad, kPad / 2), TextStyle{TipFont(), Color::Black(), TextAlignment::Left});
  }

 private:
  std::string text_;
};

// The nearest view from `v` up that has a tip.
View* TipOwner(View* v) {
  for (; v; v = v->superview())
    if (!v->toolTip().empty()) return v;
  return nullptr;
}

}  // namespace

ToolTips::~ToolTips() {
  cancelTimer();
  hide();
}

void ToolTips::cancelTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void ToolTips::mouseMoved(Point p, bool inWindow) {
  View* owner = inWindow ? TipOwner(window_.hitTest(p)) : nullptr;
  at_ = p;
  if (owner == hovered_ && hoveredGuard_) return;  // resting on the same view: the hover goes on
  cancelTimer();
  hide();
  hovered_ = owner;
  hoveredGuard_ = owner ? owner->guard() : ObjectGuard();
  if (!owner) return;
  timer_ = Timer::scheduledTimer(kDelay, false, [this](Timer&) {
    timer_.reset();
    show();
  });
}

void ToolTips::dismiss() {
  cancelTimer();
  hide();
}

void ToolTips::forgetView(const View* view) {
  if (hovered_ && hoveredGuard_ && hovered_->isDescendantOf(view)) {
    dismiss();
    hovered_ = nullptr;
    hoveredGuard_ = ObjectGuard();
  }
}

void ToolTips::show() {
  hide();
  if (!hovered_ || !hoveredGuard_ || hovered_->window() != &window_) return;
  // A modal session that began while the hover waited blocks this window:
  // its tips wait for the mouse to come back once the session is over.
  Window* modal = Application::shared().modalWindow();
  if (modal && modal != &window_) {
    hovered_ = nullptr;
    hoveredGuard_ = ObjectGuard();
    return;
  }
  const std::string text = hovered_->toolTip();  // read now: the tip may have been removed meanwhile
  if (text.empty()) return;
  const Font font = TipFont();
  const std::vector<std::string> lines = WrapLines(text, font, kMaxWidth - 2 * kPad);
  double width = 0;
  for (const std::string& l : lines) width = std::max(width, StringWidth(l, font));
  const Size content = window_.contentSize();
  const double w = std::min(content.width, std::ceil(width) + 2 * kPad);
  const double h = std::min(content.height, std::ceil(LineHeight(font) * static_cast<double>(lines.size())) + kPad);
  // Below and to the right of the pointer, kept inside the window.
  double x = std::clamp(at_.x + 8, 0.0, std::max(0.0, content.width - w));
  double y = std::clamp(at_.y - 20 - h, 0.0, std::max(0.0, content.height - h));
  auto box = std::make_unique<ToolTipBox>(MakeRect(std::floor(x), std::floor(y), w, h), text);
  box_ = box.get();
  shown_ = text;
  window_.pushOverlay(std::move(box));
  window_.display();
}

void ToolTips::hide() {
  if (!box_) return;
  View* box = box_;
  box_ = nullptr;
  shown_.clear();
  window_.popOverlay(box);  // dropped here
}

}  // namespace ui
