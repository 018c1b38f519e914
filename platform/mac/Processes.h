// The process list, from /proc. A process's bundle name is its executable's
// file name (the kernel's short name when the executable cannot be read).
#ifndef TESSERLACE_PLATFORM_MAC_PROCESSES_H
#define TESSERLACE_PLATFORM_MAC_PROCESSES_H

#include <cstdint>
#include <string>

#include "platform/pluginapi/PluginAPI.h"  // OSErr

constexpr OSErr procNotFound = -600;

struct ProcessSerialNumber {
  uint32_t highLongOfPSN = 0;
  uint32_t lowLongOfPSN = 0;  // the pid; 0 with high 0 is the empty number
};

// Steps to the next process after `psn` (the empty number starts the walk);
// procNotFound at the end.
OSErr GetNextProcess(ProcessSerialNumber* psn);
// The process's bundle name; false when it has none (gone, unreadable).
bool CopyProcessBundleName(const ProcessSerialNumber& psn, std::string* name);

#endif
