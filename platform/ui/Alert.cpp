/*
 * Builds a modal alert panel from stored texts, style and button titles, and turns the user's
 * choice into a return code. The modal run lays the panel out afresh, hands it to the
 * application's modal loop and destroys it once that loop returns. Button presses and the close
 * box both end the loop through the application, with the first-button code plus an index. Titles
 * and texts must therefore be set before the run starts.
 */
#include "platform/ui/Alert.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kPanelWidth = 420;
constexpr double kTextLeft = 96;
// 420 - 96 - 20 leaves 304 for text; wrapping is measured with this same width, so the computed
// heights match the fields.
constexpr double kTextWidth = kPanelWidth - kTextLeft - 20;

class AlertIcon : public View {
 public:
  AlertIcon(Rect frame, AlertStyle style) : View(frame), style_(style) {}
  void drawRect(GraphicsContext& ctx, const Rect&) override {
    Rect b = InsetRect(bounds(), 4, 4);
    const Font glyph = Font::boldSystemFont(34);
    const double lh = LineHeight(glyph);
    if (style_ == AlertStyle::Informational) {
      ctx.setFillColor(Color::RGB(0.2, 0.45, 0.85));
      BezierPath::ovalInRect(b).fill();
      DrawStringInRect("i", MakeRect(b.minX(), b.midY() - lh / 2, b.width(), lh),
                       TextStyle{glyph, Color::White(), TextAlignment::Center});
      return;
    }
    // The apex is at maxY because y grows upwards here; the layout in build relies on that too.
    BezierPath tri;
    tri.moveTo({b.minX(), b.minY() + 4});
    tri.lineTo({b.maxX(), b.minY() + 4});
    tri.lineTo({b.midX(), b.maxY()});
    tri.closePath();
    ctx.setFillColor(style_ == AlertStyle::Critical ? Color::RGB(0.85, 0.2, 0.15) : Color::RGB(0.98, 0.78, 0.1));
    tri.fill();
    ctx.setStrokeColor(Color::Gray(0.3));
    tri.stroke();
    DrawStringInRect("!", MakeRect(b.minX(), b.minY() + 6, b.width(), lh), TextStyle{glyph, Color::Black(), TextAlignment::Center});
  }

 private:
  AlertStyle style_;
};

}  // namespace

Alert::Alert() {
  // This only marks the innermost modal session as stopped, so the panel outlives the button's own
  // callback. A sender that is not a Button counts as index 0.
  RegisterAction("alertButtonPressed:", [](Object* sender) {
    auto* b = dynamic_cast<Button*>(sender);
    Application::shared().stopModalWithCode(kAlertFirstButtonReturn + (b ? b->tag() : 0));
  });
}

Alert::~Alert() = default;

void Alert::addButtonWithTitle(const std::string& title) { titles_.push_back(title); }

void Alert::build() {
  if (titles_.empty()) titles_.push_back("OK");
  const Font messageFont = Font::boldSystemFont(13), infoFont = Font::systemFont(11);
  const double messageHeight = LineHeight(messageFont) * static_cast<double>(WrapLines(message_, messageFont, kTextWidth).size());
  const double infoHeight =
      informative_.empty() ? 0 : LineHeight(infoFont) * static_cast<double>(WrapLines(informative_, infoFont, kTextWidth).size());
  const double buttonsHeight = 32;
  // The fixed parts add up to 84, so the 120 minimum applies until the text is taller than 36.
  const double height = std::max(120.0, 16 + messageHeight + 8 + infoHeight + 16 + buttonsHeight + 12);
  Rect where = MakeRect(0, 0, kPanelWidth, height);
  declining_ = titles_.size() == 1 ? 0 : -1;
  // The last match wins: "Yes", "No", "Cancel" gives 2. With -1 the window gets no close box.
  for (size_t i = 0; i < titles_.size(); ++i)
    if (titles_[i] == "No" || titles_[i] == "Cancel") declining_ = static_cast<int>(i);
  window_ = std::make_unique<Window>(where, kTitledWindowMask | (declining_ >= 0 ? unsigned{kClosableWindowMask} : 0u));
  Window* w = window_.get();
  w->setDelegate(this);
  w->setTitle(message_);
  w->center();  // over the key window instead when there is one, as it comes up
  View* content = w->contentView();
  content->add(std::make_unique<AlertIcon>(MakeRect(20, height - 16 - 64, 64, 64), style_));
  // A field's y is its bottom edge, so its own height is subtracted as well as the gap.
  double y = height - 16 - messageHeight;
  auto message = std::make_unique<TextField>(MakeRect(kTextLeft, y, kTextWidth, messageHeight));
  message->setStringValue(message_);
  message->setFont(messageFont);
  content->add(std::move(message));
  if (!informative_.empty()) {
    y -= 8 + infoHeight;
    auto info = std::make_unique<TextField>(MakeRect(kTextLeft, y, kTextWidth, infoHeight));
    info->setStringValue(informative_);
    info->setFont(infoFont);
    content->add(std::move(info));
  }
  // Buttons from the right: the first is rightmost.
  double right = kPanelWidth - 16;
  for (size_t i = 0; i < titles_.size(); ++i) {
    double width = std::max(82.0, StringWidth(titles_[i], Font::systemFont(13)) + 28);
    auto b = std::make_unique<Button>(MakeRect(right - width, 12, width, buttonsHeight));
    b->setTitle(titles_[i]);
    // The tag carries the index that the action adds to the return code.
    b->setTag(static_cast<int>(i));
    b->setTarget(this);
    b->setAction("alertButtonPressed:");
    if (i == 0) b->setKeyEquivalent("\r");
    else if (titles_[i] == "Cancel") b->setKeyEquivalent("\x1b");
    content->add(std::move(b));
    right -= width + 8;
  }
}

bool Alert::windowShouldClose(Window*) {
  Application::shared().stopModalWithCode(kAlertFirstButtonReturn + declining_);
  return false;  // runModal puts the panel away
}

int Alert::runModal() {
  build();
  // The code can also be a negative modal response, when the session is aborted or input runs out.
  int code = Application::shared().runModalForWindow(window_.get());
  window_->orderOut();
  window_.reset();
  return code;
}

}  // namespace ui
