/*
 * Replaces files so that a failure leaves the old bytes in place. ReplaceFile splits a path and
 * opens its folder; ReplaceFileAt then takes a temporary from CreateTempFileAt in that same
 * folder, fills it through WriteAllFd, syncs, closes and renames it. Errors travel as errno
 * values, read straight after the failing call. ReadWholeFile is the reading side and hands over
 * its result only when complete.
 */
#include "installer/core/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

bool WriteAllFd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that returns 0 makes no progress and would loop for ever; it sets no errno, so EIO
    // is supplied.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string TempNameFor(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  unsigned long long stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Leaves room for the suffix under the usual 255-byte name limit: 1 + 200 + 4 bytes, then pid,
  // counter and at most 6 digits of the clock.
  std::string prefix = name.size() > 200 ? name.substr(0, 200) : name;
  return "." + prefix + ".tsl" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(stamp % 1000000);
}

int CreateTempFileAt(int dirFd, const std::string& name, mode_t mode, std::string* tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempNameFor(name);
    int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *tempName = temp;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int ReplaceFileAt(int dirFd, const std::string& name, const std::string& bytes, mode_t mode) {
  std::string temp;
  int fd = CreateTempFileAt(dirFd, name, mode, &temp);
  if (fd < 0) return errno;
  int err = 0;
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (!WriteAllFd(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) err = errno;
  if (err) unlinkat(dirFd, temp.c_str(), 0);
  return err;
}

int ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return EISDIR;
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  int err = ReplaceFileAt(dirFd, name, bytes, mode);
  close(dirFd);
  return err;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  *bytes = std::move(text);
  return true;
}
