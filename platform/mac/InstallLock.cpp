#include "platform/mac/InstallLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/mac/DurableFile.h"

std::chrono::milliseconds gPresetsLockWait{30000};

namespace {

constexpr off_t kPresetsByte = 0;
constexpr off_t kInstallByte = 1;
constexpr auto kPoll = std::chrono::milliseconds(10);

int TryLock(int fd, short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Polls, so that a wait can end on a flag or a deadline.
int WaitLock(int fd, short type, off_t at, const std::function<bool()>& giveUp) {
  for (;;) {
    const int err = TryLock(fd, type, at);
    if (err != EAGAIN && err != EACCES && err != EINTR) return err;
    if (giveUp && giveUp()) return ECANCELED;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

std::string InstallLockName(const std::string& item) { return "." + item + ".lock"; }

std::string InstallLockPathFor(const std::string& installedFolder) {
  std::string folder = installedFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= folder.size()) return std::string();
  return folder.substr(0, slash + 1) + InstallLockName(folder.substr(slash + 1));
}

PresetsHold::PresetsHold(const std::string& lockPath) {
  if (lockPath.empty()) {
    held_ = true;
    return;
  }
  fd_ = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    // None there, or one this user may not read: nothing to agree with, and
    // a save into the folder an install moves whole is kept anyway.
    held_ = true;
    return;
  }
  const auto until = std::chrono::steady_clock::now() + gPresetsLockWait;
  const int err = WaitLock(fd_, F_RDLCK, kPresetsByte, [&] { return std::chrono::steady_clock::now() >= until; });
  // A volume that keeps no locks has no installer to agree with either.
  held_ = err == 0 || err == ENOLCK || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

PresetsHold::~PresetsHold() {
  if (fd_ >= 0) close(fd_);
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) close(fd_);
}

int InstallLock::Open(int dirFd, const std::string& item) {
  if (fd_ >= 0) close(fd_);
  presets_ = false;
  fd_ = openat(dirFd, InstallLockName(item).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return errno;
  // Every user opens it to read; a tight umask must not keep them out.
  struct stat st;
  if (fstat(fd_, &st) == 0 && (st.st_mode & 0444) != 0444) SetModeWherePossible(fd_, 0644);
  return 0;
}

int InstallLock::LockInstall(const std::function<bool()>& giveUp) {
  return fd_ < 0 ? EBADF : WaitLock(fd_, F_WRLCK, kInstallByte, giveUp);
}

int InstallLock::LockPresets(const std::function<bool()>& giveUp) {
  if (fd_ < 0) return EBADF;
  if (presets_) return 0;
  const int err = WaitLock(fd_, F_WRLCK, kPresetsByte, giveUp);
  presets_ = err == 0;
  return err;
}

void InstallLock::UnlockPresets() {
  if (fd_ < 0 || !presets_) return;
  TryLock(fd_, F_UNLCK, kPresetsByte);
  presets_ = false;
}

bool InstallLock::InstallBusy() const {
  if (fd_ < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kInstallByte;
  fl.l_len = 1;
  return fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

int InstallLock::AppendJournal(const std::string& line) {
  if (fd_ < 0) return EBADF;
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  const std::string text = line + "\n";
  // One write of a short line: a kill leaves it whole or not there.
  const ssize_t n = pwrite(fd_, text.data(), text.size(), st.st_size);
  if (n != static_cast<ssize_t>(text.size())) return n < 0 ? errno : EIO;
  return DurableFileSystemCalls().fsync(fd_) == 0 || errno == EINVAL ? 0 : errno;
}

int InstallLock::ClearJournal() {
  if (fd_ < 0) return EBADF;
  if (ftruncate(fd_, 0) != 0) return errno;
  return DurableFileSystemCalls().fsync(fd_) == 0 || errno == EINVAL ? 0 : errno;
}

std::string InstallLock::ReadJournal() const {
  std::string text;
  if (fd_ < 0) return text;
  char buf[4096];
  for (off_t at = 0; text.size() < (1u << 16);) {
    const ssize_t n = pread(fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}
