#include "hostapp/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hostapp/Folders.h"

namespace hostapp {

namespace {

// A test hook: with TESSERLACE_TEST_PAUSE_BEFORE_LINK set to a file name, the
// writer creates that file and waits, until the file is removed (30 seconds
// at most), before putting the first file of a group in place (or the one
// TESSERLACE_TEST_PAUSE_LINK_INDEX counts from 0), so a test can kill it or
// write beside it at that moment.
void PauseForTest(size_t index) {
  const char* marker = std::getenv("TESSERLACE_TEST_PAUSE_BEFORE_LINK");
  if (!marker || !*marker) return;
  const char* at = std::getenv("TESSERLACE_TEST_PAUSE_LINK_INDEX");
  if (std::strtoul(at ? at : "0", nullptr, 10) != index) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  for (int i = 0; i < 3000 && access(marker, F_OK) == 0; ++i) usleep(10000);
}

}  // namespace

bool CheckOutputPath(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *error = path + " exists and is not a regular file; nothing was written";
  return false;
}

bool StagedFile::Open(const std::string& path, std::string* error) {
  file_.Discard();
  committed_ = false;
  if (!CheckOutputPath(path, error)) return false;
  // Through a symbolic link the file it names is replaced; the link stays.
  path_ = ResolveLinks(path);
  shown_ = path;
  struct stat old;
  const bool replacing = stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int err = replacing ? file_.Open(path_, old.st_mode & 0777, true) : file_.Open(path_, 0666);
  if (err) return *error = DurableWriteError(path, err), false;
  if (replacing) KeepOwner(old);
  if (!file_.Stream()) return *error = DurableWriteError(path, errno ? errno : ENOMEM), false;
  return true;
}

// A file replaced keeps its owner and group where the system lets us give
// them. A group it cannot keep loses the group's permissions: a picture
// readable by one group becomes readable by no other.
void StagedFile::KeepOwner(const struct stat& old) {
  struct stat now;
  if (fstat(file_.fd(), &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (fchown(file_.fd(), old.st_uid, old.st_gid) == 0) return;
  if (now.st_gid == old.st_gid || fchown(file_.fd(), static_cast<uid_t>(-1), old.st_gid) == 0) return;
  SetModeWherePossible(file_.fd(), old.st_mode & 0707);
}

bool StagedFile::Commit(std::string* error) {
  if (!CheckOutputPath(path_, error)) {  // something else took the name meanwhile
    file_.Discard();
    return false;
  }
  if (const int err = file_.Commit()) return *error = DurableWriteError(shown_, err), false;
  committed_ = true;
  return true;
}

void StagedFile::Withdraw() {
  if (committed_) unlink(path_.c_str());
  committed_ = false;
}

bool CommitAll(StagedFile* const* files, size_t count, std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    PauseForTest(i);
    if (files[i]->Commit(error)) continue;
    for (size_t j = 0; j < i; ++j) files[j]->Withdraw();
    return false;
  }
  return true;
}

bool StageText(const std::string& path, const std::string& bytes, StagedFile* staged, std::string* error) {
  if (!staged->Open(path, error)) return false;
  if (const int err = staged->Write(bytes)) return *error = DurableWriteError(path, err), false;
  return true;
}

void RemoveStaleTemporariesBeside(const std::string& path) { RemoveStaleTemporaries(FolderOf(ResolveLinks(path))); }

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  StagedFile staged;
  return StageText(path, bytes, &staged, error) && staged.Commit(error);
}

}  // namespace hostapp
