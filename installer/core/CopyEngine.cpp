#include "installer/core/CopyEngine.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/random.h>

#include "installer/core/Deletion.h"
#include "installer/core/FolderWalk.h"
#include "installer/core/PathComponents.h"
#include "installer/core/UniqueFd.h"
#include "platform/mac/DurableFile.h"
#include "platform/mac/InstallLock.h"

std::atomic<uint8_t> _SkeepParentFolder{0};
std::atomic<uint8_t> _BreakCopying{0};

// Below the installed item: the plug-in's own folder, its presets, the users'.
const char* const kSharedWritableFolders[] = {"Tesserlace/Presets/User"};
const size_t kSharedWritableFolderCount = sizeof kSharedWritableFolders / sizeof kSharedWritableFolders[0];

namespace {

constexpr size_t kDefaultBuffer = 256 * 1024;
constexpr mode_t kFolderMode = 0755;
// Anyone may add a file; only its owner may remove or replace it.
constexpr mode_t kSharedFolderMode = 01777;

const char kTooDeep[] = "its folders are nested more than 100 levels deep";
const char kFileInTheWay[] = "a file of that name is in the way of the folder";
const char kFolderInTheWay[] = "a folder of that name is in the way of the file";
const char kLinkNoFile[] = "the volume keeps no symbolic links, and this one names no file";
const char kLocksRefused[] = "the volume refuses the lock that keeps two installs apart";
const char kLeftoverStays[] = "what an earlier, ended install left here cannot be put right";
const char kRenameLosesContents[] =
    "this volume cannot take the plug-in: a folder renamed there loses what it holds";
const char kWaitingText[] = "Waiting for another install here to end";
// A folder in every tree an install builds, named by the install's journal:
// what holds it is that install's new tree.
const char kMarkerPrefix[] = ".tsl-install-";

int OpenFolderAt(int dirFd, const std::string& name, bool follow = false) {
  return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

// Folder fsync: some file systems cannot, and then the rename is all there is.
int SyncFolderFd(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno; }

int ReadLink(int dirFd, const std::string& name, std::string* target) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dirFd, name.c_str(), &buf[0], buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      *target = std::move(buf);
      return 0;
    }
    if (buf.size() > 65536) return ENAMETOOLONG;
    buf.resize(buf.size() * 2);
  }
}

// One entry of a source: `name` in the open folder `dirFd`; a top-level
// source is followed when it is a link (the configuration names it).
struct SourceEntry {
  int dirFd;
  std::string name;
  bool follow;
};

// One top-level item of the destination while it is built.
struct Item {
  std::string name;
  std::vector<SourceEntry> sources;
  bool folder = false;
  std::string beside;    // the folder it is built in
  bool hadOld = false;   // something of that name is replaced
  bool placed = false;
  std::unique_ptr<DurableFile> file;  // a file item, put in place with the others
  bool isLink = false;
  std::string linkTarget;
  bool oldIsFolder = false;
  std::string id;       // of this install, named by its marker in the new tree
  std::string aside;    // where the old tree goes without the exchange
  std::string built;    // the name the new tree was built under
  std::unique_ptr<InstallLock> lock;  // a folder item's, beside it
  bool keepBeside = false;            // it still holds what may not be lost
};

bool IsSharedWritableFolder(const std::string& rel) {
  for (size_t i = 0; i < kSharedWritableFolderCount; ++i)
    if (rel == kSharedWritableFolders[i]) return true;
  return false;
}

