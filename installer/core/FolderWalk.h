// The read-only walk of the search: real sub-folders only, depth first, by
// name. It never follows a symbolic link, stays on the device it starts on,
// skips entries it cannot read, hidden names and application bundles
// (".app"), and never enters a folder twice on one branch (bind mounts).
#ifndef TESSERLACE_INSTALLER_CORE_FOLDERWALK_H
#define TESSERLACE_INSTALLER_CORE_FOLDERWALK_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

enum class WalkVisit { Skip, Enter, Stop };

// Deeper folders than this are not entered by a walk.
constexpr int kMaxWalkDepth = 100;

// One entry of a folder as a walk sees it (never through a link).
struct WalkEntry {
  std::string name;
  bool folder = false;  // a real folder, not a link to one
  dev_t dev = 0;
  ino_t ino = 0;
};
// The entries of an open folder but "." and "..", sorted by name so that a
// walk is the same on every run; entries that cannot be examined are left
// out.
std::vector<WalkEntry> ListWalkEntries(int dirFd);
// Whether the walk may enter this entry: a real folder on the walk's device,
// not hidden, not an application bundle (".app").
bool IsWalkableFolder(const WalkEntry& entry, dev_t device);

// visit gets each folder's path and name; shouldStop is asked before every
// entry. Returns false when the start folder cannot be opened.
bool WalkFolders(const std::string& start,
                 const std::function<WalkVisit(const std::string& path, const std::string& name)>& visit,
                 const std::function<bool()>& shouldStop, bool recursive);

// The real child folder (not a link) whose name equals `name` ignoring case,
// as it is spelt on disk; empty when there is none.
std::string FindChildFolder(const std::string& folder, const std::string& name);
// A real folder (not a link) at that path.
bool IsRealFolder(const std::string& path);

// The names in an open folder but "." and "..", sorted. 0 or an errno.
int ListEntryNames(int dirFd, std::vector<std::string>* names);
// Whether the folder `name` of the open folder is where a volume is mounted
// (its own device, or a bind mount the kernel marks); true when it cannot be
// told.
bool IsMountRootAt(int dirFd, const char* name);

#endif
