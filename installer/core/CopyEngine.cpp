#include "installer/core/CopyEngine.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "installer/core/Deletion.h"
#include "installer/core/FolderWalk.h"
#include "installer/core/PathComponents.h"
#include "installer/core/UniqueFd.h"
#include "platform/mac/DurableFile.h"

std::atomic<uint8_t> _SkeepParentFolder{0};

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
};

// Gives the tree at *beside the name `name` and the tree that had it the
// name *beside, in one step where the file system can.
int SwapAt(int dirFd, std::string* beside, const std::string& name) {
  if (renameat2(dirFd, beside->c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // No exchange here: the old tree aside, the new one in (a kill between
  // leaves no item, which the next install makes).
  const std::string aside = DurableTemporaryName();
  if (renameat(dirFd, name.c_str(), dirFd, aside.c_str()) != 0) return errno;
  if (renameat(dirFd, beside->c_str(), dirFd, name.c_str()) != 0) {
    const int err = errno;
    renameat(dirFd, aside.c_str(), dirFd, name.c_str());
    return err;
  }
  *beside = aside;
  return 0;
}

// Gives the tree at `beside` the free name `name`.
int PlaceNewAt(int dirFd, const std::string& beside, const std::string& name) {
  if (renameat2(dirFd, beside.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(dirFd, beside.c_str(), dirFd, name.c_str()) == 0 ? 0 : errno;
}

// What killed installs left in the folder (built items, temporaries).
void RemoveStaleLeftovers(int dirFd) {
  std::vector<std::string> names;
  ListEntryNames(dirFd, &names);
  for (const std::string& name : names)
    if (IsStaleDurableTemporary(name.c_str())) RemoveTreeAt(dirFd, name);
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
    if (control.stop && control.stop->load()) control.stopped = true;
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
    if (const int err = PlaceSymlinkAt(dstFd, name, target)) return Fail(err, item);
    ++control.itemsCopied;
    return 0;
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
    if (fd >= 0 && fchmod(fd, kFolderMode) != 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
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
    if (!e && otherOwner && fchown(out.fd(), was.st_uid, was.st_gid) == 0) fchmod(out.fd(), mode);
    if (!e) e = out.Commit(false);
    return e ? Fail(e, item) : 0;
  }

  // The folder `name` of the old tree into the new one; `makeLike` when the
  // new tree has none yet: it is made with that folder's mode and owner.
  int CarryOverFolder(int oldParent, int newParent, const std::string& name, const std::string& item, int depth,
                      const struct stat* makeLike) {
    if (IsMountRootAt(oldParent, name.c_str())) return Fail(EXDEV, item);  // another volume: never entered
    UniqueFd from(OpenFolderAt(oldParent, name));
    if (!from.ok()) return Fail(errno, item);
    if (makeLike && mkdirat(newParent, name.c_str(), 0700) != 0) return Fail(errno, item);
    UniqueFd to(OpenFolderAt(newParent, name));
    if (!to.ok()) return Fail(errno, item);
    if (const int err = CarryOver(from.get(), to.get(), item, depth + 1)) return err;
    if (makeLike) {
      if ((makeLike->st_uid != geteuid() || makeLike->st_gid != getegid()))
        fchown(to.get(), makeLike->st_uid, makeLike->st_gid);  // refused without the right: then it is ours
      if (fchmod(to.get(), makeLike->st_mode & 07777) != 0) return Fail(errno, item);
    }
    if (const int err = SyncFolderFd(to.get())) return Fail(err, item);
    return 0;
  }

  int CarryOver(int oldFd, int newFd, const std::string& item, int depth) {
    if (depth > kMaxCopyDepth) return Fail(ELOOP, item, kTooDeep);
    std::vector<std::string> names;
    if (const int err = ListEntryNames(oldFd, &names)) return Fail(err, item);
    for (const std::string& name : names) {
      // A killed writer's temporary goes with the old tree.
      if (IsDurableTemporaryName(name.c_str())) continue;
      const std::string path = JoinFolderPath(item, name);
      struct stat was, now;
      if (fstatat(oldFd, name.c_str(), &was, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return Fail(errno, path);
      }
      const bool present = fstatat(newFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
      if (!present && errno != ENOENT) return Fail(errno, path);
      int err = 0;
      if (!present) {
        err = S_ISDIR(was.st_mode) ? CarryOverFolder(oldFd, newFd, name, path, depth, &was)
                                   : CarryOverEntry(oldFd, newFd, name, was, path);
      } else if (S_ISDIR(was.st_mode) && S_ISDIR(now.st_mode)) {
        err = CarryOverFolder(oldFd, newFd, name, path, depth, nullptr);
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
      if (!shared.ok() || fchmod(shared.get(), kSharedFolderMode) != 0) return Fail(errno, path);
      if (const int err = SyncFolderFd(at.get())) return Fail(err, path);
    }
    return 0;
  }

  // ---- whole items ----

  int BuildItem(int dstFd, const std::string& destFolder, Item& item) {
    const std::string path = JoinFolderPath(destFolder, item.name);
    struct stat st;
    bool anyFolder = false, anyOther = false;
    for (const SourceEntry& s : item.sources) {
      if (fstatat(s.dirFd, s.name.c_str(), &st, s.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno, path);
      (S_ISDIR(st.st_mode) ? anyFolder : anyOther) = true;
    }
    if (anyFolder && anyOther) return Fail(ENOTDIR, path);  // the sources disagree on what it is
    item.folder = anyFolder;
    struct stat old;
    item.hadOld = fstatat(dstFd, item.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!item.hadOld && errno != ENOENT) return Fail(errno, path);
    if (!item.folder) return BuildFileItem(dstFd, item, path, item.hadOld && S_ISDIR(old.st_mode));
    if (item.hadOld && !S_ISDIR(old.st_mode) && !S_ISLNK(old.st_mode)) return Fail(ENOTDIR, path, kFileInTheWay);
    if (item.hadOld && S_ISDIR(old.st_mode) && IsMountRootAt(dstFd, item.name.c_str())) return Fail(EBUSY, path);

    item.beside = DurableTemporaryName();
    if (mkdirat(dstFd, item.beside.c_str(), 0700) != 0) {
      item.beside.clear();
      return Fail(errno, path);
    }
    UniqueFd to(OpenFolderAt(dstFd, item.beside));
    if (!to.ok()) return Fail(errno, path);
    for (const SourceEntry& s : item.sources) {
      UniqueFd from(OpenFolderAt(s.dirFd, s.name, s.follow));
      if (!from.ok()) return Fail(errno, path);
      const int err = CopyFolder(from.get(), to.get(), path, 1);
      if (err || control.stopped) return err;
    }
    if (item.hadOld && S_ISDIR(old.st_mode)) {
      UniqueFd from(OpenFolderAt(dstFd, item.name));
      if (!from.ok()) return Fail(errno, path);
      const int err = CarryOver(from.get(), to.get(), path, 1);
      if (err || control.stopped) return err;
    }
    if (const int err = ShareWritable(to.get(), path)) return err;
    if (fchmod(to.get(), kFolderMode) != 0) return Fail(errno, path);
    if (const int err = SyncFolderFd(to.get())) return Fail(err, path);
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
    if (item.folder) return item.hadOld ? SwapAt(dstFd, &item.beside, item.name) : PlaceNewAt(dstFd, item.beside, item.name);
    if (item.isLink) return PlaceSymlinkAt(dstFd, item.name, item.linkTarget);
    return item.file->Commit();
  }

  // Every built item in place; a failure puts the folders already placed
  // back (files, put in place last, cannot be).
  int PlaceAll(int dstFd, const std::string& destFolder, std::vector<Item>& items) {
    int err = 0;
    for (Item& item : items) {
      err = PlaceItem(dstFd, item);
      if (err) {
        Fail(err, JoinFolderPath(destFolder, item.name));
        break;
      }
      item.placed = true;
    }
    if (err) {
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->placed || !it->folder) continue;
        const int back = it->hadOld ? SwapAt(dstFd, &it->beside, it->name) : PlaceNewAt(dstFd, it->name, it->beside);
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

  RemoveStaleLeftovers(dst.get());
  int err = 0;
  for (Item& item : items) {
    err = copier.BuildItem(dst.get(), destFolder, item);
    if (err || control.stopped) break;
  }
  if (!err && !control.stopped) {
    FoldersFirst(items);
    err = copier.PlaceAll(dst.get(), destFolder, items);
  }
  // The trees beside: the old ones replaced, or the new ones not used.
  for (const Item& item : items)
    if (!item.beside.empty()) RemoveTreeAt(dst.get(), item.beside);
  SyncFolderFd(dst.get());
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
