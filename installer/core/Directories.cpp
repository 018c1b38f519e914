#include "installer/core/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/core/PathComponents.h"

namespace {
constexpr mode_t kCreatedFolderMode = 0755;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateFolder(int parentFd, const std::string& name) {
  if (!IsPlainComponent(name)) return EINVAL;
  struct stat st;
  if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (mkdirat(parentFd, name.c_str(), kCreatedFolderMode) != 0) return errno == EEXIST ? 0 : errno;
  // The umask would narrow it (077: 0700) and lock ordinary users out of
  // the plug-in below; the process's umask itself stays as it is.
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = fchmod(fd, kCreatedFolderMode) == 0 ? 0 : errno;
  close(fd);
  return err;
}

int CreateDirectory(int parentFd, const std::string& path) {
  if (path.size() < 2) return -1;
  std::string p = path;
  if (p.back() == '/' || p.back() == '\\') p.pop_back();
  const size_t sep = p.find_last_of("/\\");
  if (sep == std::string::npos || sep == 0 || sep + 1 >= p.size()) return -1;
  return CreateFolder(parentFd, p.substr(sep + 1));
}

int CreateDirectories(const std::string& path) {
  if (!IsPlainAbsolutePath(path)) return EINVAL;
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  for (const std::string& part : SplitPath(path)) {
    // Existing folders may be reached through links (the path the user
    // saw); a folder made here is entered only as itself. Each component is
    // made by name in its open parent: CreateDirectory's rules would refuse
    // a folder right under "/", which the default destination may need.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (const int err = CreateFolder(fd, part)) {
        close(fd);
        return err;
      }
      next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int err = next < 0 ? errno : 0;
    close(fd);
    if (next < 0) return err;
    fd = next;
  }
  close(fd);
  return 0;
}
