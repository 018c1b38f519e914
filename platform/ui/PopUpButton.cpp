/*
 * Keeps a list of items with one selected and shows it as a menu inside the window. mouseDown lays
 * a MenuView over the content and runs its own event loop until an item is chosen or the menu is
 * dismissed, then updates the selection and sends the action. The selection is an index, or -1 for
 * none.
 */
#include "platform/ui/PopUpButton.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Window.h"

namespace ui {

namespace {

// itemAt, drawRect and the menu's frame all count rows of this height, so what is hit is what is
// drawn.
constexpr double kItemHeight = 20;

// The open menu, drawn above the window's content.
class MenuView : public View {
 public:
  MenuView(Rect frame, std::vector<std::string> titles, std::vector<bool> enabled, int selected, Font font)
      : View(frame), titles_(std::move(titles)), enabled_(std::move(enabled)), highlighted_(selected), font_(font) {}

  // Rows count down from the top while y grows upwards. With 3 items the menu is 60 high, and y =
  // 45 gives (60 - 45) / 20 = 0.75, so item 0. At y = 0 the result would be 3, which the range
  // check turns into -1.
  int itemAt(Point windowPoint) const {
    Point p = convertPointFromView(windowPoint, nullptr);
    if (!PointInRect(p, bounds())) return -1;
    int i = static_cast<int>((bounds().height() - p.y) / kItemHeight);
    return i >= 0 && i < static_cast<int>(titles_.size()) ? i : -1;
  }
  bool itemEnabled(int i) const { return i >= 0 && i < static_cast<int>(enabled_.size()) && enabled_[i]; }
  void setHighlighted(int i) {
    if (i != highlighted_) {
      highlighted_ = i;
      setNeedsDisplay();
    }
  }

  void drawRect(GraphicsContext& ctx, const Rect&) override {
    Rect b = bounds();
    ctx.setFillColor(Color::White());
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::Gray(0.55));
    ctx.strokeRect(InsetRect(b, 0.5, 0.5), 1);
    for (size_t i = 0; i < titles_.size(); ++i) {
      Rect row = MakeRect(b.minX() + 1, b.maxY() - kItemHeight * static_cast<double>(i + 1), b.width() - 2, kItemHeight);
      // A disabled row is not lit, even when the pointer is on it.
      bool lit = static_cast<int>(i) == highlighted_ && enabled_[i];
      if (lit) {
        ctx.setFillColor(Color::Selection());
        ctx.fillRect(row);
      }
      Color c = !enabled_[i] ? Color::DisabledText() : (lit ? Color::White() : Color::Black());
      double lh = LineHeight(font_);
      DrawStringInRect(titles_[i], MakeRect(row.minX() + 8, row.midY() - lh / 2, row.width() - 12, lh),
                       TextStyle{font_, c, TextAlignment::Left});
    }
  }

 private:
  std::vector<std::string> titles_;
  std::vector<bool> enabled_;
  int highlighted_;
  Font font_;
};

}  // namespace

void PopUpButton::addItemWithTitle(const std::string& title) {
  items_.push_back(Item{title, true});
  // With nothing selected it is item 0 that becomes selected, not necessarily the new one.
  if (selected_ < 0) selected_ = 0;
  setNeedsDisplay();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItemWithTitle(t);
}

void PopUpButton::removeAllItems() {
  items_.clear();
  selected_ = -1;
  setNeedsDisplay();
}

std::string PopUpButton::itemTitleAtIndex(int i) const {
  return i >= 0 && i < numberOfItems() ? items_[static_cast<size_t>(i)].title : std::string();
}

void PopUpButton::setItemEnabled(int i, bool enabled) {
  if (i >= 0 && i < numberOfItems()) items_[static_cast<size_t>(i)].enabled = enabled;
}

bool PopUpButton::isItemEnabled(int i) const {
  return i >= 0 && i < numberOfItems() && items_[static_cast<size_t>(i)].enabled;
}

// An index outside the list clears the selection. No action is sent from here.
void PopUpButton::selectItemAtIndex(int i) {
  selected_ = i >= 0 && i < numberOfItems() ? i : -1;
  setNeedsDisplay();
}

// The first of several equal titles wins; without a match the selection stays as it was.
bool PopUpButton::selectItemWithTitle(const std::string& title) {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[static_cast<size_t>(i)].title == title) {
      selectItemAtIndex(i);
      return true;
    }
  return false;
}

