// The document information a host hands the plug-in: every layer with its
// name, its colour channels and its transparency channel (bottom layer
// first), the target layer's channels, and the selection. Channel types:
// 1..3 red, green, blue; 4..7 cyan, magenta, yellow, black; 8 grey;
// 9 transparency; 10 selection.
#ifndef TESSERLACE_HOSTAPP_DOCUMENTINFO_H
#define TESSERLACE_HOSTAPP_DOCUMENTINFO_H

#include <deque>
#include <string>

#include "hostapp/ChannelPorts.h"
#include "hostapp/Document.h"

namespace hostapp {

class DocumentInfo {
 public:
  // Describes `doc` with the ports of `ports` (both must outlive it).
  void Build(const Document& doc, const ChannelPorts& ports);
  ReadImageDocumentDesc* Desc() { return &desc_; }

 private:
  ReadImageDocumentDesc desc_{};
  std::deque<ReadChannelDesc> channels_;  // stable addresses
  std::deque<ReadLayerDesc> layers_;
};

}  // namespace hostapp

#endif
