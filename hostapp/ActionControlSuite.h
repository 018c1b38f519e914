// The basic action control suite: answers a reference to a layer's property
// (its name 'Nm  ', its visibility 'Vsbl', its index 'ItmI') with a new
// descriptor. A layer is named by the enumeration 'Trgt' (the target layer),
// by its name (the first layer of that name, bottom first) or by its 1-based
// index from the bottom.
#ifndef TESSERLACE_HOSTAPP_ACTIONCONTROLSUITE_H
#define TESSERLACE_HOSTAPP_ACTIONCONTROLSUITE_H

#include "hostapp/DescriptorSuite.h"
#include "hostapp/Document.h"
#include "hostapp/ReferenceSuite.h"

namespace hostapp {

constexpr uint32_t kClassLayer = 0x4C797220;     // 'Lyr '
constexpr uint32_t kClassProperty = 0x50727072;  // 'Prpr'
constexpr uint32_t kKeyName = 0x4E6D2020;        // 'Nm  '
constexpr uint32_t kKeyVisible = 0x5673626C;     // 'Vsbl'
constexpr uint32_t kKeyItemIndex = 0x49746D49;   // 'ItmI'
constexpr uint32_t kEnumTarget = 0x54726774;     // 'Trgt'

class ActionControlSuite {
 public:
  ActionControlSuite(DescriptorSuite* descriptors, ReferenceSuite* references);
  ~ActionControlSuite();
  ActionControlSuite(const ActionControlSuite&) = delete;
  ActionControlSuite& operator=(const ActionControlSuite&) = delete;

  const PSBasicActionControlProcs* Procs() const { return &procs_; }
  void SetDocument(const Document* doc) { doc_ = doc; }
  SPErr Get(PIActionDescriptor* result, PIActionReference reference);

 private:
  PSBasicActionControlProcs procs_{};
  DescriptorSuite* descriptors_;
  ReferenceSuite* references_;
  const Document* doc_ = nullptr;
};

}  // namespace hostapp

#endif
