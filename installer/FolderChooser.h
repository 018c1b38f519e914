// A small modal folder browser on the window layer (the installer's
// choose-folder dialog): the current folder's sub-folders in a list, Up,
// Open, Choose and Cancel. Symbolic links and hidden folders are not offered.
#ifndef TESSERLACE_INSTALLER_FOLDERCHOOSER_H
#define TESSERLACE_INSTALLER_FOLDERCHOOSER_H

#include <string>
#include <vector>

#include "platform/ui/Control.h"

// The sub-folders of `folder`, sorted; at most kMaxFolderEntries (*more
// says whether there were others).
constexpr size_t kMaxFolderEntries = 2000;
std::vector<std::string> ListSubfolders(const std::string& folder, bool* more);

// The list of names: a click selects, a double click opens.
class FolderList : public ui::Control {
 public:
  explicit FolderList(ui::Rect frame) : ui::Control(frame) {}
  void setNames(std::vector<std::string> names);
  const std::vector<std::string>& names() const { return names_; }
  int selected() const { return selected_; }
  void select(int row);
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
  void mouseDown(const ui::Event& e) override;
  void scrollWheel(const ui::Event& e) override;
  static double rowHeight() { return 18; }
  // Opens the selected row (a double click).
  std::function<void()> onOpen;

 private:
  int rowAt(ui::Point viewPoint) const;
  std::vector<std::string> names_;
  int selected_ = -1;
  double scroll_ = 0;
};

// Runs the dialog from `start` (a folder); true with *chosen set when the
// user chose a folder, false when cancelled or closed.
bool RunFolderChooser(const std::string& start, std::string* chosen);

#endif
