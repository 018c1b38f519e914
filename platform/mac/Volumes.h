// Mounted volumes: the mount table (/proc/self/mounts) with statvfs. Pseudo
// file systems are skipped; network volumes are told by type or source; a
// read-only mount is a locked volume. Volumes are known by their mount path.
#ifndef TESSERLACE_PLATFORM_MAC_VOLUMES_H
#define TESSERLACE_PLATFORM_MAC_VOLUMES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MountedVolume {
  std::string mountPath;  // the volume's identity
  std::string name;       // what the user sees
  std::string fsType, source;
  bool readOnly = false;
  bool network = false;
};

struct VolumeSpace {
  uint64_t total = 0, free = 0;
};

// The mounted volumes in mount-table order; false when the table cannot be read.
bool FSGetMountedVolumes(std::vector<MountedVolume>* out);
// Total and free bytes (free: what an unprivileged writer may use is not the
// point here: the installer writes as root, so all free blocks count).
bool FSGetVolumeSpace(const std::string& mountPath, VolumeSpace* out);
// Read-only by the mount or by statvfs.
bool FSVolumeIsReadOnly(const MountedVolume& v);

// A volume whose driver empties a folder when it is renamed (the FUSE FAT
// driver): nothing can be installed there whole. The reason, or empty.
std::string FSVolumeCannotHoldInstall(const MountedVolume& v);

// One line of a mount table, already split into its fields; false for a
// pseudo file system (never offered as a volume).
bool VolumeFromMountEntry(const std::string& source, const std::string& path, const std::string& type,
                          const std::string& options, MountedVolume* out);

// For tests: read this mount table instead, and answer space queries with
// `space` (empty: statvfs). Empty path restores /proc/self/mounts.
void SetMountTableForTesting(const std::string& path);
void SetVolumeSpaceQueryForTesting(std::function<bool(const std::string&, VolumeSpace*)> space);

#endif
