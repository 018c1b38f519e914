/*
 * Runs a modal dialog for browsing directories and picking one. RunFolderChooser keeps the shown
 * folder in current; its show step reads that folder with ListSubfolders and refills the
 * FolderList, and Up, Open and a double click all go through it. The buttons reach their lambdas
 * by selector name through ChooserActions, and Cancel and Choose end the modal loop with code 0 or
 * 1. Only then is the choice read, from the list's selection or from current.
 */
#include "installer/FolderChooser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

std::string Parent(const std::string& folder) {
  if (folder.size() <= 1) return "/";
  // The search starts before the last character, so a trailing slash is not taken for the
  // separator: "/a/b" and "/a/b/" both give "/a", and "/a" gives "/".
  const size_t slash = folder.find_last_of('/', folder.size() - 2);
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The buttons' target.
class ChooserActions : public ui::Object {
 public:
  void on(const ui::Selector& sel, std::function<void()> f) {
    RegisterAction(sel, [f = std::move(f)](ui::Object*) { f(); });
  }
};

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::vector<std::string> ListSubfolders(const std::string& folder, bool* more) {
  std::vector<std::string> out;
  if (more) *more = false;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    // lstat: a link is never offered, so the choice is the folder it names.
    if (lstat(Join(folder, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Tested only once another real folder has turned up, so exactly 2000 sub-folders leave *more
    // false.
    if (out.size() == kMaxFolderEntries) {
      if (more) *more = true;
      break;
    }
    out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

void FolderList::setNames(std::vector<std::string> names) {
  names_ = std::move(names);
  // Row numbers belong to the old names, so neither the selection nor the scroll position may
  // outlive them.
  selected_ = -1;
  scroll_ = 0;
  setNeedsDisplay();
}

void FolderList::select(int row) {
  selected_ = row >= 0 && size_t(row) < names_.size() ? row : -1;
  setNeedsDisplay();
}

int FolderList::rowAt(ui::Point p) const {
  // y grows upwards here, while rows count down from the top. With maxY 260, scroll 0 and a click
  // at y 230, fromTop is 30 and 30 / 18 gives row 1. floor keeps a point just above the first row
  // at -1, where a plain cast would give 0.
  const double fromTop = bounds().maxY() - p.y + scroll_;
  const int row = static_cast<int>(std::floor(fromTop / rowHeight()));
  return row >= 0 && size_t(row) < names_.size() ? row : -1;
}

void FolderList::mouseDown(const ui::Event& e) {
  select(rowAt(convertPointFromView(e.locationInWindow, nullptr)));
  if (e.clickCount == 2 && selected_ >= 0 && onOpen) onOpen();  // last: it replaces the list
}

void FolderList::scrollWheel(const ui::Event& e) {
  // 20 rows take 360; in a view 260 high the list scrolls at most 100, and a list that fits not at
  // all.
  const double maxScroll = std::max(0.0, double(names_.size()) * rowHeight() - bounds().height());
  scroll_ = std::clamp(scroll_ - e.deltaY * rowHeight(), 0.0, maxScroll);
  setNeedsDisplay();
}

void FolderList::drawRect(ui::GraphicsContext& ctx, const ui::Rect&) {
  const ui::Rect b = bounds();
  ctx.setFillColor(ui::Color::White());
  ctx.fillRect(b);
  ctx.saveGraphicsState();
  ctx.clipToRect(b);
  const ui::TextStyle style{ui::Font::systemFont(12), ui::Color::Black(), ui::TextAlignment::Left};
  // The first row may be partly scrolled out: at scroll 27 row 1 starts 9 above the view, and the
  // clip cuts that part off.
  const size_t first = static_cast<size_t>(scroll_ / rowHeight());
  for (size_t i = first; i < names_.size(); ++i) {
    const double top = b.maxY() - double(i) * rowHeight() + scroll_;
    if (top < b.minY()) break;
    const ui::Rect row = ui::MakeRect(b.minX(), top - rowHeight(), b.width(), rowHeight());
    if (int(i) == selected_) {
      ctx.setFillColor(ui::Color::RGB(0.7, 0.8, 0.95));
      ctx.fillRect(row);
    }
    ui::DrawString(names_[i], ui::Point{b.minX() + 6, row.minY() + 2}, style);
  }
  ctx.restoreGraphicsState();
  ctx.setStrokeColor(ui::Color::Gray(0.6));
  ctx.strokeRect(b);
}

bool RunFolderChooser(const std::string& start, std::string* chosen) {
  ui::Application& app = ui::Application::shared();
  auto window = std::make_unique<ui::Window>(ui::MakeRect(0, 0, 420, 360), ui::kTitledWindowMask | ui::kClosableWindowMask);
  window->setTitle("Choose a Folder");
  ui::View* content = window->contentView();
  ChooserActions actions;
  auto* path = content->add(std::make_unique<ui::TextField>(ui::MakeRect(12, 322, 396, 24)));
  path->setEditable(false);
  path->setBordered(false);
  path->setDrawsBackground(false);
  auto* list = content->add(std::make_unique<FolderList>(ui::MakeRect(12, 56, 396, 260)));
  auto button = [&](const char* title, double x, const char* action) {
    auto* b = content->add(std::make_unique<ui::Button>(ui::MakeRect(x, 12, 90, 28)));
    b->setTitle(title);
    b->setTarget(&actions);
    b->setAction(action);
    return b;
  };
  button("Up", 12, "folderUp:");
  button("Open", 108, "folderOpen:");
  button("Cancel", 222, "folderCancel:");
  button("Choose", 318, "folderChoose:")->setKeyEquivalent("\r");

  std::string current = start.empty() ? "/" : start;
  auto show = [&](const std::string& folder) {
    bool more = false;
    current = folder;
    list->setNames(ListSubfolders(folder, &more));
    // A long folder is shown in part and the path line says so.
    path->setStringValue(more ? folder + "  (the first " + std::to_string(kMaxFolderEntries) + " folders)" : folder);
  };
  auto open = [&] {
    // With no row selected, Open does nothing.
    if (list->selected() >= 0) show(Join(current, list->names()[size_t(list->selected())]));
  };
  list->onOpen = open;
  actions.on("folderUp:", [&] { show(Parent(current)); });
  actions.on("folderOpen:", open);
  actions.on("folderCancel:", [&] { app.stopModalWithCode(0); });
  actions.on("folderChoose:", [&] { app.stopModalWithCode(1); });
  show(current);
  window->center();
  const int code = app.runModalForWindow(window.get());
  window->orderOut();
  // Any code but 1 counts as cancelled and leaves *chosen alone. The window still exists, so list
  // can be read below.
  if (code != 1) return false;
  // A selected row is the choice; without one, the folder shown.
  *chosen = list->selected() >= 0 ? Join(current, list->names()[size_t(list->selected())]) : current;
  return true;
}
