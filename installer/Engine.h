// Volume queries and size texts for the volume panel. A volume is named by
// its mount path throughout: the mount table's order may change between two
// looks at it.
#ifndef TESSERLACE_INSTALLER_ENGINE_H
#define TESSERLACE_INSTALLER_ENGINE_H

#include <cstdint>
#include <string>

#include "platform/mac/Volumes.h"
#include "platform/ui/carbon/CarbonDrawing.h"

typedef int16_t OSErr;
constexpr OSErr wPrErr = -44;   // hardware lock
constexpr OSErr vLckdErr = -46; // software lock (read-only mount)
constexpr OSErr nsvErr = -35;   // no such volume

// Fills what is asked; "Cannot get info" on failure.
OSErr FSGetVInfo(const MountedVolume& v, std::string* name, uint64_t* freeBytes, uint64_t* totalBytes);
OSErr FSCheckLock(const MountedVolume& v);
OSErr CheckNetwork(const MountedVolume& v, bool* network);
// The volume's icon as the file manager would show it; null when missing.
CGImageRef GetVolIcon(const MountedVolume& v);
// " 1024 ", " 1.00  KB", " 5.00  GB " ...; `out` holds 64 bytes.
void SizeToStr(uint64_t bytes, char* out);

#endif
