// Channel ports: one read-only port per plane of every layer and one for the
// selection, read through the channel-ports suite or the record's
// channel-port procs into a pixel-memory description. The description's
// first sample is the requested rectangle's top-left; a request that leaves
// the document is cut to it and the rectangle says what was written.
#ifndef TESSERLACE_HOSTAPP_CHANNELPORTS_H
#define TESSERLACE_HOSTAPP_CHANNELPORTS_H

#include <memory>
#include <vector>

#include "hostapp/Document.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

class ChannelPorts {
 public:
  ChannelPorts();
  ~ChannelPorts();
  ChannelPorts(const ChannelPorts&) = delete;
  ChannelPorts& operator=(const ChannelPorts&) = delete;

  const PSChannelPortsSuite1* Suite() const { return &suite_; }
  ChannelPortProcs* Procs() { return &procs_; }

  // Makes the ports of `doc`, which must outlive them (or the next call).
  void SetDocument(const Document* doc);
  PIChannelPort LayerPort(size_t layer, int plane) const;  // null when there is none
  PIChannelPort SelectionPort() const;

  struct Port;
  const Port* Find(PIChannelPort p) const;
  OSErr Read(PIChannelPort port, const VRect& source, const VRect& destination, VRect* rect,
             const PixelMemoryDesc* memory) const;
  int32_t Depth(const Port& p) const;

 private:
  // Read's case of a layer's plane at its own scale (source and destination
  // the same size, offset by dy, dx), into the rows w of memory.
  void ReadUnscaled(const Port& port, int64_t dy, int64_t dx, const VRect& w, const VRect& requested,
                    const PixelMemoryDesc* memory) const;
  PSChannelPortsSuite1 suite_{};
  ChannelPortProcs procs_{};
  const Document* doc_ = nullptr;
  std::vector<std::unique_ptr<Port>> ports_;
};

}  // namespace hostapp

#endif
