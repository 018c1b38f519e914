// The read-only walks of the search: real sub-folders only, by name. They
// never follow a symbolic link, stay on the device they start on, skip
// entries they cannot read and hidden names, and never enter a folder twice
// on one branch (bind mounts).
#ifndef TESSERLACE_INSTALLER_CORE_FOLDERWALK_H
#define TESSERLACE_INSTALLER_CORE_FOLDERWALK_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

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
// Whether a walk may look at this entry: a real folder on the walk's
// device, not hidden.
bool IsWalkableFolder(const WalkEntry& entry, dev_t device);

// A folder being walked: open, with its path and the walk's bounds.
struct WalkedFolder {
  int fd;
  std::string path;
  dev_t device;
  int depth;
};

// The folders a walk is inside, from its start down: a folder already on
// the branch (a bind mount of one above it) is not entered again.
class WalkBranch {
 public:
  WalkBranch() = default;
  WalkBranch(const WalkBranch&) = delete;
  WalkBranch& operator=(const WalkBranch&) = delete;
  // Opens the walk's start folder (depth 0); false when it cannot be read.
  bool Open(const std::string& path, WalkedFolder* start);
  // Opens the entry of parent one level down, never through a link; false
  // when it is on the branch already or cannot be opened.
  bool Enter(const WalkedFolder& parent, const WalkEntry& entry, WalkedFolder* child);
  // Closes a folder that Open or Enter opened, and steps back out of it.
  void Leave(const WalkedFolder& folder);

 private:
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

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
