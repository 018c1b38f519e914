/*
 * Lists open folders and keeps track of where a walk stands. A walker calls WalkBranch::Open once,
 * takes ListWalkEntries of the open folder, filters with IsWalkableFolder and goes down with
 * Enter. Each successful Open or Enter needs its Leave, innermost first, because Leave drops the
 * last id whichever folder it is given. Paths are carried along for the result, while Enter opens
 * through the parent's descriptor.
 */
#include "installer/core/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "installer/core/PathComponents.h"

std::vector<WalkEntry> ListWalkEntries(int dirFd) {
  std::vector<std::string> names;
  ListEntryNames(dirFd, &names);
  std::vector<WalkEntry> entries;
  for (std::string& name : names) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({std::move(name), S_ISDIR(st.st_mode), st.st_dev, st.st_ino});
  }
  return entries;
}

bool IsWalkableFolder(const WalkEntry& e, dev_t device) {
  return e.folder && e.dev == device && !e.name.empty() && e.name[0] != '.';
}

bool WalkBranch::Open(const std::string& path, WalkedFolder* start) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  ids_.assign(1, {st.st_dev, st.st_ino});
  *start = WalkedFolder{fd, path, st.st_dev, 0};
  return true;
}

bool WalkBranch::Enter(const WalkedFolder& parent, const WalkEntry& entry, WalkedFolder* child) {
  const std::pair<dev_t, ino_t> id{entry.dev, entry.ino};
  // Device and inode together identify a folder under whatever path it is reached. Only the
  // current branch is compared, so a folder mounted at two places side by side is visited in both.
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return false;
  const int fd = openat(parent.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // unreadable: skipped
  ids_.push_back(id);
  *child = WalkedFolder{fd, JoinFolderPath(parent.path, entry.name), parent.device, parent.depth + 1};
  return true;
}

void WalkBranch::Leave(const WalkedFolder& folder) {
  close(folder.fd);
  if (!ids_.empty()) ids_.pop_back();
}

std::string FindChildFolder(const std::string& folder, const std::string& name) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::vector<std::string> names;
  ListEntryNames(fd, &names);
  std::string found;
  for (const std::string& n : names) {
    struct stat st;
    if (EqualsIgnoringCase(n, name) && fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      found = n;  // the first by name
      break;
    }
  }
  close(fd);
  return found;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ListEntryNames(int dirFd, std::vector<std::string>* names) {
  names->clear();
  // closedir closes the descriptor behind its stream, so it gets a duplicate and the caller's
  // dirFd stays open.
  const int copy = dup(dirFd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    const int err = errno;
    if (copy >= 0) close(copy);
    return err;
  }
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be 0 beforehand.
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names->emplace_back(e->d_name);
  }
  const int err = errno;
  closedir(dir);
  std::sort(names->begin(), names->end());
  return err;
}

bool IsMountRootAt(int dirFd, const char* name) {
  struct stat parent;
  struct statx sx;
  if (fstat(dirFd, &parent) != 0 ||
      statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0)
    return true;
  // The mask tells whether the kernel reports this attribute at all. Without it the devices are
  // compared, which does not reveal a bind mount from the same device.
  if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parent.st_dev;
}
