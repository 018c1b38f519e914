#include "installer/core/CopyEngine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "installer/core/FileWrite.h"
#include "installer/core/PathComponents.h"

namespace {

constexpr int kMaxDepth = 100;
constexpr size_t kDefaultBuffer = 256 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct Copier {
  CopyControl& control;

  int Fail(int err, const std::string& item) {
    control.error = err;
    control.failedItem = item;
    return err;
  }

  int CopyFile(int in, mode_t sourceMode, int dstFd, const std::string& name, const std::string& item) {
    if (control.onItem) control.onItem(name);
    std::string temp;
    int out = CreateTempFileAt(dstFd, name, (sourceMode & 0111) ? 0755 : 0644, &temp);
    if (out < 0) return Fail(errno, item);
    int err = 0;
    for (;;) {
      ssize_t n = read(in, control.buffer.data(), control.buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      if (!WriteAllFd(out, control.buffer.data(), static_cast<size_t>(n))) {
        err = errno;
        break;
      }
    }
    if (!err && fsync(out) != 0) err = errno;
    if (close(out) != 0 && !err) err = errno;
    if (!err && renameat(dstFd, temp.c_str(), dstFd, name.c_str()) != 0) err = errno;
    if (err) {
      unlinkat(dstFd, temp.c_str(), 0);
      return Fail(err, item);
    }
    ++control.itemsCopied;
    return 0;
  }

  int CopyLink(int srcDirFd, int dstFd, const std::string& name, const std::string& item) {
    if (control.onItem) control.onItem(name);
    std::string target(256, '\0');
    for (;;) {
      ssize_t n = readlinkat(srcDirFd, name.c_str(), &target[0], target.size());
      if (n < 0) return Fail(errno, item);
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        break;
      }
      if (target.size() > 65536) return Fail(ENAMETOOLONG, item);
      target.resize(target.size() * 2);
    }
    std::string temp;
    for (int attempt = 0;; ++attempt) {
      temp = TempNameFor(name);
      if (symlinkat(target.c_str(), dstFd, temp.c_str()) == 0) break;
      if (errno != EEXIST || attempt > 100) return Fail(errno, item);
    }
    if (renameat(dstFd, temp.c_str(), dstFd, name.c_str()) != 0) {
      int err = errno;
      unlinkat(dstFd, temp.c_str(), 0);
      return Fail(err, item);
    }
    ++control.itemsCopied;
    return 0;
  }

  // Makes or merges the folder `name` in dstParent; -1 with errno on failure.
  int OpenTargetFolder(int dstParent, const std::string& name) {
    struct stat st;
    if (fstatat(dstParent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) {
        if (unlinkat(dstParent, name.c_str(), 0) != 0) return -1;
      } else if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;  // a file of that name is in the way: it stays
        return -1;
      }
    } else if (errno != ENOENT) {
      return -1;
    }
    if (mkdirat(dstParent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return openat(dstParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }

  int CopyFolder(int srcFd, int dstParent, const std::string& name, const std::string& item, int depth) {
    if (depth > kMaxDepth) return Fail(ELOOP, item);
    Fd dst(OpenTargetFolder(dstParent, name));
    if (!dst.ok()) return Fail(errno, item);
    std::vector<std::string> names;
    int copy = dup(srcFd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
      if (copy >= 0) close(copy);
      return Fail(errno, item);
    }
    errno = 0;
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    }
    int listErr = errno;
    closedir(dir);
    if (listErr) return Fail(listErr, item);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
      int err = CopyEntry(srcFd, dst.get(), entry, JoinPath(item, entry), depth);
      if (err || control.stopped) return err;
      if (control.stop && control.stop->load()) {
        control.stopped = true;
        return 0;
      }
    }
    return 0;
  }

  int CopyEntry(int srcDirFd, int dstFd, const std::string& name, const std::string& item, int depth) {
    struct stat st;
    if (fstatat(srcDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, item);
    if (S_ISLNK(st.st_mode)) return CopyLink(srcDirFd, dstFd, name, item);
    if (S_ISDIR(st.st_mode)) {
      Fd src(openat(srcDirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!src.ok()) return Fail(errno, item);
      return CopyFolder(src.get(), dstFd, name, item, depth + 1);
    }
    if (S_ISREG(st.st_mode)) {
      Fd in(openat(srcDirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!in.ok()) return Fail(errno, item);
      return CopyFile(in.get(), st.st_mode, dstFd, name, item);
    }
    return Fail(EOPNOTSUPP, item);  // devices, pipes, sockets are no part of a plug-in
  }
};

// Whether the open folder is the given one or lies inside it.
bool IsInside(int folderFd, const struct stat& outer) {
  int cur = dup(folderFd);
  for (int up = 0; cur >= 0 && up < 4096; ++up) {
    struct stat st, parent;
    int next = -1;
    bool inside = false, end = true;
    if (fstat(cur, &st) == 0) {
      inside = st.st_dev == outer.st_dev && st.st_ino == outer.st_ino;
      next = inside ? -1 : openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // The root is its own parent.
      end = next < 0 || fstat(next, &parent) != 0 ||
            (parent.st_dev == st.st_dev && parent.st_ino == st.st_ino);
    }
    close(cur);
    if (inside) return true;
    if (end) {
      if (next >= 0) close(next);
      return false;
    }
    cur = next;
  }
  if (cur >= 0) close(cur);
  return false;
}

}  // namespace

int CopyItemTopLevel(const std::string& source, const std::string& destFolder, CopyControl& control) {
  control.stopped = false;
  control.error = 0;
  control.failedItem.clear();
  if (control.buffer.empty()) control.buffer.resize(kDefaultBuffer);
  std::vector<std::string> parts = SplitPath(source);
  Copier copier{control};
  if (parts.empty() || source[0] != '/') return copier.Fail(EINVAL, source);
  const std::string& name = parts.back();
  std::string item = JoinPath(destFolder, name);

  Fd dst(open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dst.ok()) return copier.Fail(errno, destFolder);
  struct stat st;
  if (stat(source.c_str(), &st) != 0) return copier.Fail(errno, source);
  if (S_ISDIR(st.st_mode)) {
    Fd src(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src.ok()) return copier.Fail(errno, source);
    if (fstat(src.get(), &st) != 0) return copier.Fail(errno, source);
    if (IsInside(dst.get(), st)) return copier.Fail(EINVAL, destFolder);  // would copy itself forever
    return copier.CopyFolder(src.get(), dst.get(), name, item, 1);
  }
  if (S_ISREG(st.st_mode)) {
    Fd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return copier.Fail(errno, source);
    return copier.CopyFile(in.get(), st.st_mode, dst.get(), name, item);
  }
  return copier.Fail(EOPNOTSUPP, source);
}

std::string CopyFailureText(const CopyControl& control) {
  std::string reason = control.error == EINVAL && !control.failedItem.empty()
                           ? "the destination lies inside the source or is not valid"
                           : std::strerror(control.error);
  return "Cannot copy \"" + control.failedItem + "\": " + reason;
}