void PopUpButton::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w || items_.empty()) return;
  double width = bounds().width();
  for (const Item& it : items_) width = std::max(width, StringWidth(it.title, font()) + 24);
  const double height = kItemHeight * static_cast<double>(items_.size());
  Rect me = convertRectToView(bounds(), nullptr);
  // With nothing selected, the first row lies over the button. For a midY of 50 and item 2, top is
  // 50 + 10 + 40 = 100, so row 2 spans 40 to 60, centred on the button.
  const int anchor = std::max(0, selected_);
  // The chosen item opens over the button; the menu stays inside the window.
  double top = me.midY() + kItemHeight / 2 + kItemHeight * anchor;
  // A menu 100 high in a window 300 high keeps top within 100 to 300, so its bottom stays at 0 or
  // above. When the menu is taller than the window, min keeps the lower bound from passing the
  // upper one, which clamp requires.
  top = std::clamp(top, std::min(height, w->contentSize().height), w->contentSize().height);
  std::vector<std::string> titles;
  std::vector<bool> enabled;
  for (const Item& it : items_) {
    titles.push_back(it.title);
    enabled.push_back(it.enabled);
  }
  auto menu = std::make_unique<MenuView>(MakeRect(me.minX(), top - height, width, height), titles, enabled, anchor, font());
  MenuView* m = menu.get();
  const ObjectGuard self = guard(), menuGuard = m->guard();  // a timer may close the window meanwhile
  w->pushOverlay(std::move(menu));
  highlight(true);
  w->display();
  int chosen = -1;
  bool dragged = false, released = false;  // a press released without a drag leaves the menu open
  const EventMask mask = MaskFor(EventType::LeftMouseUp, EventType::LeftMouseDragged) |
                         MaskFor(EventType::LeftMouseDown, EventType::MouseMoved);
  for (;;) {
    std::optional<Event> next = w->nextEventMatchingMask(mask);
    // Comes before any use of m or w, as either may be gone after the wait. `self` is tested first
    // because window() reads this object.
    if (!self || !menuGuard || window() != w) return;
    if (!next) break;
    int at = m->itemAt(next->locationInWindow);
    if (next->type == EventType::LeftMouseDragged || next->type == EventType::MouseMoved) {
      dragged = dragged || next->type == EventType::LeftMouseDragged;
      m->setHighlighted(at);
      w->displayIfNeeded();
      continue;
    }
    if (next->type == EventType::LeftMouseDown) {
      // A press outside the menu dismisses it; a press on a row waits for its release.
      if (at < 0) break;
      continue;
    }
    // After a plain click the first release only sets `released` and the second one ends the loop.
    // After a drag the first release already ends it.
    if (!released && !dragged) {
      released = true;
      continue;
    }
    // Releasing outside the rows or on a disabled one closes the menu without a choice.
    if (m->itemEnabled(at)) chosen = at;
    break;
  }
  w->popOverlay(m);
  highlight(false);
  if (chosen >= 0) selectItemAtIndex(chosen);
  w->display();  // the menu's place too, before the action's work
  if (chosen >= 0) sendAction();  // last: the action may close and free the window
}

void PopUpButton::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  DrawBezel(b, kRoundedBezelStyle, isHighlighted(), isEnabled());
  const double lh = LineHeight(font());
  DrawStringInRect(titleOfSelectedItem(), MakeRect(b.minX() + 10, b.midY() - lh / 2, b.width() - 30, lh),
                   TextStyle{font(), isEnabled() ? Color::Black() : Color::DisabledText(), TextAlignment::Left});
  const double half = scaledMetric(7);
  Rect arrows = MakeRect(b.maxX() - scaledMetric(18), b.midY() - half, scaledMetric(10), 2 * half);
  // y grows upwards, so the box starting at midY is the upper half.
  DrawArrow(MakeRect(arrows.minX(), arrows.midY(), arrows.width(), half), true, isEnabled());
  DrawArrow(MakeRect(arrows.minX(), arrows.minY(), arrows.width(), half), false, isEnabled());
}

bool PopUpButton::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key == "items") {  // "first|second|third"
    removeAllItems();
    size_t pos = 0;
    // "a||b" gives three items, the middle one with an empty title; an empty value gives one such
    // item.
    for (;;) {
      size_t bar = value.find('|', pos);
      addItemWithTitle(value.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
      if (bar == std::string::npos) break;
      pos = bar + 1;
    }
    return true;
  }
  // Attributes are applied in line order, so selected= must follow items=, which resets the
  // selection to the first item.
  if (key == "selected") {
    double n = 0;
    if (!ParseNumbers(value, &n, 1)) {
      *error = "selected wants an item index";
      return false;
    }
    selectItemAtIndex(SafeInt(n));
    return true;
  }
  return Button::setLayoutAttribute(key, value, error);
}

}  // namespace ui
