// The one way a file is put in place: written where nobody sees it (an
// unnamed file in the target's folder, O_TMPFILE, or where the file system
// has none, a hidden temporary of one recognisable pattern), synced, then
// linked or renamed over the target in one step, and the folder synced. A
// reader sees the old file or the new one, never a part, also after a kill or
// a power cut; a failure at any step leaves the old file as it was and no
// temporary.
#ifndef TESSERLACE_PLATFORM_MAC_DURABLEFILE_H
#define TESSERLACE_PLATFORM_MAC_DURABLEFILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile();  // an uncommitted file is discarded
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Starts the file that will become `name` in the folder `dirFd` (or
  // AT_FDCWD). `mode` is applied through the umask, as open() does, unless
  // `exactMode`. 0 or an errno. dirFd stays the caller's and must stay open
  // until Commit.
  int OpenAt(int dirFd, const std::string& name, mode_t mode, bool exactMode = false);
  int Open(const std::string& path, mode_t mode, bool exactMode = false);

  int fd() const { return fd_; }
  // A stdio stream over the file, made on first use and owned here.
  FILE* Stream();
  // Writes all of `size` bytes; 0 or an errno.
  int Write(const void* data, size_t size);

  // Syncs the file, puts it in place of the target (replacing it) and syncs
  // the folder; 0 or an errno. On failure the target is as it was. A caller
  // that fills a folder nobody sees yet may sync it once at the end instead
  // (syncFolder false).
  int Commit(bool syncFolder = true);
  // Throws the file away; the target is untouched.
  void Discard();

 private:
  int dir_ = -1;        // the folder: the caller's dirFd, or ours
  bool ownDir_ = false;
  std::string name_;
  std::string temp_;    // the named temporary, or empty for an unnamed file
  int fd_ = -1;
  FILE* file_ = nullptr;
};

// Writes `bytes` as `path` (or `name` in `dirFd`) through a DurableFile.
int WriteFileDurably(const std::string& path, const std::string& bytes, mode_t mode);
int WriteFileDurablyAt(int dirFd, const std::string& name, const std::string& bytes, mode_t mode,
                       bool exactMode = false);
// Puts a symbolic link to `target` in place as `name` in `dirFd`, the same way.
int PlaceSymlinkAt(int dirFd, const std::string& name, const std::string& target);
// Gives the existing entry `fromName` of `fromDir` (a file, or a link itself:
// never what a link names) the second name `toName` in `toDir`, which must be
// free, and syncs `toDir` (unless the caller will, as for Commit). The entry
// keeps its owner, mode and bytes. 0 or an errno (EEXIST when the name is
// taken, EPERM where the file system or the kernel's link protection
// refuses).
int LinkExistingAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                   bool syncFolder = true);

// True for a name of the temporaries above.
bool IsDurableTemporaryName(const char* name);
// A fresh name of that pattern, for a temporary a caller makes itself (a
// folder built beside the one it will replace).
std::string DurableTemporaryName();
// A name of that pattern whose writer is no longer running.
bool IsStaleDurableTemporary(const char* name);
// Removes the temporaries of writers that are no longer running from the
// folder (a killed writer leaves one); the number removed.
int RemoveStaleTemporariesAt(int dirFd);
int RemoveStaleTemporaries(const std::string& folder);

// A refusal of fchmod on a file just made that says the volume keeps no
// Unix modes (FAT: ENOSYS, exFAT: EPERM): who may write there is the
// volume's mount options' business, so the mode is left as it is.
bool IsNoModesRefusal(int error);
// fchmod through the calls below; 0 also where the volume keeps no modes.
int SetModeWherePossible(int fd, mode_t mode);
// A refusal of symlinkat that says the volume keeps no symbolic links.
bool IsNoLinksRefusal(int error);

// "cannot write PATH: REASON".
std::string DurableWriteError(const std::string& path, int error);

// The system calls the routine makes, replaceable by a test that makes one
// of them fail.
struct DurableFileCalls {
  int (*openat)(int, const char*, int, mode_t);
  ssize_t (*write)(int, const void*, size_t);
  int (*fsync)(int);
  int (*linkat)(int, const char*, int, const char*, int);
  int (*renameat)(int, const char*, int, const char*);
  int (*renameat2)(int, const char*, int, const char*, unsigned);
  int (*fchmod)(int, mode_t);
  int (*symlinkat)(const char*, int, const char*);
};
DurableFileCalls& DurableFileSystemCalls();

#endif
