// The two preset lists in the dialog: folders open, ".." goes back up, an
// entry loads its preset (the basic list's first entry resets to the
// defaults), and the user list saves and deletes.
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/DialogFunctions.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/dialogmainGVP.h"
#include "engine/Emitters.h"
#include "host/Alerts.h"
#include "host/DialogGlue.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/PresetFile.h"
#include "host/PresetLists.h"
#include "platform/mac/InstallLock.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

#include <filesystem>

namespace {

char** ListLines(PresetListKind kind) { return kind == kPresetListUser ? PresetsListUser : PresetsListBasic; }
int32_t ListCount(PresetListKind kind) { return kind == kPresetListUser ? PresetsListUserCount : PresetsListBasicCount; }
char* History(PresetListKind kind) { return kind == kPresetListUser ? HisUser : HisBasic; }

// ".." drops the last folder of a history ("a/b/" → "a/"; "a/" → "").
void HistoryUp(char* his) {
  size_t n = std::strlen(his);
  if (n && (his[n - 1] == '/' || his[n - 1] == '\\')) --n;
  while (n && his[n - 1] != '/' && his[n - 1] != '\\') --n;
  his[n] = 0;
}

// Appends "name/" when it fits; a history that would not fit is left as it
// was (the folder stays closed rather than opening a cut name).
bool HistoryDown(char* his, const char* name) {
  const size_t n = std::strlen(his), add = std::strlen(name);
  if (n + add + 2 > kPresetHistorySize) return false;
  std::memcpy(his + n, name, add);
  his[n + add] = '/';
  his[n + add + 1] = 0;
  return true;
}

}  // namespace

void dialogmainGVP::ReloadList(PresetListKind kind) {
  FreePresetsList(kind);
  const int32_t count = LoadPresetsList(kind);
  if (kind == kPresetListUser) PresetsListUserCount = count;
  else PresetsListBasicCount = count;
  UpdateMyList(kind);
}

void dialogmainGVP::UpdateMyList(PresetListKind kind) {
  MyListGVP* list = kind == kPresetListUser ? iMyListUser_ : iMyListBasic_;
  if (list) {
    list->CreateImage(ListCount(kind), ListLines(kind));
    list->SetSelected(-1);
    list->setNeedsDisplay();
  }
  CheckDeleteEnable(kind);
}

void dialogmainGVP::CheckDeleteEnable(PresetListKind kind) {
  if (kind != kPresetListUser || !iDeleteUserBtn_) return;
  const int selected = iMyListUser_ ? iMyListUser_->iSelected() : -1;
  iDeleteUserBtn_->setEnabled(selected >= 0 && selected < PresetsListUserCount);
}

uint8_t dialogmainGVP::ListBoxChangesProcesses(PresetListKind kind, int item) {
  const int32_t count = ListCount(kind);
  char** lines = ListLines(kind);
  if (item < 0 || item >= count || !lines || !lines[item]) return 0;
  const std::string entry = lines[item];  // the list is freed below
  if (entry[0] == '\t') {
    char* his = History(kind);
    if (entry.compare(1, std::string::npos, "..") == 0) HistoryUp(his);
    else if (!HistoryDown(his, entry.c_str() + 1)) {
      DebugAlert("This folder lies too deep to be opened.");
      return 0;
    }
    if (ui::TextField* label = kind == kPresetListUser ? iHisUser_ : iHisBasic_) label->setStringValue(his);
    ReloadList(kind);
    return 0;
  }
  char name[kPresetEntrySize];
  std::snprintf(name, sizeof name, "%s", entry.c_str());
  if (!LoadPreset(name, kind)) return 0;
  gParams->RebuildGeometry = 1;
  SetAutoEmitter();
  return 1;
}

void dialogmainGVP::ListBoxBasicChanged(ui::Object*) {
  const int item = iMyListBasic_ ? iMyListBasic_->iSelected() : -1;
  if (item == 0 && gParams) {
    ResetParameters();
    ResetupEngine();
    gParams->RebuildGeometry = 1;
    SetAutoEmitter();
    NeedRebuild(0);
    return;
  }
  if (ListBoxChangesProcesses(kPresetListBasic, item)) NeedRebuild(0);
}

void dialogmainGVP::ListBoxUserChanged(ui::Object*) {
  if (iDeleteUserBtn_) iDeleteUserBtn_->setEnabled(true);
  const int item = iMyListUser_ ? iMyListUser_->iSelected() : -1;
  if (ListBoxChangesProcesses(kPresetListUser, item)) NeedRebuild(1);
}

void dialogmainGVP::SaveUserPressed(ui::Object*) { SavePreset(kPresetListUser); }

void dialogmainGVP::DeletePreset(PresetListKind kind) {
  if (kind != kPresetListUser) return;
  if (!PresetsListUser || PresetsListUserCount <= 0) return;
  const int item = iMyListUser_ ? iMyListUser_->iSelected() : -1;
  if (item < 0 || item >= PresetsListUserCount) {
    ui::Application::shared().beep();
    return;
  }
  const std::string entry = PresetsListUser[item];
  char question[kPresetEntrySize + 64];
  std::snprintf(question, sizeof question, "Do you want to delete the preset file %s.%s ?", entry.c_str(),
                kPresetExtension);
  if (!YesNoAlert(question)) return;
  // Only a preset file of the current folder is removed: a folder entry (or
  // a name that would leave the folder) never names a file here.
  std::string folder = PresetFolder(kPresetListUser);
  std::error_code ec;
  const std::filesystem::path path = JoinPath(folder, entry + "." + kPresetExtension);
  if (folder.empty() || !IsSafeName(entry.c_str()) || !std::filesystem::is_regular_file(path, ec)) {
    ui::Application::shared().beep();
    return;
  }
  PresetsHold hold(PresetsLockPath());
  if (!hold.held()) {
    DebugAlert(kPresetsBusyText);
    return;
  }
  // In the shared presets folder another user's preset cannot be removed:
  // say so rather than leave it listed without a word.
  if (!std::filesystem::remove(path, ec) && ec) {
    DebugAlert(("The preset cannot be deleted: " + ec.message() + ".").c_str());
  }
  ReloadList(kPresetListUser);
}
