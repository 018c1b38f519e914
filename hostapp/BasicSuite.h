// The basic suite: hands out the host's suites by name and version and
// counts what is acquired and released; blocks allocated through it are
// tracked like handles.
#ifndef TESSERLACE_HOSTAPP_BASICSUITE_H
#define TESSERLACE_HOSTAPP_BASICSUITE_H

#include <set>
#include <string>
#include <vector>

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class BasicSuite {
 public:
  BasicSuite();
  ~BasicSuite();
  BasicSuite(const BasicSuite&) = delete;
  BasicSuite& operator=(const BasicSuite&) = delete;

  SPBasicSuite* Procs() { return &procs_; }
  void Offer(const char* name, int32_t version, const void* suite);

  SPErr Acquire(const char* name, int32_t version, const void** suite);
  SPErr Release(const char* name, int32_t version);
  SPErr Allocate(size_t size, void** block);
  SPErr FreeBlock(void* block);
  SPErr Reallocate(void* block, size_t size, void** out);

  // Acquisitions not yet released, over all suites.
  int Outstanding() const;
  // "name version" of every acquisition asked for, found or not, in order.
  const std::vector<std::string>& requests() const { return requests_; }
  size_t LiveBlocks() const { return blocks_.size(); }

 private:
  struct Offered {
    std::string name;
    int32_t version;
    const void* suite;
    int acquired = 0;
  };
  Offered* Find(const char* name, int32_t version);

  SPBasicSuite procs_{};
  std::vector<Offered> offered_;
  std::vector<std::string> requests_;
  std::set<void*> blocks_;
};

}  // namespace hostapp

#endif
