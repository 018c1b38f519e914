/*
 * Works on paths as text and asks the system only about links and folders. ResolveLinks goes
 * through a chain of links one hop at a time, with MayFollow judging each hop by the folder the
 * link lies in. MakeParentFolders reports just the folders it made itself, which is the list
 * MadeFolders later removes.
 */
#include "hostapp/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hostapp {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

bool MayFollow(const std::string& link, const struct stat& st) {
  struct stat folder;
  if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit on a chain of links
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !MayFollow(at, st)) return at;
    // One byte more than the reported length: readlink cuts a long target without an error, so a
    // completely filled buffer counts as cut.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), &target[0], target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      const size_t slash = at.find_last_of('/');
      if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
    }
    at = target;
  }
  return at;
}

bool MakeParentFolders(const std::string& path, std::vector<std::string>* made) {
  // Starting at 1 skips a leading slash: "/a/b/f" makes "/a", then "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) == 0) {
      if (made) made->push_back(folder);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

MadeFolders::~MadeFolders() {
  // Innermost first, since rmdir refuses a folder that still holds another.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
}

}  // namespace hostapp
