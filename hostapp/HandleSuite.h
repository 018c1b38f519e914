// The host's handle procs. Every handle handed out is tracked, so a session can
// say what the plug-in leaked; new memory is poisoned so that a read of bytes
// the plug-in never wrote shows.
#ifndef TESSERLACE_HOSTAPP_HANDLESUITE_H
#define TESSERLACE_HOSTAPP_HANDLESUITE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

constexpr uint8_t kPoison = 0xA5;

class HandleSuite {
 public:
  HandleSuite();
  ~HandleSuite();
  HandleSuite(const HandleSuite&) = delete;
  HandleSuite& operator=(const HandleSuite&) = delete;

  HandleProcs* Procs() { return &procs_; }

  // Host-side use of the same handles.
  Handle New(int32_t size);
  Handle NewWithBytes(const void* bytes, size_t size);
  std::string Bytes(Handle h) const;  // empty for a dead handle
  void Dispose(Handle h);
  OSErr SetSize(Handle h, int32_t size);
  Ptr Lock(Handle h);
  void Unlock(Handle h);
  bool IsLive(Handle h) const;
  int32_t Size(Handle h) const;
  uint8_t* Data(Handle h) const;  // null for a dead handle
  int LockCount(Handle h) const;

  size_t LiveCount() const { return live_.size(); }
  size_t CreatedCount() const { return created_; }
  // Makes the next `n` allocations fail (tests of the plug-in's -108 road).
  void FailNextAllocations(int n) { failNext_ = n; }

 private:
  struct Rec;
  Rec* Find(Handle h) const;

  HandleProcs procs_{};
  std::vector<Rec*> live_;
  size_t created_ = 0;
  int failNext_ = 0;
};

}  // namespace hostapp

#endif
