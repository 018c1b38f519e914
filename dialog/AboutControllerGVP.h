// The About box: the version, the maker's web pages and the update check.
// Its window comes from the layout "TesserlaceAbout" in the bundle's
// resources; the layout's own controller is the one that shows it.
#ifndef TESSERLACE_DIALOG_ABOUTCONTROLLERGVP_H
#define TESSERLACE_DIALOG_ABOUTCONTROLLERGVP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/Window.h"

class MyCheckBoxGVP;
namespace ui {
class TextField;
}

class AboutControllerGVP : public ui::Object, public ui::WindowDelegate {
 public:
  AboutControllerGVP();  // init: becomes aboutController
  ~AboutControllerGVP() override;

  void awakeFromNib() override;
  // Shows the window modally; the loop's code (0 when closed).
  int32_t showWindow();
  void SetControllers();
  bool windowShouldClose(ui::Window* window) override;

  ui::Window* aboutWindow = nullptr;
  ui::TextField* iVerion = nullptr;
  MyCheckBoxGVP* iUpdatesBtn = nullptr;
  MyCheckBoxGVP* iTutorialsBtn = nullptr;
  MyCheckBoxGVP* iCloseBtn = nullptr;
};

extern AboutControllerGVP* aboutController;

constexpr char kAboutLayoutName[] = "TesserlaceAbout";

// The update button's caption for the flags as they stand.
const char* UpdatesCaption();
// Opens the update page of the maker's site for this version and system
// (null: the version alone).
void ShowGetUpdateURL(const char* system = "CS5x64");
// The preset list the update request could carry: none.
void ReadPresetsLists(char* buffer);
// Appends to `list` (capacity bytes) the first 8 characters of every line
// longer than 7 of a ";Set of Presets v.1.0" file. False when the file is
// not one, or when the names would not fit (the list is then unchanged).
bool CheckPresetFileAndAdd(char* list, size_t capacity, const char* path);

// For tests: forget the About box and its window.
void ResetAboutBoxForTesting();

#endif
