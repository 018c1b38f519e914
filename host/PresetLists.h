// The two preset lists the dialog shows: the basic presets shipped with the
// plug-in and the user's own, each the content of one folder of a tree under
// PluginPath.
#ifndef TESSERLACE_HOST_PRESETLISTS_H
#define TESSERLACE_HOST_PRESETLISTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mac/Files.h"

typedef unsigned char PresetListKind;
enum : PresetListKind { kPresetListBasic = 0, kPresetListUser = 1 };

constexpr size_t kPresetEntrySize = 64;    // one entry's block, its zero byte included
constexpr size_t kPresetHistorySize = 256;

// Entries: a preset's name without ".tslset"; a folder as TAB + its name; TAB
// + ".." for the way back up; "Default" first in the basic list. An empty
// list is a null pointer with count 0.
extern char** PresetsListBasic;
extern char** PresetsListUser;
extern int32_t PresetsListBasicCount;
extern int32_t PresetsListUserCount;

// The current sub-folder of each tree: empty at the root, else folder names
// each followed by "/".
extern char HisBasic[kPresetHistorySize];
extern char HisUser[kPresetHistorySize];

extern const char kPresetExtension[];  // "tslset"

// The kind's folder: PluginPath + "Basic/" or "User/" + the kind's sub-folder.
// Empty for another kind, or when the sub-folder is not a safe relative path.
std::string PresetFolder(PresetListKind kind);

// Rebuilds the kind's list from its current folder (the old list is freed
// first) and returns its count; 0 for another kind. Names that do not fit an
// entry, or that could not be loaded back, are left out.
int32_t LoadPresetsList(PresetListKind kind);
void FreePresetsList(PresetListKind kind);
void FreeFilesLists();
// True when an entry of the kind's list equals the name, ignoring case.
bool FileIsPresent(const char* name, PresetListKind kind);

// Every item of a folder: paramErr without the out-arguments; on an error
// other than the end of the folder the items are emptied and the error given.
OSErr FSGetDirectoryItems(const FSRef* folder, std::vector<FSRef>* refs, unsigned long* count);

#endif
