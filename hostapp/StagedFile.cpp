#include "hostapp/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hostapp {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Failure(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

// A test hook: with TESSERLACE_TEST_PAUSE_BEFORE_LINK set to a file name, the
// writer creates that file and waits before putting its output in place, so
// a test can kill it at that moment.
void PauseForTest() {
  const char* marker = std::getenv("TESSERLACE_TEST_PAUSE_BEFORE_LINK");
  if (!marker || !*marker) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  sleep(30);
}

}  // namespace

bool CheckOutputPath(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *error = path + " exists and is not a regular file; nothing was written";
  return false;
}

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Open(const std::string& path, std::string* error) {
  Discard();
  if (!CheckOutputPath(path, error)) return false;
  path_ = path;
  committed_ = false;
  int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a hidden temporary beside the target.
    temp_ = FolderOf(path) + "/." + NameOf(path) + ".tmp-XXXXXX";
    fd = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd >= 0) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
    } else {
      temp_.clear();
    }
  }
  if (fd < 0 || !(file_ = fdopen(fd, "wb"))) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    *error = Failure(path, e);
    return false;
  }
  return true;
}

bool StagedFile::Commit(std::string* error) {
  if (!file_) return *error = Failure(path_, EBADF), false;
  if (std::fflush(file_) != 0 || std::ferror(file_) || fsync(fileno(file_)) != 0) {
    *error = Failure(path_, errno ? errno : EIO);
    Discard();
    return false;
  }
  if (!CheckOutputPath(path_, error)) {  // something else took the name meanwhile
    Discard();
    return false;
  }
  PauseForTest();
  bool ok;
  if (temp_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(file_));
    // linkat never replaces: link straight to the name when it is free,
    // else to a hidden name that is renamed over the old file at once.
    ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!ok && errno == EEXIST) {
      std::string hidden = FolderOf(path_) + "/." + NameOf(path_) + ".tmp-" + std::to_string(getpid());
      unlink(hidden.c_str());
      ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (ok && std::rename(hidden.c_str(), path_.c_str()) != 0) {
        const int e = errno;
        unlink(hidden.c_str());
        errno = e;
        ok = false;
      }
    }
  } else {
    ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
    if (ok) temp_.clear();
  }
  if (!ok) {
    *error = Failure(path_, errno);
    Discard();
    return false;
  }
  committed_ = true;
  std::fclose(file_);
  file_ = nullptr;
  return true;
}

void StagedFile::Withdraw() {
  if (committed_) unlink(path_.c_str());
  committed_ = false;
}

void StagedFile::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool CommitAll(StagedFile* const* files, size_t count, std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    if (files[i]->Commit(error)) continue;
    for (size_t j = 0; j < i; ++j) files[j]->Withdraw();
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  StagedFile f;
  if (!f.Open(path, error)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.stream()) != bytes.size()) {
    *error = Failure(path, errno ? errno : EIO);
    return false;
  }
  return f.Commit(error);
}

}  // namespace hostapp
