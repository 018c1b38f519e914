/*
 * Writes a file unnamed or under a hidden name, and gives it the target's name only once its bytes
 * are synced. Opening settles which: temp_ stays empty for an unnamed file, and Commit picks
 * linking or renaming by that. Bytes come through Write or through the stdio stream, which share
 * one descriptor. Once a file is open, Commit ends in Discard on success and on failure, so the
 * object can be opened again. Hidden names carry the writer's pid, from which the cleanup
 * functions tell the leftovers of ended processes from files still being written.
 */
#include "platform/mac/DurableFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kTempPrefix[] = ".tsl-tmp-";
constexpr size_t kTempPrefixSize = sizeof kTempPrefix - 1;

// Differs between processes and runs, so that two writers guess apart.
unsigned RandomPart() {
  unsigned r = 0;
  // GRND_NONBLOCK makes the call fail rather than wait when the system has no entropy yet; a mix
  // of the pid, a running step and a stack address then stands in.
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    static std::atomic<unsigned> mix{static_cast<unsigned>(getpid()) * 2654435761u};
    r = mix.fetch_add(0x9e3779b9u) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&r));
  }
  return r % 100000u;
}

// The temporary's name does not grow with the target's, so every name that
// fits the folder can be written.
std::string TempName() {
  // Atomic, so threads of one process never draw the same number until it wraps.
  static std::atomic<unsigned> counter{0};
  // Gives names like ".tsl-tmp-4321-0-77": pid, counter, random part. IsDurableTemporaryName and
  // IsStaleDurableTemporary parse this layout, so all three must change together.
  return kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(RandomPart());
}

// Linking an unnamed file needs /proc (or a privilege); without it the file
// could never be named, so a named temporary is used from the start.
bool CanLinkUnnamed() {
  static const bool ok = access("/proc/self/fd", X_OK) == 0;
  return ok;
}

// "a/b" gives "a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". A trailing
// slash leaves the name empty, which OpenAt refuses with EINVAL.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int SyncFolder(int dir) {
  // Opened afresh because `dir` may be AT_FDCWD, which openat accepts but fsync does not.
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = DurableFileSystemCalls().fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a folder; the rename is all they offer.
  return err == EINVAL || err == ENOTSUP ? 0 : err;
}

// Renames `temp` over `name`, removing the temporary when that fails.
int RenameIntoPlace(int dir, const std::string& temp, const std::string& name) {
  if (DurableFileSystemCalls().renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return 0;
  // Saved first, since unlinkat may overwrite errno.
  const int err = errno;
  unlinkat(dir, temp.c_str(), 0);
  return err;
}

}  // namespace

DurableFileCalls& DurableFileSystemCalls() {
  // openat is variadic and so does not fit the four-argument pointer; the lambda bridges that.
  static DurableFileCalls calls{[](int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); },
                                ::write,
                                ::fsync,
                                ::linkat,
                                ::renameat,
                                [](int a, const char* b, int c, const char* d, unsigned f) { return ::renameat2(a, b, c, d, f); },
                                ::fchmod,
                                ::symlinkat};
  return calls;
}

DurableFile::~DurableFile() { Discard(); }

int DurableFile::Open(const std::string& path, mode_t mode, bool exactMode) {
  Discard();
  std::string folder, name;
  SplitPath(path, &folder, &name);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int err = OpenAt(dir, name, mode, exactMode);
  if (err) {
    close(dir);
    return err;
  }
  // Set only after OpenAt succeeded: its opening Discard clears the flag, and on failure the
  // folder is closed above instead.
  ownDir_ = true;
  return 0;
}

int DurableFile::OpenAt(int dirFd, const std::string& name, mode_t mode, bool exactMode) {
  Discard();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
  int fd = -1;
  if (CanLinkUnnamed()) {
    // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid the later linkat.
    fd = DurableFileSystemCalls().openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Refusals that mean "no unnamed files here" fall back to a named one.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  std::string temp;
  // Skipped when the unnamed file was opened, which leaves `temp` empty. Only a name already taken
  // is retried; other errors return at once.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = TempName();
    fd = DurableFileSystemCalls().openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) return errno;
  }
  // fchmod is not subject to the umask, unlike the mode given to openat.
  if (const int err = exactMode ? SetModeWherePossible(fd, mode) : 0) {
    close(fd);
    if (!temp.empty()) unlinkat(dirFd, temp.c_str(), 0);
    return err;
  }
  dir_ = dirFd;
  name_ = name;
  temp_ = temp;
  fd_ = fd;
  return 0;
}

FILE* DurableFile::Stream() {
  // From here on the stream owns the descriptor, and closing the stream closes both. If fdopen
  // fails, fd_ remains ours and null is returned.
  if (!file_ && fd_ >= 0) file_ = fdopen(fd_, "wb");
  return file_;
}

int DurableFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return EBADF;
  // Bytes still buffered in the stream go out first, so that they land ahead of these.
  if (file_ && std::fflush(file_) != 0) return errno ? errno : EIO;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = DurableFileSystemCalls().write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write of nothing would otherwise repeat forever.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int DurableFile::Commit(bool syncFolder) {
  if (fd_ < 0) return EBADF;
  int err = 0;
  // ferror also catches a write that failed earlier, which a later clean flush would not report.
  if (file_ && (std::fflush(file_) != 0 || std::ferror(file_))) err = errno ? errno : EIO;
  // Must come before the name is given: otherwise a power cut could leave the target's name on a
  // file whose bytes never reached the disk.
  if (!err && DurableFileSystemCalls().fsync(fd_) != 0) err = errno;
  if (!err && temp_.empty()) {
    // linkat never replaces: straight to the name when it is free, else to
    // a hidden name that is renamed over the old file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes linkat name the
    // file itself, not that link.
    const auto linkAt = DurableFileSystemCalls().linkat;
    if (linkAt(AT_FDCWD, self.c_str(), dir_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) err = errno;
    // Entered only when the target exists. The rename's result replaces EEXIST and ends the loop;
    // after 100 taken hidden names EEXIST is returned.
    for (int attempt = 0; err == EEXIST && attempt < 100; ++attempt) {
      const std::string hidden = TempName();
      if (linkAt(AT_FDCWD, self.c_str(), dir_, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        err = RenameIntoPlace(dir_, hidden, name_);
        break;
      } else {
        err = errno;  // EEXIST: that hidden name was taken, try another
      }
    }
  } else if (!err) {
    err = RenameIntoPlace(dir_, temp_, name_);
    temp_.clear();  // renamed, or removed by the failure
  }
  if (!err && syncFolder) err = SyncFolder(dir_);
  Discard();
  return err;
}

void DurableFile::Discard() {
  // fclose closes fd_ too, so exactly one branch may run; a second close could hit a descriptor
  // another thread has just been given.
  if (file_) {
    std::fclose(file_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
  file_ = nullptr;
  fd_ = -1;
  // Needs dir_, so it comes before the folder is closed.
  if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
  temp_.clear();
  if (ownDir_) close(dir_);
  ownDir_ = false;
  dir_ = -1;
  name_.clear();
}

int WriteFileDurablyAt(int dirFd, const std::string& name, const std::string& bytes, mode_t mode, bool exactMode) {
  DurableFile file;
  int err = file.OpenAt(dirFd, name, mode, exactMode);
  if (!err) err = file.Write(bytes.data(), bytes.size());
  if (!err) err = file.Commit();
  return err;
}

int WriteFileDurably(const std::string& path, const std::string& bytes, mode_t mode) {
  DurableFile file;
  int err = file.Open(path, mode);
  if (!err) err = file.Write(bytes.data(), bytes.size());
  if (!err) err = file.Commit();
  return err;
}

// symlinkat cannot replace an existing entry, so the link is made under a hidden name and renamed
// over the old one.
int PlaceSymlinkAt(int dirFd, const std::string& name, const std::string& target) {
  if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = TempName();
    if (DurableFileSystemCalls().symlinkat(target.c_str(), dirFd, temp.c_str()) == 0) break;
    if (errno != EEXIST || attempt > 100) return errno;
  }
  const int err = RenameIntoPlace(dirFd, temp, name);
  return err ? err : SyncFolder(dirFd);
}

int LinkExistingAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName, bool syncFolder) {
  if (toName.empty() || toName == "." || toName == ".." || toName.find('/') != std::string::npos) return EINVAL;
  // Flags 0: a link is linked itself, never followed.
  if (DurableFileSystemCalls().linkat(fromDir, fromName.c_str(), toDir, toName.c_str(), 0) != 0) return errno;
  return syncFolder ? SyncFolder(toDir) : 0;
}

// Accepts the prefix followed by digits with exactly two dashes and no dash at the end:
// ".tsl-tmp-12-0-5" passes, ".tsl-tmp-12-0-" and ".tsl-tmp-12-5" do not.
bool IsDurableTemporaryName(const char* name) {
  if (std::strncmp(name, kTempPrefix, kTempPrefixSize) != 0) return false;
  const char* p = name + kTempPrefixSize;
  int dashes = 0;
  for (; *p; ++p) {
    if (*p == '-') {
      ++dashes;
    } else if (*p < '0' || *p > '9') {
      return false;
    }
  }
  return dashes == 2 && p[-1] != '-';
}

std::string DurableTemporaryName() { return TempName(); }

bool IsStaleDurableTemporary(const char* name) {
  if (!IsDurableTemporaryName(name)) return false;
  // strtol stops at the first dash, leaving the pid. Signal 0 only probes: ESRCH alone means the
  // process is gone, while EPERM means it runs under another user. A pid since reused by another
  // process keeps the file.
  const long pid = std::strtol(name + kTempPrefixSize, nullptr, 10);
  // A running writer's temporary is its own business.
  return pid != getpid() && !(pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH));
}

int RemoveStaleTemporariesAt(int dirFd) {
  // closedir closes the descriptor it was given, so the walk runs on a duplicate and dirFd stays
  // open for the caller and the removals below.
  const int copy = dup(dirFd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) close(copy);
    return 0;
  }
  // Names are gathered before anything is removed, so the folder does not change under readdir.
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir)) {
    if (IsStaleDurableTemporary(e->d_name)) stale.push_back(e->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st;
    // Folders are passed over even when their name matches; a link is judged as itself, not by
    // what it names.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int RemoveStaleTemporaries(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  const int removed = RemoveStaleTemporariesAt(dir);
  close(dir);
  return removed;
}

bool IsNoModesRefusal(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

int SetModeWherePossible(int fd, mode_t mode) {
  if (DurableFileSystemCalls().fchmod(fd, mode) == 0 || IsNoModesRefusal(errno)) return 0;
  return errno;
}

bool IsNoLinksRefusal(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

std::string DurableWriteError(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}
