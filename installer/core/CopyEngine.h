// The copy engine of the installer: one file-system object with its tree
// into a destination folder, files replaced and folders merged.
//
// Everything is done relative to open folders. Each file is written to a
// temporary in its target folder and renamed over the target, so the old file
// survives any failure; a link in the target is replaced, never followed; a
// link in the source is copied as a link. New folders get 0755, new files
// 0644 or 0755 when the source is executable (the umask applies); existing
// folders keep their mode.
#ifndef TESSERLACE_INSTALLER_CORE_COPYENGINE_H
#define TESSERLACE_INSTALLER_CORE_COPYENGINE_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct CopyControl {
  const std::atomic<bool>* stop = nullptr;  // _BreakCopying: ends after the entry in progress
  std::function<void(const std::string&)> onItem;  // each file's name as its copy starts
  std::vector<char> buffer;  // the copy buffer; a default one when empty
  size_t itemsCopied = 0;    // files and links
  bool stopped = false;
  int error = 0;             // errno value of the failure
  std::string failedItem;    // the path of the item that failed
};

// Copies `source` (followed when it is a link itself) as an item of the same
// name into destFolder. A destination inside the source is refused. Returns
// 0, or an errno value with control.failedItem set.
int CopyItemTopLevel(const std::string& source, const std::string& destFolder, CopyControl& control);

// The failure alert: names the item and the reason.
std::string CopyFailureText(const CopyControl& control);

#endif
