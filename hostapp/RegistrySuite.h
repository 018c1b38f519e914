// The descriptor registry suite: descriptors kept under string keys for the
// life of the host; those registered as persistent are also kept in a file
// between runs. File format: a "[key]" line starts an entry, the descriptor's
// value lines (ActionDescriptor.h) follow; '#' lines are comments.
#ifndef TESSERLACE_HOSTAPP_REGISTRYSUITE_H
#define TESSERLACE_HOSTAPP_REGISTRYSUITE_H

#include <map>
#include <string>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/DescriptorSuite.h"

namespace hostapp {

class RegistrySuite {
 public:
  explicit RegistrySuite(DescriptorSuite* descriptors);
  ~RegistrySuite();
  RegistrySuite(const RegistrySuite&) = delete;
  RegistrySuite& operator=(const RegistrySuite&) = delete;

  const PSDescriptorRegistryProcs* Procs() const { return &procs_; }

  // Reads the persistent entries from `path` (a missing file is an empty
  // registry) and writes them back there whenever they change. An empty path
  // keeps everything in memory. False with *error for an unreadable file,
  // which then leaves the registry empty.
  bool UseFile(const std::string& path, std::string* error);
  const std::string& file() const { return path_; }
  // The last failure to save the file; empty when none.
  const std::string& saveError() const { return saveError_; }

  SPErr Register(const char* key, PIActionDescriptor d, bool persistent);
  SPErr Erase(const char* key);
  SPErr Get(const char* key, PIActionDescriptor* d);

  const ActionDescriptor* Entry(const std::string& key) const;
  void Set(const std::string& key, ActionDescriptor d, bool persistent);

  static std::string Format(const std::map<std::string, ActionDescriptor>& entries);
  static bool Parse(const std::string& text, std::map<std::string, ActionDescriptor>* entries, std::string* error);

 private:
  struct Entry_ {
    ActionDescriptor d;
    bool persistent = false;
  };
  void Save();

  PSDescriptorRegistryProcs procs_{};
  DescriptorSuite* descriptors_;
  std::map<std::string, Entry_> entries_;
  std::string path_;
  std::string saveError_;
};

// The registry file of a user: $XDG_CONFIG_HOME/tesserlace/registry, else
// $HOME/.config/tesserlace/registry; empty when neither is set.
std::string DefaultRegistryPath();

}  // namespace hostapp

#endif
