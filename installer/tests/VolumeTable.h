// A fake mount table over temporary folders, with scripted sizes.
#ifndef TESSERLACE_INSTALLER_TESTS_VOLUMETABLE_H
#define TESSERLACE_INSTALLER_TESTS_VOLUMETABLE_H

#include <filesystem>
#include <map>
#include <string>

#include "host/tests/TestSupport.h"
#include "platform/mac/Volumes.h"

// Collects mount lines and volume sizes, then puts them in place of the real ones. The add calls
// must come before install, which writes the lines to a file once. The size query captures this
// object, so it must stay alive and unmoved while installed; the destructor removes both hooks.
class VolumeTable {
 public:
  // Adds a volume folder <dir>/<name> mounted with this type and options.
  std::string add(const std::string& name, const std::string& type = "ext4", const std::string& options = "rw",
                  uint64_t freeBytes = 100ULL << 30, const std::string& source = "/dev/sda1") {
    const std::string path = dir_ / name;
    std::filesystem::create_directories(path);
    lines_ += source + " " + path + " " + type + " " + options + " 0 0\n";
    space_[path] = VolumeSpace{500ULL << 30, freeBytes};
    return path;
  }
  void addLine(const std::string& line) { lines_ += line + "\n"; }
  void install() {
    testsupport::WriteAll(dir_ / "mounts", lines_);
    SetMountTableForTesting(dir_ / "mounts");
    SetVolumeSpaceQueryForTesting([this](const std::string& p, VolumeSpace* out) {
      auto it = space_.find(p);
      // A path that add never returned has no size, so the query reports failure for it.
      if (it == space_.end()) return false;
      *out = it->second;
      return true;
    });
  }
  ~VolumeTable() {
    SetMountTableForTesting("");
    SetVolumeSpaceQueryForTesting(nullptr);
  }

 private:
  testsupport::TempDir dir_;
  std::string lines_;
  std::map<std::string, VolumeSpace> space_;
};

#endif
