// The scripting procs of the descriptor parameters: a descriptor handle holds
// a descriptor in its text form (ActionDescriptor.h); the read procs walk its
// keys, the write procs build one and close it into a new handle.
#ifndef TESSERLACE_HOSTAPP_SCRIPTINGPROCS_H
#define TESSERLACE_HOSTAPP_SCRIPTINGPROCS_H

#include <memory>
#include <vector>

#include "hostapp/ActionDescriptor.h"
#include "hostapp/HandleSuite.h"

namespace hostapp {

class ScriptingProcs {
 public:
  explicit ScriptingProcs(HandleSuite* handles);
  ~ScriptingProcs();
  ScriptingProcs(const ScriptingProcs&) = delete;
  ScriptingProcs& operator=(const ScriptingProcs&) = delete;

  ReadDescriptorProcs* ReadProcs() { return &read_; }
  WriteDescriptorProcs* WriteProcs() { return &write_; }

  // A descriptor handle made by the host (for a recorded action to play).
  Handle MakeHandle(const ActionDescriptor& d);
  // The descriptor in a handle; false with *error when it does not parse.
  bool ReadHandle(Handle h, ActionDescriptor* d, std::string* error) const;

  size_t LiveReaders() const { return readers_.size(); }
  size_t LiveWriters() const { return writers_.size(); }

  struct Reader;
  struct Writer;
  Reader* FindReader(PIReadDescriptor r) const;
  Writer* FindWriter(PIWriteDescriptor w) const;
  PIReadDescriptor OpenRead(Handle h, const DescriptorKeyID* keys);
  OSErr CloseRead(PIReadDescriptor r);
  PIWriteDescriptor OpenWrite();
  OSErr CloseWrite(PIWriteDescriptor w, Handle* out);
  HandleSuite* handles() const { return handles_; }

 private:
  HandleSuite* handles_;
  ReadDescriptorProcs read_{};
  WriteDescriptorProcs write_{};
  std::vector<std::unique_ptr<Reader>> readers_;
  std::vector<std::unique_ptr<Writer>> writers_;
};

}  // namespace hostapp

#endif
