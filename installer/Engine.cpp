/*
 * Answers questions about a mounted volume for the volume panel, passing on the name and network
 * flag from the given MountedVolume and asking the platform layer for space and lock state, and
 * formats byte counts as text.
 */
#include "installer/Engine.h"

#include <cinttypes>
#include <cstdio>

#include "installer/Globals.h"
#include "installer/yesnodialog.h"

OSErr FSGetVInfo(const MountedVolume& v, std::string* name, uint64_t* freeBytes, uint64_t* totalBytes) {
  // Set before the space query, so the name is filled even when that fails; the byte counts are
  // then left untouched.
  if (name) *name = v.name;
  if (!freeBytes && !totalBytes) return 0;
  VolumeSpace space;
  if (!FSGetVolumeSpace(v.mountPath, &space)) {
    DebugAlert("Cannot get info");
    return nsvErr;
  }
  if (freeBytes) *freeBytes = space.free;
  if (totalBytes) *totalBytes = space.total;
  return 0;
}

OSErr FSCheckLock(const MountedVolume& v) { return FSVolumeIsReadOnly(v) ? vLckdErr : 0; }

OSErr CheckNetwork(const MountedVolume& v, bool* network) {
  if (network) *network = v.network;
  return 0;
}

CGImageRef GetVolIcon(const MountedVolume& v) {
  return CGImageFromBundle(widgetBundle, v.network ? "VolumeNetwork.png" : "VolumeDisk.png");
}

void SizeToStr(uint64_t bytes, char* out) {
  const float s = static_cast<float>(bytes);
  // The limits are strict: 1024 stays a plain count, 1536 becomes " 1.50  KB".
  if (s > 1073741824.0f) snprintf(out, 64, " %.2f  GB ", double(s / 1073741824.0f));
  else if (s > 1048576.0f) snprintf(out, 64, " %.2f  MB", double(s / 1048576.0f));
  else if (s > 1024.0f) snprintf(out, 64, " %.2f  KB", double(s / 1024.0f));
  else snprintf(out, 64, " %" PRIu64 " ", bytes);  // the count's own width
}
