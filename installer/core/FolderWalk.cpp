#include "installer/core/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "installer/core/PathComponents.h"

namespace {

constexpr int kMaxDepth = 100;

struct FolderEntry {
  std::string name;
  dev_t dev;
  ino_t ino;
};

// The listable sub-folders of an open folder, sorted so that a walk is the
// same on every run.
std::vector<FolderEntry> ListFolders(int dirFd, dev_t device) {
  std::vector<FolderEntry> folders;
  int copy = dup(dirFd);
  if (copy < 0) return folders;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return folders;
  }
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // also "." and ".."
    if (FindIgnoringCase(name, ".app") != std::string::npos) continue;
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_dev != device) continue;
    folders.push_back({std::move(name), st.st_dev, st.st_ino});
  }
  closedir(dir);
  std::sort(folders.begin(), folders.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return folders;
}

struct Walker {
  const std::function<WalkVisit(const std::string&, const std::string&)>& visit;
  const std::function<bool()>& shouldStop;
  bool recursive;
  dev_t device;
  std::vector<std::pair<dev_t, ino_t>> branch;

  // Returns true when the walk is to end.
  bool Walk(int dirFd, const std::string& path, int depth) {
    for (const FolderEntry& entry : ListFolders(dirFd, device)) {
      if (shouldStop && shouldStop()) return true;
      std::string childPath = JoinPath(path, entry.name);
      WalkVisit what = visit(childPath, entry.name);
      if (what == WalkVisit::Stop) return true;
      if (what != WalkVisit::Enter || !recursive || depth >= kMaxDepth) continue;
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
  std::string found;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return found;
  int copy = dup(fd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir && copy >= 0) close(copy);
  std::vector<std::string> names;
  if (dir) {
    while (const dirent* e = readdir(dir)) {
      struct stat st;
      if (EqualsIgnoringCase(e->d_name, name) &&
          fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        names.push_back(e->d_name);
    }
    closedir(dir);
  }
  close(fd);
  std::sort(names.begin(), names.end());
  if (!names.empty()) found = names.front();
  return found;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
