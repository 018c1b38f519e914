// An output of the host program: a DurableFile (whole or not at all, also
// when killed) that is never put in place of anything but a regular file,
// and that can be withdrawn again when the other half of a pair fails. It
// replaces what a symbolic link names, not the link, and a file it replaces
// keeps its permissions, and its owner and group where it may.
#ifndef TESSERLACE_HOSTAPP_STAGEDFILE_H
#define TESSERLACE_HOSTAPP_STAGEDFILE_H

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/mac/DurableFile.h"

namespace hostapp {

// False with *error when `path` exists and is not a regular file (a device, a
// folder, a socket): the host never puts a file in place of one.
bool CheckOutputPath(const std::string& path, std::string* error);

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() = default;  // an uncommitted file is discarded
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool Open(const std::string& path, std::string* error);
  FILE* stream() { return file_.Stream(); }
  // Writes all of `bytes`; 0 or an errno.
  int Write(const std::string& bytes) { return file_.Write(bytes.data(), bytes.size()); }
  // Flushes and puts the file in place of `path`.
  bool Commit(std::string* error);
  // Removes a committed file again (the other half of a pair failed).
  void Withdraw();

 private:
  void KeepOwner(const struct stat& old);

  std::string path_;   // the file put in place
  std::string shown_;  // the path as given, for messages
  DurableFile file_;
  bool committed_ = false;
};

// Commits a group of staged files; when one fails, those already committed
// are withdrawn, so that the group appears whole or not at all.
bool CommitAll(StagedFile* const* files, size_t count, std::string* error);

// Stages `bytes` as `path`, left for the caller to commit.
bool StageText(const std::string& path, const std::string& bytes, StagedFile* staged, std::string* error);

// Removes from the folder that holds the file `path` names (through its
// links, where the file is put in place) the temporaries of writers that
// are no longer running (a writer killed while it put a file in place
// leaves one of the file's size).
void RemoveStaleTemporariesBeside(const std::string& path);

// Writes `bytes` to `path` through a staged file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace hostapp

#endif
