// A file that appears whole or not at all: written unnamed in the target's
// folder (O_TMPFILE) and linked into place only when complete, so that even a
// killed process leaves nothing behind but a file the kernel frees. Where the
// file system has no unnamed files, a hidden temporary beside the target is
// used and removed on failure.
#ifndef TESSERLACE_HOSTAPP_STAGEDFILE_H
#define TESSERLACE_HOSTAPP_STAGEDFILE_H

#include <cstdio>
#include <string>

namespace hostapp {

// False with *error when `path` exists and is not a regular file (a device, a
// folder, a socket): the host never puts a file in place of one.
bool CheckOutputPath(const std::string& path, std::string* error);

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // an uncommitted file is discarded
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool Open(const std::string& path, std::string* error);
  FILE* stream() const { return file_; }
  // Flushes and puts the file in place of `path`.
  bool Commit(std::string* error);
  // Removes a committed file again (the other half of a pair failed).
  void Withdraw();

 private:
  void Discard();
  std::string path_, temp_;  // temp_: the named fallback, or empty
  FILE* file_ = nullptr;
  bool committed_ = false;
};

// Commits a group of staged files; when one fails, those already committed
// are withdrawn, so that the group appears whole or not at all.
bool CommitAll(StagedFile* const* files, size_t count, std::string* error);

// Writes `bytes` to `path` through a staged file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace hostapp

#endif
