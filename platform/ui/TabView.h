// Tabs along the top, one content view per tab; only the chosen one shows.
#ifndef TESSERLACE_PLATFORM_UI_TABVIEW_H
#define TESSERLACE_PLATFORM_UI_TABVIEW_H

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class TabView;

class TabViewItem : public Object {
 public:
  TabViewItem(std::string label, View* view) : label_(std::move(label)), view_(view) {}
  const std::string& label() const { return label_; }
  void setLabel(const std::string& l) { label_ = l; }
  // The tab's content view (a subview of the tab view).
  View* view() const { return view_; }

 private:
  std::string label_;
  View* view_;
};

class TabViewDelegate {
 public:
  virtual ~TabViewDelegate() = default;
  virtual bool tabViewShouldSelectTabViewItem(TabView* tabView, TabViewItem* item) { return true; }
  virtual void tabViewDidSelectTabViewItem(TabView* tabView, TabViewItem* item) {}
};

class TabView : public View {
 public:
  static constexpr double kTabHeight = 24;
  explicit TabView(Rect frame) : View(frame) {}

  // Adds a tab whose content view fills the content area.
  TabViewItem* addTabViewItem(const std::string& label);
  int numberOfTabViewItems() const { return static_cast<int>(items_.size()); }
  TabViewItem* tabViewItemAtIndex(int i) const;
  int indexOfTabViewItem(const TabViewItem* item) const;
  TabViewItem* selectedTabViewItem() const { return tabViewItemAtIndex(selected_); }
  int indexOfSelectedTabViewItem() const { return selected_; }
  // Asks the delegate, switches, tells the delegate. Out of range: nothing.
  void selectTabViewItemAtIndex(int i);
  Rect contentRect() const;
  // Where tab i's label is (a click there selects it).
  Rect tabRect(int i) const;
  TabViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TabViewDelegate* d) { delegate_ = d; }

  void mouseDown(const Event& e) override;
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  std::vector<std::unique_ptr<TabViewItem>> items_;
  int selected_ = -1;
  TabViewDelegate* delegate_ = nullptr;
};

}  // namespace ui

#endif
