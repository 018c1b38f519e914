// A temporary folder tree for the installer's tests, removed with everything
// in it when the object goes.
#ifndef TESSERLACE_INSTALLER_CORE_TESTS_TEMPTREE_H
#define TESSERLACE_INSTALLER_CORE_TESTS_TEMPTREE_H

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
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

// Runs body in a child process with its own mount namespace and a real
// volume of `bytes` mounted on mountPoint: ext4 on a loop device made from
// an image file in imageFolder, or where that cannot be had, a tmpfs of that
// size. *kind says which. The child's exit code is body's result, or
// kNoPrivateMounts when neither could be mounted.
inline int RunOnScratchVolume(const std::string& mountPoint, const std::string& imageFolder, size_t bytes,
                              const std::function<int()>& body, std::string* kind) {
  int channel[2];
  if (pipe(channel) != 0) return kNoPrivateMounts;
  pid_t child = fork();
  if (child < 0) return kNoPrivateMounts;
  if (child == 0) {
    close(channel[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNoPrivateMounts);
    const std::string image = imageFolder + "/volume.img";
    int loop = -1;
    char made = 'x';
    if (int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); fd >= 0) {
      const bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
      close(fd);
      const std::string mkfs = "mkfs.ext4 -q -F -m 0 '" + image + "' > /dev/null 2>&1";
      const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
      for (int attempt = 0; sized && control >= 0 && loop < 0 && attempt < 8; ++attempt) {
        if (attempt == 0 && std::system(mkfs.c_str()) != 0) break;
        const int n = ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        const std::string device = "/dev/loop" + std::to_string(n);
        const int dev = open(device.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = open(image.c_str(), O_RDWR | O_CLOEXEC);
        // Another process may take the same device first: then the next one.
        if (dev >= 0 && backing >= 0 && ioctl(dev, LOOP_SET_FD, backing) == 0) {
          struct loop_info64 info {};
          info.lo_flags = LO_FLAGS_AUTOCLEAR;  // gone with its last user
          ioctl(dev, LOOP_SET_STATUS64, &info);
          if (mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) == 0) {
            loop = dev;
            made = 'e';
          } else {
            ioctl(dev, LOOP_CLR_FD, 0);
          }
        }
        if (backing >= 0) close(backing);
        if (dev >= 0 && loop != dev) close(dev);
        if (made == 'x' && dev >= 0) continue;
        break;
      }
      if (control >= 0) close(control);
      unlink(image.c_str());  // the mounted volume keeps it open
    }
    if (made == 'x') {
      const std::string options = "size=" + std::to_string(bytes);
      if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) _exit(kNoPrivateMounts);
      made = 't';
    }
    if (write(channel[1], &made, 1) != 1) _exit(kNoPrivateMounts);
    close(channel[1]);
    const int code = body();
    umount2(mountPoint.c_str(), MNT_DETACH);
    if (loop >= 0) close(loop);
    _exit(code);
  }
  close(channel[1]);
  char made = 'x';
  if (read(channel[0], &made, 1) != 1) made = 'x';
  close(channel[0]);
  if (kind) *kind = made == 'e' ? "ext4 on a loop device" : made == 't' ? "tmpfs" : "none";
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The kinds of volume an install meets, made in a private mount namespace
// from an image (or, for bindfs, a folder) in a work folder: ext4, xfs and
// btrfs on loop devices, FAT and exFAT through FUSE (fusefat, exfat-fuse),
// and a bindfs view (FUSE, no exchange). RunOnVolume runs body in a child
// with the volume on mountPoint and unmounts it after; the child's exit code
// is body's, or kNoPrivateMounts when the volume cannot be had here (*why).
inline int Shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }
inline int RunOnVolume(const std::string& kind, const std::string& mountPoint, const std::string& work,
                       const std::function<int()>& body, std::string* why) {
  struct Way {
    const char* kind;
    const char* tool;  // must be there
    size_t megabytes;
    const char* make;  // %I the image
    const char* mount; // %I the image, %M the mount point, %B a folder for bindfs, %L the loop device
    const char* unmount;
  } ways[] = {
      {"ext4", "mkfs.ext4", 64, "mkfs.ext4 -q -F -m 0 '%I'", "mount -o loop '%I' '%M'", "umount '%M'"},
      {"xfs", "mkfs.xfs", 300, "mkfs.xfs -q -f '%I'", "mount -o loop '%I' '%M'", "umount '%M'"},
      {"btrfs", "mkfs.btrfs", 128, "mkfs.btrfs -q -f '%I'", "mount -o loop '%I' '%M'", "umount '%M'"},
      {"bindfs", "bindfs", 0, "", "bindfs '%B' '%M'", "fusermount3 -u '%M' || fusermount -u '%M'"},
      {"fat", "fusefat", 64, "mkfs.vfat '%I'", "fusefat -o rw+ '%I' '%M'", "fusermount -u '%M' || fusermount3 -u '%M'"},
      {"exfat", "mount.exfat-fuse", 64, "mkfs.exfat '%I'", "mount.exfat-fuse '%L' '%M'",
       "fusermount -u '%M' || fusermount3 -u '%M'"},
  };
  const Way* way = nullptr;
  for (const Way& w : ways)
    if (kind == w.kind) way = &w;
  auto fill = [&](std::string text, const std::string& loop) {
    const std::pair<const char*, std::string> keys[] = {
        {"%I", work + "/volume.img"}, {"%M", mountPoint}, {"%B", work + "/bound"}, {"%L", loop}};
    for (const auto& k : keys)
      for (size_t at; (at = text.find(k.first)) != std::string::npos;) text.replace(at, 2, k.second);
    return text;
  };
  if (!way) return *why = "no such kind", kNoPrivateMounts;
  if (Shell(std::string("command -v ") + way->tool) != 0 && access((std::string("/usr/sbin/") + way->tool).c_str(), X_OK) != 0)
    return *why = std::string(way->tool) + " is not installed (scripts/packages.txt)", kNoPrivateMounts;
  if (way->megabytes == 0 ? access("/dev/fuse", R_OK | W_OK) != 0 : false)
    return *why = "no /dev/fuse", kNoPrivateMounts;
  int channel[2];
  if (pipe(channel) != 0) return kNoPrivateMounts;
  const pid_t child = fork();
  if (child < 0) return kNoPrivateMounts;
  if (child == 0) {
    close(channel[0]);
    char made = 'x';
    std::string loop;
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      bool ready = true;
      if (way->megabytes) {
        const int fd = open((work + "/volume.img").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ready = fd >= 0 && ftruncate(fd, static_cast<off_t>(way->megabytes) << 20) == 0;
        if (fd >= 0) close(fd);
        ready = ready && Shell(fill(way->make, "")) == 0;
      } else {
        ready = mkdir((work + "/bound").c_str(), 0755) == 0;
      }
      if (ready && std::string(way->mount).find("%L") != std::string::npos) {
        FILE* p = popen(("losetup -f --show '" + work + "/volume.img' 2>/dev/null").c_str(), "r");
        char line[64] = {};
        if (p && fgets(line, sizeof line, p)) loop = std::string(line, strcspn(line, "\n"));
        if (p) pclose(p);
        ready = !loop.empty();
      }
      if (ready && Shell(fill(way->mount, loop)) == 0) made = 'y';
    }
    if (write(channel[1], &made, 1) != 1 || made != 'y') {
      if (!loop.empty()) Shell("losetup -d " + loop);
      _exit(kNoPrivateMounts);
    }
    close(channel[1]);
    int code = 1;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "on %s: %s\n", kind.c_str(), e.what());
    }
    // FUSE daemons are told to go; a busy mount is let go of lazily.
    if (Shell(fill(way->unmount, loop)) != 0) umount2(mountPoint.c_str(), MNT_DETACH);
    if (!loop.empty()) Shell("losetup -d " + loop);
    _exit(code);
  }
  close(channel[1]);
  char made = 'x';
  if (read(channel[0], &made, 1) != 1) made = 'x';
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  if (made != 'y') *why = "the " + kind + " volume could not be mounted here";
  return WEXITSTATUS(status);
}

#endif
