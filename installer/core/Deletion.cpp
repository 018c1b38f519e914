#include "installer/core/Deletion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "installer/core/FolderWalk.h"
#include "installer/core/PathComponents.h"

namespace {

// Deeper trees than this are not taken apart (each level holds a folder open).
constexpr int kMaxDeleteDepth = 256;

int RemoveContents(int dirFd, int depth) {
  if (depth > kMaxDeleteDepth) return ELOOP;
  std::vector<std::string> names;
  if (const int err = ListEntryNames(dirFd, &names)) return err;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (S_ISDIR(st.st_mode)) {
      if (IsMountRootAt(dirFd, name.c_str())) return EXDEV;
      const int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return errno;
      const int err = RemoveContents(child, depth + 1);
      close(child);
      if (err) return err;
      if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
    } else if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return errno;
    }
  }
  return 0;
}

// Opens the folder holding the last component of a plain absolute path, no
// component a link; -1 with errno. *name gets the last component.
int OpenParentOf(const std::string& path, std::string* name) {
  if (!IsPlainAbsolutePath(path)) {
    errno = EINVAL;
    return -1;
  }
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) {
    errno = EBUSY;  // "/"
    return -1;
  }
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
    const int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    struct stat st;
    // A link on the way is refused as one, whatever the kernel calls it.
    if (next < 0 && fstatat(fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
    close(fd);
    fd = next;
    errno = err;
  }
  *name = parts.back();
  return fd;
}

}  // namespace

int RemoveTreeAt(int dirFd, const std::string& name) {
  if (!IsPlainComponent(name)) return EINVAL;
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  if (IsMountRootAt(dirFd, name.c_str())) return EBUSY;
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = RemoveContents(fd, 1);
  close(fd);
  if (err) return err;
  return unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

namespace {
// `act` on the entry a plain path names, in its open parent; 0 when the path
// names nothing.
int OnEntry(const std::string& path, int (*act)(int parent, const std::string& name, const struct stat& st)) {
  std::string name;
  const int parent = OpenParentOf(path, &name);
  if (parent < 0) return errno == ENOENT ? 0 : errno;
  struct stat st;
  const int err = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? (errno == ENOENT ? 0 : errno)
                                                                               : act(parent, name, st);
  close(parent);
  return err;
}
}  // namespace

int DeleteFolder(const std::string& path) {
  return OnEntry(path, [](int parent, const std::string& name, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ELOOP;  // the link is not what the caller meant to delete
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return RemoveTreeAt(parent, name);
  });
}

int DeleteFile(const std::string& path) {
  return OnEntry(path, [](int parent, const std::string& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  });
}
