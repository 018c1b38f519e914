/*
 * Reads a mount table line by line, turns each usable line into a volume record, and answers space
 * and read-only questions through statvfs. The path runs from FSGetMountedVolumes through Unescape
 * to VolumeFromMountEntry, then drops repeated paths and those that are not directories. Two
 * function-local statics, the table path and the space query, redirect the reading and the space
 * answers when set; they are shared without a lock.
 */
#include "platform/mac/Volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string& TablePath() {
  static std::string p;
  return p;
}
std::function<bool(const std::string&, VolumeSpace*)>& SpaceQuery() {
  static std::function<bool(const std::string&, VolumeSpace*)> f;
  return f;
}

// Matched by the exact type name. A tmpfs or squashfs mount is skipped too, although it can hold
// ordinary files.
const std::set<std::string>& PseudoTypes() {
  static const std::set<std::string> s = {
      "proc",      "sysfs",     "devtmpfs",  "devpts",     "tmpfs",  "ramfs",    "cgroup",  "cgroup2",
      "securityfs", "pstore",   "debugfs",   "tracefs",    "mqueue", "hugetlbfs", "configfs", "fusectl",
      "bpf",       "autofs",    "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "squashfs", "selinuxfs",
      "fuse.gvfsd-fuse", "fuse.portal"};
  return s;
}
const std::set<std::string>& NetworkTypes() {
  static const std::set<std::string> s = {"nfs",  "nfs4",      "cifs",  "smbfs",      "smb3", "ncpfs",
                                          "afs",  "fuse.sshfs", "sshfs", "davfs",     "fuse.davfs2", "9p",
                                          "ceph", "glusterfs", "fuse.glusterfs", "afpfs", "fuse.afpfs"};
  return s;
}

// Mount tables escape blanks and tabs as octal (\040).
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs three octal digits after the backslash, the first at most 3 so that the value fits a
    // byte: \040 gives 0*64 + 4*8 + 0 = 32, a space. Anything else is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Compares whole options, so errors=remount-ro does not count as ro.
bool HasOption(const std::string& options, const std::string& want) {
  std::istringstream in(options);
  std::string o;
  while (std::getline(in, o, ','))
    if (o == want) return true;
  return false;
}

}  // namespace

bool VolumeFromMountEntry(const std::string& source, const std::string& path, const std::string& type,
                          const std::string& options, MountedVolume* out) {
  if (PseudoTypes().count(type) || path.empty() || path[0] != '/') return false;
  MountedVolume v;
  v.mountPath = path;
  v.source = source;
  v.fsType = type;
  v.readOnly = HasOption(options, "ro");
  // "//server/share" and "server:/path" name a server whatever the type says.
  v.network = NetworkTypes().count(type) != 0 || source.rfind("//", 0) == 0 ||
              (source.find(":/") != std::string::npos && source[0] != '/');
  // /media/usb gives usb; the root has nothing after its slash and keeps / as its name.
  const size_t slash = path.find_last_of('/');
  v.name = path == "/" ? "/" : path.substr(slash + 1);
  *out = v;
  return true;
}

bool FSGetMountedVolumes(std::vector<MountedVolume>* out) {
  if (!out) return false;
  out->clear();
  std::ifstream f(TablePath().empty() ? "/proc/self/mounts" : TablePath());
  if (!f) return false;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() > 16384) continue;  // no sane mount line is this long
    // Split before unescaping: an escaped space inside a path would otherwise cut the field in
    // two.
    std::istringstream in(line);
    std::string source, path, type, options;
    if (!(in >> source >> path >> type >> options)) continue;
    MountedVolume v;
    if (!VolumeFromMountEntry(Unescape(source), Unescape(path), type, options, &v)) continue;
    if (!seen.insert(v.mountPath).second) continue;  // mounted over: one cell per path
    struct stat st {};
    if (stat(v.mountPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // a file bound over a file
    out->push_back(v);
  }
  return true;
}

bool FSGetVolumeSpace(const std::string& mountPath, VolumeSpace* out) {
  if (!out) return false;
  *out = VolumeSpace{};
  if (SpaceQuery()) return SpaceQuery()(mountPath, out);
  struct statvfs s {};
  if (statvfs(mountPath.c_str(), &s) != 0) return false;
  // Block counts are in f_frsize units, with f_bsize used when that is 0: 1000 blocks of 4096 make
  // 4096000 bytes.
  const unsigned long long unit = s.f_frsize ? s.f_frsize : s.f_bsize;
  out->total = static_cast<uint64_t>(s.f_blocks) * unit;
  out->free = static_cast<uint64_t>(s.f_bfree) * unit;
  return true;
}

bool FSVolumeIsReadOnly(const MountedVolume& v) {
  if (v.readOnly) return true;
  if (SpaceQuery()) return false;  // a scripted table says all there is
  struct statvfs s {};
  // A failed statvfs answers false, the same as a writable volume.
  return statvfs(v.mountPath.c_str(), &s) == 0 && (s.f_flag & ST_RDONLY) != 0;
}

void SetMountTableForTesting(const std::string& path) { TablePath() = path; }
void SetVolumeSpaceQueryForTesting(std::function<bool(const std::string&, VolumeSpace*)> space) {
  SpaceQuery() = std::move(space);
}

// Tests the exact type string; an empty result means no objection.
std::string FSVolumeCannotHoldInstall(const MountedVolume& v) {
  // Measured: a folder renamed on fusefat is left empty, its entries lost.
  if (v.fsType == "fuse.fusefat") return "Folders lose their contents when renamed on this disk.";
  return std::string();
}
