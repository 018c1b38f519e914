#include "installer/core/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/core/PathComponents.h"

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateDirectories(const std::string& path) {
  if (!IsPlainAbsolutePath(path)) return EINVAL;
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  for (const std::string& part : SplitPath(path)) {
    // Existing folders may be reached through links (the path the user
    // saw); a folder made here is entered only as itself.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
        int err = errno;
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
