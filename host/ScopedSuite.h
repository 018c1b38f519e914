// A host suite acquired through the basic suite and released when the holder
// goes, so that no early return leaves a suite acquired.
#ifndef TESSERLACE_HOST_SCOPEDSUITE_H
#define TESSERLACE_HOST_SCOPEDSUITE_H

#include <cstdint>

#include "host/Globals.h"
#include "platform/pluginapi/PluginAPI.h"

template <typename Procs>
class ScopedSuite {
 public:
  ScopedSuite(const char* name, int32_t version) : name_(name), version_(version) {
    if (!sSPBasic || !sSPBasic->AcquireSuite) return;
    const void* suite = nullptr;
    if (sSPBasic->AcquireSuite(name, version, &suite) == kSPNoError && suite) {
      procs_ = static_cast<const Procs*>(suite);
      basic_ = sSPBasic;
    }
  }
  ~ScopedSuite() {
    if (procs_ && basic_->ReleaseSuite) basic_->ReleaseSuite(name_, version_);
  }
  ScopedSuite(const ScopedSuite&) = delete;
  ScopedSuite& operator=(const ScopedSuite&) = delete;

  explicit operator bool() const { return procs_ != nullptr; }
  const Procs* operator->() const { return procs_; }
  const Procs* get() const { return procs_; }

 private:
  const char* name_;
  int32_t version_;
  const Procs* procs_ = nullptr;
  SPBasicSuite* basic_ = nullptr;  // the suite is released where it was acquired
};

#endif