// Gives the tree at `from` the name `name` and the tree that had it the
// name `from`, in one step where the file system can. Where it cannot, the
// tree that had `name` is renamed to `aside` first (both names are in the
// journal, so that a kill between the two renames is undone by the next
// install), and *from becomes `aside`.
int SwapAt(int dirFd, std::string* from, const std::string& name, const std::string& aside) {
  const DurableFileCalls& calls = DurableFileSystemCalls();
  if (calls.renameat2(dirFd, from->c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (calls.renameat(dirFd, name.c_str(), dirFd, aside.c_str()) != 0) return errno;
  if (calls.renameat(dirFd, from->c_str(), dirFd, name.c_str()) != 0) {
    const int err = errno;
    calls.renameat(dirFd, aside.c_str(), dirFd, name.c_str());
    return err;
  }
  *from = aside;
  return 0;
}

// Gives the tree at `beside` the free name `name`.
int PlaceNewAt(int dirFd, const std::string& beside, const std::string& name) {
  const DurableFileCalls& calls = DurableFileSystemCalls();
  if (calls.renameat2(dirFd, beside.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return calls.renameat(dirFd, beside.c_str(), dirFd, name.c_str()) == 0 ? 0 : errno;
}

std::string NewInstallId() {
  uint64_t id = 0;
  if (getrandom(&id, sizeof id, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id))
    id = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(time(nullptr));
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

// Whether a folder renamed in the open folder keeps what it holds: every
// install renames its tree into place (a FUSE FAT driver empties it). The
// folder listing asks the volume itself, past what the kernel remembers.
int RenameKeepsContents(int dirFd, bool* keeps) {
  *keeps = false;
  if (mkdirat(dirFd, "probe-a", 0700) != 0) return errno;
  int err = 0;
  {
    UniqueFd made(OpenFolderAt(dirFd, "probe-a"));
    if (!made.ok() || mkdirat(made.get(), "inside", 0700) != 0) err = errno ? errno : EIO;
  }
  if (!err && renameat(dirFd, "probe-a", dirFd, "probe-b") != 0) err = errno;
  if (!err) {
    UniqueFd moved(OpenFolderAt(dirFd, "probe-b"));
    std::vector<std::string> names;
    *keeps = moved.ok() && ListEntryNames(moved.get(), &names) == 0 && names == std::vector<std::string>{"inside"};
  }
  RemoveTreeAt(dirFd, "probe-a");
  RemoveTreeAt(dirFd, "probe-b");
  return err;
}

bool Exists(int dirFd, const std::string& name) {
  struct stat st;
  return !name.empty() && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the entry is a real folder holding the marker.
bool CarriesMarker(int dirFd, const std::string& name, const std::string& marker) {
  if (name.empty()) return false;
  UniqueFd fd(OpenFolderAt(dirFd, name));
  return fd.ok() && Exists(fd.get(), marker);
}

// An install's journal, as a killed one left it: only whole lines count.
struct Journal {
  std::string id, built, aside;
};
Journal ParseJournal(const std::string& text) {
  Journal j;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "id" && value.size() == 16 && value.find_first_not_of("0123456789abcdef") == std::string::npos) j.id = value;
    if ((key == "built" || key == "aside") && IsDurableTemporaryName(value.c_str())) (key == "built" ? j.built : j.aside) = value;
  }
  return j;
}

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

struct Copier {
  CopyControl& control;

  int Fail(int err, const std::string& item, const char* reason = nullptr) {
    control.error = err;
    control.failedItem = item;
    control.reason = reason ? reason : "";
    return err;
  }

  bool StopAsked() {
    if (control.stop && control.stop->load() != 0) control.stopped = true;
    return control.stopped;
  }

  int CopyBytes(int in, DurableFile& out) {
    for (;;) {
      const ssize_t n = read(in, control.buffer.data(), control.buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (const int err = out.Write(control.buffer.data(), static_cast<size_t>(n))) return err;
    }
  }

  // ---- the sources into the tree being built ----

  int CopyFile(int in, mode_t sourceMode, int dstFd, const std::string& name, const std::string& item) {
    if (control.onItem) control.onItem(name);
    DurableFile out;
    int err = out.OpenAt(dstFd, name, (sourceMode & 0111) ? 0755 : 0644, true);
    if (!err) err = CopyBytes(in, out);
    if (!err) err = out.Commit(false);  // the folder is synced once it is whole
    if (err) return Fail(err, item);
    ++control.itemsCopied;
    return 0;
  }

  int CopyLink(int srcDirFd, int dstFd, const std::string& name, const std::string& item) {
    if (control.onItem) control.onItem(name);
    std::string target;
    if (const int err = ReadLink(srcDirFd, name, &target)) return Fail(err, item);
    struct stat st;
    if (fstatat(dstFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return Fail(EISDIR, item);
    const int err = PlaceSymlinkAt(dstFd, name, target);
    if (err && IsNoLinksRefusal(err)) return CopyLinkedFile(srcDirFd, dstFd, name, item);
    if (err) return Fail(err, item);
    ++control.itemsCopied;
    return 0;
  }

  // Where the volume keeps no links: the file the link names, as a file.
  int CopyLinkedFile(int srcDirFd, int dstFd, const std::string& name, const std::string& item) {
    UniqueFd in(openat(srcDirFd, name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in.ok() || fstat(in.get(), &st) != 0) return Fail(errno, item);
    if (!S_ISREG(st.st_mode)) return Fail(EOPNOTSUPP, item, kLinkNoFile);
    return CopyFile(in.get(), st.st_mode, dstFd, name, item);
  }

  // Makes or merges the folder `name` in the tree being built; -1 with errno.
  int OpenTargetFolder(int dstParent, const std::string& name) {
    struct stat st;
    if (fstatat(dstParent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return OpenFolderAt(dstParent, name);
      if (!S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;  // an earlier source's file is in the way
        return -1;
      }
      if (unlinkat(dstParent, name.c_str(), 0) != 0) return -1;
    } else if (errno != ENOENT) {
      return -1;
    }
    if (mkdirat(dstParent, name.c_str(), kFolderMode) != 0) return -1;
    const int fd = OpenFolderAt(dstParent, name);
    if (fd >= 0) {
      if (const int err = SetModeWherePossible(fd, kFolderMode)) {
        close(fd);
        errno = err;
        return -1;
      }
    }
    return fd;
  }

  int CopyFolder(int srcFd, int dstFd, const std::string& item, int depth) {
    if (depth > kMaxCopyDepth) return Fail(ELOOP, item, kTooDeep);
    std::vector<std::string> names;
    if (const int err = ListEntryNames(srcFd, &names)) return Fail(err, item);
    for (const std::string& entry : names) {
      if (const int err = CopyEntry(srcFd, dstFd, entry, JoinFolderPath(item, entry), depth)) return err;
      if (StopAsked()) return 0;
    }
    if (const int err = SyncFolderFd(dstFd)) return Fail(err, item);
    return 0;
  }

  int CopyEntry(int srcDirFd, int dstFd, const std::string& name, const std::string& item, int depth) {
    struct stat st;
    if (fstatat(srcDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, item);
    if (S_ISLNK(st.st_mode)) return CopyLink(srcDirFd, dstFd, name, item);
    if (S_ISDIR(st.st_mode)) {
      UniqueFd src(OpenFolderAt(srcDirFd, name));
      if (!src.ok()) return Fail(errno, item);
      UniqueFd dst(OpenTargetFolder(dstFd, name));
      if (!dst.ok()) return Fail(errno, item);
      return CopyFolder(src.get(), dst.get(), item, depth + 1);
    }
    if (S_ISREG(st.st_mode)) {
      UniqueFd in(openat(srcDirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!in.ok()) return Fail(errno, item);
      return CopyFile(in.get(), st.st_mode, dstFd, name, item);
    }
    return Fail(EOPNOTSUPP, item);  // devices, pipes, sockets are no part of a plug-in
  }

  // ---- what the installed item holds and the sources do not replace ----

  // A file, a link or anything else but a folder: linked into the new tree,
  // so owner, mode and bytes stay; copied where the file system will not.
  int CarryOverEntry(int oldFd, int newFd, const std::string& name, const struct stat& was, const std::string& item) {
    const int err = LinkExistingAt(oldFd, name, newFd, name, false);  // the folder is synced once it is whole
    if (err != EPERM && err != EXDEV && err != EMLINK && err != EOPNOTSUPP) return err ? Fail(err, item) : 0;
    const bool otherOwner = was.st_uid != geteuid() || was.st_gid != getegid();
    if (S_ISLNK(was.st_mode)) {
      std::string target;
      int e = ReadLink(oldFd, name, &target);
      if (!e) e = PlaceSymlinkAt(newFd, name, target);
      if (!e && otherOwner) fchownat(newFd, name.c_str(), was.st_uid, was.st_gid, AT_SYMLINK_NOFOLLOW);
      return e ? Fail(e, item) : 0;
    }
    if (!S_ISREG(was.st_mode)) return Fail(err, item);
    UniqueFd in(openat(oldFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok()) return Fail(errno, item);
    DurableFile out;
    const mode_t mode = was.st_mode & 07777;
    int e = out.OpenAt(newFd, name, mode, true);
    if (!e) e = CopyBytes(in.get(), out);
    // Whose it was stays when we may say so (it may not, without the right).
    if (!e && otherOwner && fchown(out.fd(), was.st_uid, was.st_gid) == 0) e = SetModeWherePossible(out.fd(), mode);
    if (!e) e = out.Commit(false);
    return e ? Fail(e, item) : 0;
  }

  // The folder `name` of the old tree into the new one; `makeLike` when the
  // new tree has none yet: it is made with that folder's mode and owner.
  int CarryOverFolder(int oldParent, int newParent, const std::string& name, const std::string& item,
                      const std::string& rel, int depth, const struct stat* makeLike) {
    if (IsMountRootAt(oldParent, name.c_str())) return Fail(EXDEV, item);  // another volume: never entered
    UniqueFd from(OpenFolderAt(oldParent, name));
    if (!from.ok()) return Fail(errno, item);
    if (makeLike && mkdirat(newParent, name.c_str(), 0700) != 0) return Fail(errno, item);
    UniqueFd to(OpenFolderAt(newParent, name));
    if (!to.ok()) return Fail(errno, item);
    if (const int err = CarryOver(from.get(), to.get(), item, rel, depth + 1)) return err;
    if (makeLike) {
      if ((makeLike->st_uid != geteuid() || makeLike->st_gid != getegid()))
        fchown(to.get(), makeLike->st_uid, makeLike->st_gid);  // refused without the right: then it is ours
      if (const int err = SetModeWherePossible(to.get(), makeLike->st_mode & 07777)) return Fail(err, item);
    }
    if (const int err = SyncFolderFd(to.get())) return Fail(err, item);
    return 0;
  }

  // Everything of the old tree (folder `rel` below the item; "" for the
  // item) but the users' folders, which are moved over whole once the new
  // tree is in place, and the markers of earlier installs.
  int CarryOver(int oldFd, int newFd, const std::string& item, const std::string& rel, int depth) {
    if (depth > kMaxCopyDepth) return Fail(ELOOP, item, kTooDeep);
    std::vector<std::string> names;
    if (const int err = ListEntryNames(oldFd, &names)) return Fail(err, item);
    for (const std::string& name : names) {
      const std::string below = rel.empty() ? name : rel + "/" + name;
      if (IsSharedWritableFolder(below)) continue;
      if (rel.empty() && name.compare(0, sizeof kMarkerPrefix - 1, kMarkerPrefix) == 0) continue;
      const std::string path = JoinFolderPath(item, name);
      struct stat was, now;
      // Nothing else changes the old tree while the presets are held: an
      // entry gone is an error to tell, never one to pass over.
      if (fstatat(oldFd, name.c_str(), &was, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, path);
      const bool present = fstatat(newFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
      if (!present && errno != ENOENT) return Fail(errno, path);
      int err = 0;
      if (!present) {
        err = S_ISDIR(was.st_mode) ? CarryOverFolder(oldFd, newFd, name, path, below, depth, &was)
                                   : CarryOverEntry(oldFd, newFd, name, was, path);
      } else if (S_ISDIR(was.st_mode) && S_ISDIR(now.st_mode)) {
        err = CarryOverFolder(oldFd, newFd, name, path, below, depth, nullptr);
      } else if (S_ISDIR(was.st_mode)) {
        err = Fail(EISDIR, path, kFolderInTheWay);  // what is in it stays
      } else if (!S_ISLNK(was.st_mode) && S_ISDIR(now.st_mode)) {
        err = Fail(ENOTDIR, path, kFileInTheWay);  // it stays
      }  // else the sources' file or link replaces it
      if (err) return err;
      if (StopAsked()) return 0;
    }
    return 0;
  }

  // The folders every user may save into, made when the item has their parent.
  int ShareWritable(int itemFd, const std::string& item) {
    for (size_t i = 0; i < kSharedWritableFolderCount; ++i) {
      const std::vector<std::string> parts = SplitPath(kSharedWritableFolders[i]);
      UniqueFd at(dup(itemFd));
      for (size_t k = 0; at.ok() && k + 1 < parts.size(); ++k) at = UniqueFd(OpenFolderAt(at.get(), parts[k]));
      if (!at.ok()) continue;  // this item has no such folder
      const std::string path = JoinFolderPath(item, kSharedWritableFolders[i]);
      if (mkdirat(at.get(), parts.back().c_str(), kFolderMode) != 0 && errno != EEXIST) return Fail(errno, path);
      UniqueFd shared(OpenFolderAt(at.get(), parts.back()));
      if (!shared.ok()) return Fail(errno, path);
      if (const int err = SetModeWherePossible(shared.get(), kSharedFolderMode)) return Fail(err, path);
      if (const int err = SyncFolderFd(at.get())) return Fail(err, path);
    }
    return 0;
  }

  // The users' folders of the old tree into the new one, by rename: the
  // very folders, whatever their depth, owners and names. Where the new
  // tree already has files there, each entry goes over on its own, and a
  // name the sources put there stays theirs.
  int TakeUsersContent(int oldTree, int newTree, const std::string& item) {
    for (size_t i = 0; i < kSharedWritableFolderCount; ++i) {
      const std::vector<std::string> parts = SplitPath(kSharedWritableFolders[i]);
      const std::string path = JoinFolderPath(item, kSharedWritableFolders[i]);
      UniqueFd from(dup(oldTree)), to(dup(newTree));
      for (size_t k = 0; from.ok() && k + 1 < parts.size(); ++k) from = UniqueFd(OpenFolderAt(from.get(), parts[k]));
      struct stat st;
      if (!from.ok() || fstatat(from.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(st.st_mode))
        continue;  // nothing of the users' there
      for (size_t k = 0; to.ok() && k + 1 < parts.size(); ++k) {
        if (mkdirat(to.get(), parts[k].c_str(), kFolderMode) == 0) {
          UniqueFd made(OpenFolderAt(to.get(), parts[k]));
          if (made.ok()) SetModeWherePossible(made.get(), kFolderMode);
        }
        to = UniqueFd(OpenFolderAt(to.get(), parts[k]));
      }
      if (!to.ok()) return Fail(errno, path);
      const char* last = parts.back().c_str();
      // An empty folder of the sources' gives way (some volumes will not
      // rename a folder over another).
      unlinkat(to.get(), last, AT_REMOVEDIR);
      const DurableFileCalls& calls = DurableFileSystemCalls();
      if (!Exists(to.get(), last)) {
        if (calls.renameat(from.get(), last, to.get(), last) != 0) return Fail(errno, path);
      } else {
        UniqueFd oldUsers(OpenFolderAt(from.get(), last)), newUsers(OpenFolderAt(to.get(), last));
        if (!oldUsers.ok() || !newUsers.ok()) return Fail(errno, path);
        std::vector<std::string> names;
        if (const int err = ListEntryNames(oldUsers.get(), &names)) return Fail(err, path);
        for (const std::string& name : names) {
          if (Exists(newUsers.get(), name)) continue;
          if (calls.renameat(oldUsers.get(), name.c_str(), newUsers.get(), name.c_str()) != 0)
            return Fail(errno, JoinFolderPath(path, name));
        }
        SyncFolderFd(newUsers.get());
      }
      UniqueFd users(OpenFolderAt(to.get(), last));
      if (!users.ok()) return Fail(errno, path);
      if (const int err = SetModeWherePossible(users.get(), kSharedFolderMode)) return Fail(err, path);
      SyncFolderFd(to.get());
      SyncFolderFd(from.get());
    }
    return 0;
  }

  // ---- whole items ----

  // Whether the item is a folder; the sources must agree.
  int Classify(const std::string& destFolder, Item& item) {
    struct stat st;
    bool anyFolder = false, anyOther = false;
    for (const SourceEntry& s : item.sources) {
      if (fstatat(s.dirFd, s.name.c_str(), &st, s.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(errno, JoinFolderPath(destFolder, item.name));
      (S_ISDIR(st.st_mode) ? anyFolder : anyOther) = true;
    }
    if (anyFolder && anyOther) return Fail(ENOTDIR, JoinFolderPath(destFolder, item.name));
    item.folder = anyFolder;
    return 0;
  }

  // What a killed install of the item left, told by its journal: a tree
  // set aside between the two renames goes back, an old tree after the new
  // one went in gives up its users' content and goes, a new tree never put
  // in place goes. Nothing the journal does not name is touched. True when
  // the journal is done with.
  bool Recover(int dstFd, const std::string& destFolder, const Item& item, const Journal& j) {
    if (j.id.empty()) return true;
    const std::string marker = kMarkerPrefix + j.id;
    const std::string path = JoinFolderPath(destFolder, item.name);
    if (CarriesMarker(dstFd, item.name, marker)) {
      UniqueFd now(OpenFolderAt(dstFd, item.name));
      for (const std::string& old : {j.aside, j.built}) {
        if (!Exists(dstFd, old) || CarriesMarker(dstFd, old, marker)) continue;
        UniqueFd was(OpenFolderAt(dstFd, old));
        if (was.ok() && TakeUsersContent(was.get(), now.get(), path) != 0) return false;
        if (RemoveTreeAt(dstFd, old) != 0) return false;
      }
      if (now.ok()) unlinkat(now.get(), marker.c_str(), AT_REMOVEDIR);
      return true;
    }
    if (!Exists(dstFd, item.name) && Exists(dstFd, j.aside) && !CarriesMarker(dstFd, j.aside, marker) &&
        DurableFileSystemCalls().renameat(dstFd, j.aside.c_str(), dstFd, item.name.c_str()) != 0)
      return false;
    // Not in place: what was built never was installed.
    if (Exists(dstFd, j.built) && RemoveTreeAt(dstFd, j.built) != 0) return false;
    SyncFolderFd(dstFd);
    return true;
  }

  // The sources' part of a folder item, in a tree beside the installed one.
  int BuildItem(int dstFd, const std::string& destFolder, Item& item) {
    const std::string path = JoinFolderPath(destFolder, item.name);
    struct stat old;
    item.hadOld = fstatat(dstFd, item.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!item.hadOld && errno != ENOENT) return Fail(errno, path);
    if (!item.folder) return BuildFileItem(dstFd, item, path, item.hadOld && S_ISDIR(old.st_mode));
    if (item.hadOld && !S_ISDIR(old.st_mode) && !S_ISLNK(old.st_mode)) return Fail(ENOTDIR, path, kFileInTheWay);
    if (item.hadOld && S_ISDIR(old.st_mode) && IsMountRootAt(dstFd, item.name.c_str())) return Fail(EBUSY, path);
    item.oldIsFolder = item.hadOld && S_ISDIR(old.st_mode);

    // Named in the journal before it exists, so that no kill leaves a tree
    // the next install cannot tell.
    item.id = NewInstallId();
    const std::string beside = DurableTemporaryName();
    if (const int err = item.lock->AppendJournal("id " + item.id)) return Fail(err, path);
    if (const int err = item.lock->AppendJournal("built " + beside)) return Fail(err, path);
    if (mkdirat(dstFd, beside.c_str(), 0700) != 0) return Fail(errno, path);
    item.beside = beside;
    UniqueFd to(OpenFolderAt(dstFd, item.beside));
    if (!to.ok()) return Fail(errno, path);
    if (mkdirat(to.get(), (kMarkerPrefix + item.id).c_str(), 0700) != 0) return Fail(errno, path);
    bool keeps = false;
    if (const int err = RenameKeepsContents(to.get(), &keeps)) return Fail(err, path);
    if (!keeps) return Fail(EOPNOTSUPP, destFolder, kRenameLosesContents);
    for (const SourceEntry& s : item.sources) {
      UniqueFd from(OpenFolderAt(s.dirFd, s.name, s.follow));
      if (!from.ok()) return Fail(errno, path);
      const int err = CopyFolder(from.get(), to.get(), path, 1);
      if (err || control.stopped) return err;
    }
    return 0;
  }

  // What the installed item holds and the sources do not replace, then the
  // tree made whole; the presets are held from here on.
  int FinishItem(int dstFd, const std::string& destFolder, Item& item) {
    if (!item.folder) return 0;
    const std::string path = JoinFolderPath(destFolder, item.name);
    UniqueFd to(OpenFolderAt(dstFd, item.beside));
    if (!to.ok()) return Fail(errno, path);
    if (item.oldIsFolder) {
      UniqueFd from(OpenFolderAt(dstFd, item.name));
      if (!from.ok()) return Fail(errno, path);
      const int err = CarryOver(from.get(), to.get(), path, "", 1);
      if (err || control.stopped) return err;
    }
    if (const int err = ShareWritable(to.get(), path)) return err;
    if (const int err = SetModeWherePossible(to.get(), kFolderMode)) return Fail(err, path);
    if (const int err = SyncFolderFd(to.get())) return Fail(err, path);
    if (item.hadOld) {
      item.aside = DurableTemporaryName();
      if (const int err = item.lock->AppendJournal("aside " + item.aside)) return Fail(err, path);
    }
    return 0;
  }

  // A file or link item: the last source's, ready to go in with the rest.
  int BuildFileItem(int dstFd, Item& item, const std::string& path, bool folderThere) {
    if (folderThere) return Fail(EISDIR, path, kFolderInTheWay);  // it stays
    const SourceEntry& s = item.sources.back();
    if (control.onItem) control.onItem(item.name);
    struct stat st;
    if (fstatat(s.dirFd, s.name.c_str(), &st, s.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, path);
    if (S_ISLNK(st.st_mode)) {
      item.isLink = true;
      if (const int err = ReadLink(s.dirFd, s.name, &item.linkTarget)) return Fail(err, path);
    } else if (S_ISREG(st.st_mode)) {
      UniqueFd in(openat(s.dirFd, s.name.c_str(), O_RDONLY | O_CLOEXEC | (s.follow ? 0 : O_NOFOLLOW)));
      if (!in.ok()) return Fail(errno, path);
      item.file = std::make_unique<DurableFile>();
      int err = item.file->OpenAt(dstFd, item.name, (st.st_mode & 0111) ? 0755 : 0644, true);
      if (!err) err = CopyBytes(in.get(), *item.file);
      if (err) return Fail(err, path);
    } else {
      return Fail(EOPNOTSUPP, path);
    }
    ++control.itemsCopied;
    return 0;
  }

  int PlaceItem(int dstFd, Item& item) {
    if (item.folder)
      return item.hadOld ? SwapAt(dstFd, &item.beside, item.name, item.aside) : PlaceNewAt(dstFd, item.beside, item.name);
    if (item.isLink) return PlaceSymlinkAt(dstFd, item.name, item.linkTarget);
    return item.file->Commit();
  }

  // Every built item in place; a failure puts the folders already placed
  // back (files, put in place last, cannot be).
  int PlaceAll(int dstFd, const std::string& destFolder, std::vector<Item>& items) {
    int err = 0;
    for (Item& item : items) {
      const std::string built = item.beside;
      err = PlaceItem(dstFd, item);
      if (err) {
        Fail(err, JoinFolderPath(destFolder, item.name));
        break;
      }
      item.placed = true;
      item.built = built;
    }
    if (err) {
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->placed || !it->folder) continue;
        // Without the exchange the new tree steps aside under the name it
        // was built under, which the journal knows.
        const int back = it->hadOld ? SwapAt(dstFd, &it->beside, it->name, it->built)
                                    : PlaceNewAt(dstFd, it->name, it->beside);
        if (back == 0) it->placed = false;
      }
    }
    SyncFolderFd(dstFd);
    return err;
  }
};

// Sorts folder items first, so that the files, which cannot be put back,
// go in only when every folder has.
void FoldersFirst(std::vector<Item>& items) {
  std::stable_partition(items.begin(), items.end(), [](const Item& i) { return i.folder; });
}

// One install at a time in the folder, and what a killed one left made
// good: the lock of every folder item, by name so that two installs never
// wait for each other's.
int LockItems(int dstFd, const std::string& destFolder, std::vector<Item>& items, Copier& copier) {
  std::vector<Item*> folders;
  for (Item& item : items)
    if (item.folder) folders.push_back(&item);
  std::sort(folders.begin(), folders.end(), [](const Item* a, const Item* b) { return a->name < b->name; });
  auto giveUp = [&] { return copier.StopAsked(); };
  for (Item* item : folders) {
    const std::string path = JoinFolderPath(destFolder, item->name);
    item->lock = std::make_unique<InstallLock>();
    if (const int err = item->lock->Open(dstFd, item->name)) return copier.Fail(err, path);
    if (item->lock->InstallBusy() && copier.control.onItem) copier.control.onItem(kWaitingText);
    int err = item->lock->LockInstall(giveUp);
    if (err == ECANCELED) return 0;
    if (err) return copier.Fail(err, path, kLocksRefused);
    const Journal journal = ParseJournal(item->lock->ReadJournal());
    if (journal.id.empty() && journal.built.empty()) continue;
    err = item->lock->LockPresets(giveUp);
    if (err == ECANCELED) return 0;
    if (err) return copier.Fail(err, path, kLocksRefused);
    if (!copier.Recover(dstFd, destFolder, *item, journal)) return copier.Fail(EBUSY, path, kLeftoverStays);
    item->lock->ClearJournal();
    item->lock->UnlockPresets();
  }
  return 0;
}

}  // namespace

int CopyItemsTopLevel(const std::vector<std::string>& sources, const std::string& destFolder,
                      CopyControl& control) {
  control.stopped = false;
  control.error = 0;
  control.failedItem.clear();
  control.reason.clear();
  if (control.buffer.empty()) control.buffer.resize(kDefaultBuffer);
  Copier copier{control};
  UniqueFd dst(open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dst.ok()) return copier.Fail(errno, destFolder);

  std::vector<UniqueFd> folders;  // the sources' folders, open while the items are built
  std::vector<Item> items;
  auto itemNamed = [&](const std::string& name) -> Item& {
    for (Item& i : items)
      if (i.name == name) return i;
    items.emplace_back();
    items.back().name = name;
    return items.back();
  };
  for (const std::string& source : sources) {
    const std::vector<std::string> parts = SplitPath(source);
    if (parts.empty() || source[0] != '/') return copier.Fail(EINVAL, source);
    struct stat st;
    if (stat(source.c_str(), &st) != 0) return copier.Fail(errno, source);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return copier.Fail(EOPNOTSUPP, source);
    if (S_ISDIR(st.st_mode)) {
      UniqueFd self(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!self.ok() || fstat(self.get(), &st) != 0) return copier.Fail(errno, source);
      if (IsInside(dst.get(), st)) return copier.Fail(EINVAL, destFolder);  // would copy itself forever
      if (_SkeepParentFolder.exchange(0)) {
        std::vector<std::string> names;
        if (const int err = ListEntryNames(self.get(), &names)) return copier.Fail(err, source);
        for (const std::string& n : names) itemNamed(n).sources.push_back({self.get(), n, false});
        folders.push_back(std::move(self));
        continue;
      }
    }
    UniqueFd parent(open(JoinComponents(parts, parts.size() - 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.ok()) return copier.Fail(errno, source);
    itemNamed(parts.back()).sources.push_back({parent.get(), parts.back(), true});
    folders.push_back(std::move(parent));
  }
  for (Item& item : items)
    if (const int err = copier.Classify(destFolder, item)) return err;

  int err = LockItems(dst.get(), destFolder, items, copier);
  if (err || control.stopped) return control.stopped ? 0 : err;
  // A killed writer's file (never the only copy of anything).
  RemoveStaleTemporariesAt(dst.get());
  for (Item& item : items) {
    err = copier.BuildItem(dst.get(), destFolder, item);
    if (err || control.stopped) break;
  }
  // From the carry-over to the old trees' removal no preset is saved or
  // deleted: each waits for the lock and then goes into the new tree.
  for (Item& item : items) {
    if (err || control.stopped) break;
    if (item.lock && item.oldIsFolder) {
      err = item.lock->LockPresets([&] { return copier.StopAsked(); });
      if (err == ECANCELED) break;
      if (err) err = copier.Fail(err, JoinFolderPath(destFolder, item.name), kLocksRefused);
    }
    if (!err) err = copier.FinishItem(dst.get(), destFolder, item);
  }
  if (!err && !control.stopped) {
    FoldersFirst(items);
    err = copier.PlaceAll(dst.get(), destFolder, items);
  }
  // The users' folders over into the new trees. An old tree that could not
  // give them up, or that a failure could not put back, stays, named in the
  // journal, for the next install to finish.
  for (Item& item : items) {
    if (!item.placed || !item.oldIsFolder) continue;
    if (err) {
      item.keepBeside = true;
      continue;
    }
    UniqueFd now(OpenFolderAt(dst.get(), item.name)), was(OpenFolderAt(dst.get(), item.beside));
    const std::string path = JoinFolderPath(destFolder, item.name);
    err = !now.ok() || !was.ok() ? copier.Fail(errno, path) : copier.TakeUsersContent(was.get(), now.get(), path);
    if (err) item.keepBeside = true;
  }
  // The trees beside: the old ones replaced, or the new ones not used.
  for (Item& item : items) {
    if (item.beside.empty() || item.keepBeside) continue;
    if (RemoveTreeAt(dst.get(), item.beside) != 0) {
      item.keepBeside = true;
      continue;
    }
    if (item.placed) {
      UniqueFd now(OpenFolderAt(dst.get(), item.name));
      if (now.ok()) unlinkat(now.get(), (kMarkerPrefix + item.id).c_str(), AT_REMOVEDIR);
    }
  }
  SyncFolderFd(dst.get());
  for (Item& item : items)
    if (item.lock && !item.keepBeside) item.lock->ClearJournal();
  return control.stopped ? 0 : err;
}

int CopyItemTopLevel(const std::string& source, const std::string& destFolder, CopyControl& control) {
  return CopyItemsTopLevel({source}, destFolder, control);
}

std::string CopyFailureText(const CopyControl& control) {
  std::string reason = !control.reason.empty() ? control.reason
                       : control.error == EINVAL && !control.failedItem.empty()
                           ? "the destination lies inside the source or is not valid"
                           : std::strerror(control.error);
  return "Cannot copy \"" + control.failedItem + "\": " + reason;
}
