// A temporary folder tree for the installer's tests, removed with everything
// in it when the object goes.
#ifndef TESSERLACE_INSTALLER_CORE_TESTS_TEMPTREE_H
#define TESSERLACE_INSTALLER_CORE_TESTS_TEMPTREE_H

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsl-installer-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
  }
  ~TempTree() {
    if (root_.empty()) return;
    std::error_code ec;
    // Folders a test made unreadable must be removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }

  std::string Dir(const std::string& rel) const {
    std::filesystem::create_directories(*this / rel);
    return *this / rel;
  }
  std::string File(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
    std::ofstream(*this / rel, std::ios::binary) << bytes;
    return *this / rel;
  }
  std::string Link(const std::string& rel, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
    symlink(target.c_str(), (*this / rel).c_str());
    return *this / rel;
  }

 private:
  std::string root_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs body in a child process with its own mount namespace and a small
// tmpfs mounted on mountPoint (gone when the child ends); the child's exit
// code is body's result, or kNoPrivateMounts when the system refuses.
constexpr int kNoPrivateMounts = 77;
inline int RunWithTmpfs(const std::string& mountPoint, const char* size, const std::function<int()>& body) {
  pid_t child = fork();
  if (child < 0) return kNoPrivateMounts;
  if (child == 0) {
    std::string options = std::string("size=") + size;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
      _exit(kNoPrivateMounts);
    int code = body();
    umount2(mountPoint.c_str(), MNT_DETACH);
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

#endif
