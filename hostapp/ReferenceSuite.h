// The action reference suite: a reference is a list of forms (by name, index,
// property or enumeration), each naming a class, as the plug-in builds it to
// ask the host about a layer.
#ifndef TESSERLACE_HOSTAPP_REFERENCESUITE_H
#define TESSERLACE_HOSTAPP_REFERENCESUITE_H

#include <memory>
#include <string>
#include <vector>

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

struct ReferenceForm {
  enum Kind { kName, kIndex, kProperty, kEnumerated } kind = kName;
  uint32_t desiredClass = 0;
  std::string name;
  uint32_t index = 0;
  uint32_t property = 0;
  uint32_t enumType = 0, enumValue = 0;
};

class ReferenceSuite {
 public:
  ReferenceSuite();
  ~ReferenceSuite();
  ReferenceSuite(const ReferenceSuite&) = delete;
  ReferenceSuite& operator=(const ReferenceSuite&) = delete;

  const PSActionReferenceProcs* Procs() const { return &procs_; }
  PIActionReference Make();
  std::vector<ReferenceForm>* Find(PIActionReference r) const;
  bool Free(PIActionReference r);
  size_t LiveCount() const { return live_.size(); }

 private:
  struct Rec;
  PSActionReferenceProcs procs_{};
  std::vector<std::unique_ptr<Rec>> live_;
};

}  // namespace hostapp

#endif
