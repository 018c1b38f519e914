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
  return e.folder && e.dev == device && !e.name.empty() && e.name[0] != '.' &&
         FindIgnoringCase(e.name, ".app") == std::string::npos;
}

namespace {

struct Walker {
  const std::function<WalkVisit(const std::string&, const std::string&)>& visit;
  const std::function<bool()>& shouldStop;
  bool recursive;
  dev_t device;
  std::vector<std::pair<dev_t, ino_t>> branch;

  // Returns true when the walk is to end.
  bool Walk(int dirFd, const std::string& path, int depth) {
    for (const WalkEntry& entry : ListWalkEntries(dirFd)) {
      if (!IsWalkableFolder(entry, device)) continue;
      if (shouldStop && shouldStop()) return true;
      std::string childPath = JoinFolderPath(path, entry.name);
      WalkVisit what = visit(childPath, entry.name);
      if (what == WalkVisit::Stop) return true;
      if (what != WalkVisit::Enter || !recursive || depth >= kMaxWalkDepth) continue;
      std::pair<dev_t, ino_t> id{entry.dev, entry.ino};
      if (std::find(branch.begin(), branch.end(), id) != branch.end()) continue;
      int child = openat(dirFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;  // unreadable: skipped
      branch.push_back(id);
      bool end = Walk(child, childPath, depth + 1);
      branch.pop_back();
      close(child);
      if (end) return true;
    }
    return false;
  }
};

}  // namespace

bool WalkFolders(const std::string& start,
                 const std::function<WalkVisit(const std::string&, const std::string&)>& visit,
                 const std::function<bool()>& shouldStop, bool recursive) {
  int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  Walker walker{visit, shouldStop, recursive, st.st_dev, {{st.st_dev, st.st_ino}}};
  walker.Walk(fd, start, 0);
  close(fd);
  return true;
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
  const int copy = dup(dirFd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    const int err = errno;
    if (copy >= 0) close(copy);
    return err;
  }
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
  if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parent.st_dev;
}
