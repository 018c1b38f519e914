/*
 * Builds the in-memory lists of presets and subfolders that a user can browse, one for the Basic
 * tree and one for the User tree. HisBasic and HisUser hold the current subfolder of each tree;
 * PresetFolder turns that into a path, FolderEntries reads it, and LoadPresetsList copies the
 * result into the kind's global array and count. Those two change together: either null and 0, or
 * an array with that many allocated entries. LoadPresetsList frees the old list first, so pointers
 * into it do not survive a reload.
 */
#include "host/PresetLists.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "host/Paths.h"

char** PresetsListBasic = nullptr;
char** PresetsListUser = nullptr;
int32_t PresetsListBasicCount = 0;
int32_t PresetsListUserCount = 0;
char HisBasic[kPresetHistorySize];
char HisUser[kPresetHistorySize];

const char kPresetExtension[] = "tslset";

namespace {

constexpr size_t kBulkItems = 10;
// Must stay equal to "." plus kPresetExtension, or saved presets would no longer be listed.
const char kDotExtension[] = ".tslset";
constexpr size_t kDotExtensionLength = sizeof kDotExtension - 1;

bool KnownKind(PresetListKind kind) { return kind == kPresetListBasic || kind == kPresetListUser; }

// A kind other than Basic falls through to the User list, so callers check KnownKind first.
char** &ListOf(PresetListKind kind) { return kind == kPresetListBasic ? PresetsListBasic : PresetsListUser; }
int32_t& CountOf(PresetListKind kind) { return kind == kPresetListBasic ? PresetsListBasicCount : PresetsListUserCount; }
char* HistoryOf(PresetListKind kind) { return kind == kPresetListBasic ? HisBasic : HisUser; }

bool FitsEntry(const std::string& entry) { return entry.size() < kPresetEntrySize; }

// The entries of one folder in list order: folders first, then presets.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> folders, presets;
  FSRef ref;
  bool isDirectory = false;
  std::vector<FSRef> items;
  unsigned long count = 0;
  if (folder.empty() || FSPathMakeRef(folder.c_str(), &ref, &isDirectory) != noErr || !isDirectory ||
      FSGetDirectoryItems(&ref, &items, &count) != noErr)
    return {};
  for (const FSRef& item : items) {
    std::string name = FSGetItemName(item);
    switch (FSGetItemKind(item)) {
      case FSItemKind::Folder:
      case FSItemKind::FolderAlias:
        // The leading tab marks a folder and counts towards the entry size.
        if (IsSafeName(name.c_str()) && FitsEntry("\t" + name)) folders.push_back("\t" + name);
        break;
      case FSItemKind::File:
        // Exact-case extension; the name left must itself be loadable.
        if (name.size() > kDotExtensionLength &&
            name.compare(name.size() - kDotExtensionLength, kDotExtensionLength, kDotExtension) == 0) {
          std::string preset = name.substr(0, name.size() - kDotExtensionLength);
          if (IsSafeName(preset.c_str()) && FitsEntry(preset)) presets.push_back(preset);
        }
        break;
      case FSItemKind::Missing:
        break;
    }
  }
  folders.insert(folders.end(), presets.begin(), presets.end());
  return folders;
}

}  // namespace

std::string PresetFolder(PresetListKind kind) {
  if (!KnownKind(kind) || !PluginPath[0]) return {};
  const char* history = HistoryOf(kind);
  // An empty result means that there is no usable folder; callers must check for it before joining
  // a file name.
  if (!IsSafeSubFolder(history)) return {};
  return JoinPath(JoinPath(PluginPath, kind == kPresetListBasic ? "Basic/" : "User/"), history);
}

OSErr FSGetDirectoryItems(const FSRef* folder, std::vector<FSRef>* refs, unsigned long* count) {
  if (!refs || !count) return paramErr;
  refs->clear();
  *count = 0;
  FSIterator* iterator = nullptr;
  OSErr err = FSOpenIterator(folder, &iterator);
  while (err == noErr) {
    FSRef bulk[kBulkItems];
    size_t actual = 0;
    err = FSGetCatalogInfoBulk(iterator, kBulkItems, &actual, bulk);
    // Items are taken before err is looked at, so a last batch that arrives together with
    // errFSNoMoreItems is kept. Other errors discard everything gathered.
    refs->insert(refs->end(), bulk, bulk + actual);
    *count += actual;
  }
  if (iterator) FSCloseIterator(iterator);
  if (err == errFSNoMoreItems) return noErr;
  refs->clear();
  *count = 0;
  return err;
}

int32_t LoadPresetsList(PresetListKind kind) {
  if (!KnownKind(kind)) return 0;
  FreePresetsList(kind);  // a list reloaded without freeing must not leak or go stale
  char* history = HistoryOf(kind);
  size_t length = std::strlen(history);
  // There must be room for both the slash and the terminator; otherwise the history stays as it
  // is.
  if (length && history[length - 1] != '/' && history[length - 1] != '\\' && length + 1 < kPresetHistorySize) {
    history[length] = '/';
    history[length + 1] = 0;
  }

  std::vector<std::string> entries;
  if (kind == kPresetListBasic) entries.push_back("Default");
  // Inside a subfolder this entry stands for the way back up, and its tab marks it as a folder
  // like the others.
  if (history[0]) entries.push_back("\t..");
  std::vector<std::string> found = FolderEntries(PresetFolder(kind));
  entries.insert(entries.end(), found.begin(), found.end());
  if (entries.empty()) return 0;

  char** list = new (std::nothrow) char*[entries.size()];
  if (!list) return 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    list[i] = new char[kPresetEntrySize]();
    // The copy fits with its terminator: FitsEntry has checked the names from disk, and the two
    // fixed entries are short.
    std::memcpy(list[i], entries[i].c_str(), entries[i].size() + 1);
  }
  ListOf(kind) = list;
  CountOf(kind) = static_cast<int32_t>(entries.size());
  return CountOf(kind);
}

void FreePresetsList(PresetListKind kind) {
  if (!KnownKind(kind)) return;
  // References, so that the resets below reach the globals and a second call finds null and 0 and
  // does nothing.
  char**& list = ListOf(kind);
  int32_t& count = CountOf(kind);
  if (list)
    for (int32_t i = 0; i < count; ++i) delete[] list[i];
  delete[] list;
  list = nullptr;
  count = 0;
}

void FreeFilesLists() {
  FreePresetsList(kPresetListUser);
  FreePresetsList(kPresetListBasic);
}

bool FileIsPresent(const char* name, PresetListKind kind) {
  if (!name || !KnownKind(kind)) return false;
  char** list = ListOf(kind);
  // Looks in the loaded list, not on disk, and ignores case. Folder entries begin with a tab, so a
  // plain name does not match a folder.
  for (int32_t i = 0; list && i < CountOf(kind); ++i)
    if (list[i] && strcasecmp(list[i], name) == 0) return true;
  return false;
}
