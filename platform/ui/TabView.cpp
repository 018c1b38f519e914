/*
 * Shows a row of centred tabs above a framed box and keeps one content view visible at a time.
 * Each added tab gets its own subview, and selection only toggles which of them is hidden. Drawing
 * and hit testing both take their geometry from tabRect, so a click lands on the tab that is seen
 * there.
 */
#include "platform/ui/TabView.h"

#include <algorithm>

#include "platform/ui/Text.h"
#include "platform/ui/Theme.h"

namespace ui {

// Leaves one unit for the frame at the sides and bottom, and the tab row plus one at the top: 200
// by 100 gives 198 by 75.
Rect TabView::contentRect() const {
  Rect b = bounds();
  return MakeRect(b.minX() + 1, b.minY() + 1, std::max(0.0, b.width() - 2),
                  std::max(0.0, b.height() - kTabHeight - 1));
}

TabViewItem* TabView::addTabViewItem(const std::string& label) {
  auto content = std::make_unique<View>(contentRect());
  content->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  View* v = addSubview(std::move(content));
  items_.push_back(std::make_unique<TabViewItem>(label, v));
  // The first tab becomes the selected one without asking or telling the delegate; later ones
  // start hidden.
  if (selected_ < 0) selected_ = 0;
  else v->setHidden(true);
  return items_.back().get();
}

TabViewItem* TabView::tabViewItemAtIndex(int i) const {
  return i >= 0 && i < numberOfTabViewItems() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

int TabView::indexOfTabViewItem(const TabViewItem* item) const {
  for (int i = 0; i < numberOfTabViewItems(); ++i)
    if (items_[static_cast<size_t>(i)].get() == item) return i;
  return -1;
}

void TabView::selectTabViewItemAtIndex(int i) {
  TabViewItem* item = tabViewItemAtIndex(i);
  if (!item) return;
  // Asked before anything changes, so a refusal leaves both the selection and the visible view as
  // they were.
  if (delegate_ && !delegate_->tabViewShouldSelectTabViewItem(this, item)) return;
  selected_ = i;
  for (auto& it : items_) it->view()->setHidden(it.get() != item);
  setNeedsDisplay();
  if (delegate_) delegate_->tabViewDidSelectTabViewItem(this, item);
}

// Index i must be in range, as it is used on widths unchecked. With tabs 60 and 80 wide in bounds
// 200 wide starting at 0, the row starts at 30 and the second tab at 90.
Rect TabView::tabRect(int i) const {
  Rect b = bounds();
  double total = 0;
  std::vector<double> widths;
  for (auto& it : items_) {
    widths.push_back(StringWidth(it->label(), Font::systemFont(Font::systemFontSize())) + 24);
    total += widths.back();
  }
  double x = b.midX() - total / 2;
  for (int k = 0; k < i; ++k) x += widths[static_cast<size_t>(k)];
  return MakeRect(x, b.maxY() - kTabHeight, widths[static_cast<size_t>(i)], kTabHeight);
}

void TabView::mouseDown(const Event& e) {
  Point p = convertPointFromView(e.locationInWindow, nullptr);
  for (int i = 0; i < numberOfTabViewItems(); ++i)
    if (PointInRect(p, tabRect(i))) {
      if (i != selected_) selectTabViewItemAtIndex(i);
      return;
    }
}

void TabView::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  // The box reaches up to the middle of the tab row, so the tabs drawn afterwards straddle its top
  // edge.
  Rect box = MakeRect(b.minX(), b.minY(), b.width(), b.height() - kTabHeight / 2);
  ctx.setFillColor(Color::Gray(0.9));
  ctx.fillRect(InsetRect(box, 0.5, 0.5));
  ctx.setStrokeColor(Color::Gray(0.65));
  ctx.strokeRect(InsetRect(box, 0.5, 0.5), 1);
  const Font f = Font::systemFont(Font::systemFontSize());
  const double lh = LineHeight(f);
  for (int i = 0; i < numberOfTabViewItems(); ++i) {
    Rect r = InsetRect(tabRect(i), 0, 2);
    DrawBezel(r, kRoundedBezelStyle, i == selected_, true);
    DrawStringInRect(items_[static_cast<size_t>(i)]->label(), MakeRect(r.minX(), r.midY() - lh / 2, r.width(), lh),
                     TextStyle{f, Color::Black(), TextAlignment::Center});
  }
}

}  // namespace ui
