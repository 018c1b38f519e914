// What the core asks of a dialog layer: the filter dialog, the About box, the
// alerts and the preset-name window. The core knows no window system; the
// plug-in target installs the dialog's implementation, and a member left null
// falls back to the headless behaviour written beside each one.
#ifndef TESSERLACE_HOST_DIALOGGLUE_H
#define TESSERLACE_HOST_DIALOGGLUE_H

#include <cstdint>

#include "host/PresetLists.h"

struct DialogGlue {
  // Runs the modal filter dialog; 1 for OK, 0 for Cancel. Null: cancelled.
  int (*showDialogMain)() = nullptr;
  // The About box. Null: nothing shown.
  void (*showAboutDlg)() = nullptr;
  // A message with one button, and a yes/no question (true for "Yes").
  // Null: the headless presenter of host/Alerts.h.
  void (*showMessage)(const char* title, const char* text) = nullptr;
  bool (*askYesNo)(const char* title, const char* text) = nullptr;
  // Asks for a preset name into `name` (kPresetNameSize bytes); 1 when given.
  // Null: no name can be asked for, 0.
  int32_t (*getSaveName)(char* name, PresetListKind kind) = nullptr;
  // After a save or delete: the open dialog re-reads that list. Null: nothing.
  void (*updateTableView)(PresetListKind kind) = nullptr;
  // After a preset load: the open dialog refreshes its controls. Null: nothing.
  void (*resetupEngine)() = nullptr;
  // The engine's progress while the dialog renders (DialogActive). Null: not shown.
  void (*setProgress)(float done, float total) = nullptr;
};

// Replaces the whole glue; a default-made DialogGlue restores the headless one.
void SetDialogGlue(const DialogGlue& glue);
const DialogGlue& CurrentDialogGlue();

// The core's calls, through the glue (GetSaveName, UpdateTableView and
// ResetupEngine are declared with the preset file; alerts in host/Alerts.h).
int ShowDialogMain();
void ShowAboutDlg();

#endif
