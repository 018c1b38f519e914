// The copy engine of the installer: source folders into a destination
// folder, each top-level item whole or not at all.
//
// Every item the sources put into the destination is built complete beside
// its old self, under a hidden name of the one temporary pattern: the
// sources overlaid in order (files replaced, folders merged), then whatever
// the old item holds that they do not replace carried over with its owner
// and mode. Only then are the two exchanged in one step (two renames where
// the volume has no exchange), the users' folders moved over whole by
// rename, and the old tree removed. One install at a time per folder item,
// through its lock file beside it (".NAME.lock"), which also holds the
// presets from the carry-over to the old tree's removal and the journal
// that names every tree the install makes: a failure, a stop or a kill at
// any point leaves the earlier install, or the new one with every user's
// preset, and the next install finishes what the journal says a killed one
// left (a tree set aside goes back). Files go in
// through DurableFile; a link in the target is replaced, never followed; a
// link in the source is copied as a link. Folders get 0755, files 0644 or
// 0755 when the source is executable, whatever the umask; the folder the
// plug-in saves its users' presets into gets 1777.
#ifndef TESSERLACE_INSTALLER_CORE_COPYENGINE_H
#define TESSERLACE_INSTALLER_CORE_COPYENGINE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// _SkeepParentFolder: when set, the next copy of a folder clears it and puts
// the folder's contents straight into the destination (each a top-level
// item of its own) instead of the folder itself. Nothing in the installer
// sets it.
extern std::atomic<uint8_t> _SkeepParentFolder;
// _BreakCopying: 255 from the copy Stop button, cleared as the copy step
// begins; the copy ends after the entry in progress.
extern std::atomic<uint8_t> _BreakCopying;

// Folders below an installed item that every user may add files to, each
// removing only their own (the users' presets).
extern const char* const kSharedWritableFolders[];
extern const size_t kSharedWritableFolderCount;
constexpr int kMaxCopyDepth = 100;

struct CopyControl {
  const std::atomic<uint8_t>* stop = nullptr;  // non-zero: ends after the entry in progress (_BreakCopying)
  std::function<void(const std::string&)> onItem;  // each file's name as its copy starts
  std::vector<char> buffer;  // the copy buffer; a default one when empty
  size_t itemsCopied = 0;    // files and links of the sources
  bool stopped = false;
  int error = 0;             // errno value of the failure
  std::string failedItem;    // the path of the item that failed, as it is named once installed
  std::string reason;        // why, when an errno would say it wrongly
};

// Copies `source` (followed when it is a link itself) as an item of the same
// name into destFolder. A destination inside the source is refused. Returns
// 0 (also when stopped: control.stopped), or an errno value with
// control.failedItem set.
int CopyItemTopLevel(const std::string& source, const std::string& destFolder, CopyControl& control);
// The same for several sources overlaid in order: every item any of them
// puts into destFolder is built from all of them before any is exchanged.
int CopyItemsTopLevel(const std::vector<std::string>& sources, const std::string& destFolder,
                      CopyControl& control);

// The failure alert: names the whole item and the reason.
std::string CopyFailureText(const CopyControl& control);

#endif
