// The Carbon preset-name dialog, with the filter dialog's name rules and its
// overwrite question nested inside.
#include <cstdio>
#include <cstring>
#include <string>

#include "carbon/CarbonDialogs.h"
#include "carbon/CarbonFrame.h"
#include "host/Alerts.h"
#include "host/PresetName.h"

namespace carbon {

namespace {

char* SaveFileName = nullptr;
size_t SaveFileNameSize = 0;
WindowRef SaveDlg = nullptr;

// Bounded by the caller's buffer: a longer text is cut, never overrun.
void SetSaveFileName(const std::string& text) {
  if (SaveFileName && SaveFileNameSize) std::snprintf(SaveFileName, SaveFileNameSize, "%s", text.c_str());
}

EventHandlerUPP doGetSaveDialogHandlerUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(SaveDialogEventHandler);
  return upp;
}

// One showing of the window; false when it cannot be made.
bool AskName(char* name, size_t capacity) {
  SaveDlg = CreateDialogWindow("Save Parameters");
  if (!SaveDlg) return false;
  WindowRef window = SaveDlg;
  InstallWindowEventHandler(window, doGetSaveDialogHandlerUPP(), 3, kModalDialogEvents, window, nullptr);
  ControlRef field = ControlByID(window, 3);
  SetControlText(field, name);
  ShowWindow(window);
  if (field) SetKeyboardFocus(window, field, kControlEditTextPart);
  InitCursor();
  SaveFileName = name;
  SaveFileNameSize = capacity;
  RunModalDialog(window);
  SaveDlg = nullptr;
  SaveFileName = nullptr;
  SaveFileNameSize = 0;
  return true;
}

}  // namespace

int32_t GetSaveName(char* name, PresetListKind kind, size_t capacity) {
  if (!name || capacity == 0) return 0;
  if (!HavePluginBundle(false)) return -1;
  FindNestedBundle();
  BundleSwap swap;
  if (!name[0]) std::snprintf(name, capacity, "%s", "PresetName");
  for (;;) {
    if (!AskName(name, capacity) || !name[0]) return 0;
    std::string chosen, why;
    if (!PresetNameFromTyped(name, &chosen, &why)) return 0;  // OK refused it already
    std::snprintf(name, capacity, "%s", chosen.c_str());
    if (!FileIsPresent(name, kind)) return 1;
    _YesNoFromAbout = 1;
    const unsigned char replace = YesNoAlert(OverwriteQuestion(name).c_str());
    _YesNoFromAbout = 0;
    if (replace) return 2;
  }
}

OSStatus SaveDialogEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto window = static_cast<WindowRef>(userData);
  ModalDialogActions actions;
  actions.closeBox = [] { SetSaveFileName(""); };
  actions.hit = [window](int id) {
    switch (id) {
      case 1: {
        const std::string typed = GetControlText(ControlByID(window, 3));
        std::string chosen, why;
        // Mend: a name that would leave the presets folder (or not fit a
        // list entry) is refused here, as the filter dialog's window does,
        // and the window stays open for a better one.
        if (!typed.empty() && !PresetNameFromTyped(typed, &chosen, &why)) {
          DebugAlert(why.c_str());
          return DialogHit::Stays;
        }
        SetSaveFileName(typed);
        return DialogHit::Ends;
      }
      case 2:
        SetSaveFileName("");
        return DialogHit::Ends;
      default:
        return DialogHit::NotMine;
    }
  };
  return HandleModalDialogEvent(event, window, actions);
}

}  // namespace carbon
