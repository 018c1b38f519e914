// The host's buffer procs: poisoned new memory (unless the checks are off),
// a registry of live buffers, a space budget, and a switch that makes
// allocations fail for tests.
#ifndef TESSERLACE_HOSTAPP_BUFFERSUITE_H
#define TESSERLACE_HOSTAPP_BUFFERSUITE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class BufferSuite {
 public:
  explicit BufferSuite(int64_t space = int64_t{512} << 20);
  ~BufferSuite();
  BufferSuite(const BufferSuite&) = delete;
  BufferSuite& operator=(const BufferSuite&) = delete;

  BufferProcs* Procs() { return &procs_; }

  OSErr Allocate(int32_t size, BufferID* id);
  Ptr Lock(BufferID id);
  void Unlock(BufferID id);
  void Free(BufferID id);
  int32_t Space() const;

  size_t LiveCount() const { return live_.size(); }
  size_t CreatedCount() const { return created_; }
  void FailNextAllocations(int n) { failNext_ = n; }
  // Off: new buffers are left as the system gives them, not filled with 0xA5.
  void SetPoison(bool on) { poison_ = on; }

 private:
  struct Rec;
  Rec* Find(BufferID id) const;

  BufferProcs procs_{};
  std::vector<std::unique_ptr<Rec>> live_;
  int64_t space_;
  int64_t used_ = 0;
  size_t created_ = 0;
  int failNext_ = 0;
  bool poison_ = true;
};

}  // namespace hostapp

#endif
