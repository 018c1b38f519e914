// The plug-in bundle this build made, loaded once per test binary.
#ifndef TESSERLACE_TESTS_REALPLUGIN_H
#define TESSERLACE_TESTS_REALPLUGIN_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostapp/PluginModule.h"

inline const hostapp::PluginModule& RealPlugin() {
  static std::unique_ptr<hostapp::PluginModule> m = [] {
    std::string error;
    auto loaded = hostapp::PluginModule::Load(TESSERLACE_BUNDLE, &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *m;
}

#endif
