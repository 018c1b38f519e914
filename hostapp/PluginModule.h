// A filter bundle loaded from disk: its manifest and its entry point.
#ifndef TESSERLACE_HOSTAPP_PLUGINMODULE_H
#define TESSERLACE_HOSTAPP_PLUGINMODULE_H

#include <map>
#include <memory>
#include <string>

#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class PluginModule {
 public:
  // Loads <bundle>/Contents/Info and the library it names; null with *error set on failure.
  static std::unique_ptr<PluginModule> Load(const std::string& bundlePath, std::string* error);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  PluginEntryProc Entry() const { return entry_; }
  // Another exported entry of the same library (e.g. "PluginMainCocoa").
  PluginEntryProc Lookup(const char* symbol) const;
  // Any exported symbol of the library; null when there is none.
  void* Symbol(const char* symbol) const;
  const std::string& Info(const std::string& key) const;
  const std::map<std::string, std::string>& InfoMap() const { return info_; }
  const std::string& BundlePath() const { return path_; }
  bool SupportsMode(int mode) const;

 private:
  PluginModule() = default;
  void* lib_ = nullptr;
  PluginEntryProc entry_ = nullptr;
  std::string path_;
  std::map<std::string, std::string> info_;
};

}  // namespace hostapp

#endif
