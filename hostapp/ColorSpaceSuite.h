// The colour-space suite: arrays of 4-component colours converted between
// spaces in 8 bits (0..255) or 16 bits (0..32768), by the colour engine.
#ifndef TESSERLACE_HOSTAPP_COLORSPACESUITE_H
#define TESSERLACE_HOSTAPP_COLORSPACESUITE_H

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class ColorSpaceSuite {
 public:
  ColorSpaceSuite();
  const PSColorSpaceSuite1* Procs() const { return &procs_; }

 private:
  PSColorSpaceSuite1 procs_{};
};

}  // namespace hostapp

#endif
