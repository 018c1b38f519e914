// A button that shows its chosen item and opens a menu of the others.
#ifndef TESSERLACE_PLATFORM_UI_POPUPBUTTON_H
#define TESSERLACE_PLATFORM_UI_POPUPBUTTON_H

#include <string>
#include <vector>

#include "platform/ui/Button.h"

namespace ui {

class PopUpButton : public Button {
 public:
  explicit PopUpButton(Rect frame) : Button(frame) {}

  void addItemWithTitle(const std::string& title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void removeAllItems();
  int numberOfItems() const { return static_cast<int>(items_.size()); }
  std::string itemTitleAtIndex(int i) const;
  void setItemEnabled(int i, bool enabled);
  bool isItemEnabled(int i) const;
  // -1 (or any index out of range) selects nothing. Sends nothing.
  void selectItemAtIndex(int i);
  bool selectItemWithTitle(const std::string& title);
  int indexOfSelectedItem() const { return selected_; }
  std::string titleOfSelectedItem() const { return itemTitleAtIndex(selected_); }
  std::string title() const override { return titleOfSelectedItem(); }
  double doubleValue() const override { return selected_; }
  void setDoubleValue(double v) override { selectItemAtIndex(SafeInt(v)); }

  // Opens the menu: a release on an item (or a later click on one) chooses
  // it and sends the action; a click anywhere else closes it.
  void mouseDown(const Event& e) override;
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  struct Item {
    std::string title;
    bool enabled = true;
  };
  std::vector<Item> items_;
  int selected_ = -1;
};

}  // namespace ui

#endif
