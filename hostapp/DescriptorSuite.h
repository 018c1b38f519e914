// The action descriptor suite: descriptors the plug-in makes, fills, reads
// and frees, tracked so that a session can tell what was never freed.
#ifndef TESSERLACE_HOSTAPP_DESCRIPTORSUITE_H
#define TESSERLACE_HOSTAPP_DESCRIPTORSUITE_H

#include <memory>
#include <vector>

#include "hostapp/ActionDescriptor.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class DescriptorSuite {
 public:
  DescriptorSuite();
  ~DescriptorSuite();
  DescriptorSuite(const DescriptorSuite&) = delete;
  DescriptorSuite& operator=(const DescriptorSuite&) = delete;

  const PSActionDescriptorProcs* Procs() const { return &procs_; }

  // A new live descriptor holding a copy of `d`, which the plug-in frees.
  PIActionDescriptor Adopt(ActionDescriptor d);
  ActionDescriptor* Find(PIActionDescriptor p) const;  // null for a dead or foreign one
  bool Free(PIActionDescriptor p);
  size_t LiveCount() const { return live_.size(); }

 private:
  struct Rec;
  PSActionDescriptorProcs procs_{};
  std::vector<std::unique_ptr<Rec>> live_;
};

}  // namespace hostapp

#endif
