// The descriptor registry suite: descriptors kept under string keys for the
// life of the host; those registered as persistent are also kept in a file
// between runs. File format: a "[key]" line starts an entry, the descriptor's
// value lines (ActionDescriptor.h) follow; '#' lines are comments.
#ifndef TESSERLACE_HOSTAPP_REGISTRYSUITE_H
#define TESSERLACE_HOSTAPP_REGISTRYSUITE_H

#include <map>
#include <set>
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
  // registry) and writes them back there whenever they change: under a lock
  // on `path`.lock the file is read again and only the entries this run set
  // or erased are replaced, so that what other programs wrote meanwhile stays
  // and their entries keep their text as read. An empty path keeps
  // everything in memory. A symbolic link is followed once: its target is read and
  // replaced beside itself. False with *error for a file that cannot be read
  // whole, is not a regular file or does not parse: the registry then starts
  // empty and the file is never rewritten.
  bool UseFile(const std::string& path, std::string* error);
  const std::string& file() const { return path_; }
  // Whether a save may make the file's missing folders (never through a
  // link); it may unless told otherwise.
  void SetMakesFolder(bool makes) { makeFolder_ = makes; }
  // The last failure to save the file; empty when none.
  const std::string& saveError() const { return saveError_; }
  // With deferred saving the file is written only by SavePending, once the
  // run's other results are in place; a run that fails never writes it.
  void DeferSaving() { deferred_ = true; }
  void SavePending();
  bool savePending() const { return pending_; }

  SPErr Register(const char* key, PIActionDescriptor d, bool persistent);
  SPErr Erase(const char* key);
  SPErr Get(const char* key, PIActionDescriptor* d);

  const ActionDescriptor* Entry(const std::string& key) const;
  void Set(const std::string& key, ActionDescriptor d, bool persistent);

  static std::string Format(const std::map<std::string, ActionDescriptor>& entries);
  static bool Parse(const std::string& text, std::map<std::string, ActionDescriptor>* entries, std::string* error);
  // The same, also giving each entry's text as read (its "[key]" line and
  // the lines up to the next entry) and the text before the first entry.
  static bool Parse(const std::string& text, std::map<std::string, ActionDescriptor>* entries,
                    std::map<std::string, std::string>* raw, std::string* preamble, std::string* error);

 private:
  struct Entry_ {
    ActionDescriptor d;
    bool persistent = false;
  };
  void Save();
  void Write();

  PSDescriptorRegistryProcs procs_{};
  DescriptorSuite* descriptors_;
  std::map<std::string, Entry_> entries_;
  std::string path_;
  std::set<std::string> changed_;  // persistent entries this run set or erased
  bool keepFile_ = false;
  bool makeFolder_ = true, throughLink_ = false;
  bool deferred_ = false, pending_ = false;
  std::string saveError_;
};

// The registry file of a user: $XDG_CONFIG_HOME/tesserlace/registry, else
// $HOME/.config/tesserlace/registry; empty when neither is set.
std::string DefaultRegistryPath();

}  // namespace hostapp

#endif
