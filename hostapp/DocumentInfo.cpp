/*
 * Describes a document as linked descriptors: the head points to a list of layers, and a layer to
 * a list of its colour channels, with transparency held apart. The nodes live in two deques and
 * point at one another, so Build empties both and resets the head before filling them again, which
 * ends the life of the nodes an earlier Build handed out.
 */
#include "hostapp/DocumentInfo.h"

namespace hostapp {

namespace {

// The comma expressions store the type and yield the name in one return. In CMYK, plane 3 gives
// type 7 and "Black"; plane 4 is past the colours and gives 9.
const char* ChannelName(int colorChannels, int plane, int* type) {
  static const char* const kRgb[] = {"Red", "Green", "Blue"};
  static const char* const kCmyk[] = {"Cyan", "Magenta", "Yellow", "Black"};
  if (plane >= colorChannels) return *type = 9, "Transparency";
  if (colorChannels == 1) return *type = 8, "Gray";
  if (colorChannels == 4) return *type = 4 + plane, kCmyk[plane];
  return *type = 1 + plane, kRgb[plane];
}

}  // namespace

void DocumentInfo::Build(const Document& doc, const ChannelPorts& ports) {
  channels_.clear();
  layers_.clear();
  desc_ = ReadImageDocumentDesc{};
  desc_.minVersion = 1;
  desc_.maxVersion = 2;
  desc_.imageMode = doc.mode;
  desc_.depth = doc.depth();
  desc_.bounds = VRect{0, 0, doc.height, doc.width};
  desc_.hResolution = doc.hRes;
  desc_.vResolution = doc.vRes;

  auto channel = [&](PIChannelPort port, int depth, const char* name, int type, bool target, bool shown) {
    ReadChannelDesc c{};
    c.minVersion = 1;
    c.maxVersion = 1;
    c.port = port;
    c.bounds = desc_.bounds;
    c.depth = depth;
    c.tileSize = VPoint{doc.height, doc.width};
    c.target = target;
    c.shown = shown;
    c.channelType = static_cast<int16_t>(type);
    c.name = name;
    channels_.push_back(c);
    return &channels_.back();
  };

  ReadLayerDesc* previous = nullptr;
  for (size_t l = 0; l < doc.layers.size(); ++l) {
    const Layer& layer = doc.layers[l];
    const bool target = l == doc.target;
    ReadLayerDesc ld{};
    ld.minVersion = 1;
    ld.maxVersion = 1;
    ld.sheetID = static_cast<int32_t>(l + 1);
    ld.name = layer.name.c_str();
    ReadChannelDesc* last = nullptr;
    for (int p = 0; p < doc.planes(layer); ++p) {
      int type = 0;
      const char* name = ChannelName(doc.colorChannels(), p, &type);
      ReadChannelDesc* c = channel(ports.LayerPort(l, p), doc.depth(), name, type, target, layer.visible);
      if (p >= doc.colorChannels()) {
        ld.transparency = c;
      } else {
        if (last) last->next = c;
        else ld.compositeChannelsList = c;
        last = c;
      }
    }
    // The push copies ld, so the links below must go through the deque's element, not the local.
    layers_.push_back(ld);
    if (previous) previous->next = &layers_.back();
    else desc_.layersDescriptor = &layers_.back();
    previous = &layers_.back();
    if (target) {
      desc_.targetCompositeChannels = layers_.back().compositeChannelsList;
      desc_.targetTransparency = layers_.back().transparency;
    }
  }
  // The selection is 8 bits deep whatever the document's depth, and belongs to no layer's list; a
  // null port leaves it out.
  if (PIChannelPort sel = ports.SelectionPort()) desc_.selection = channel(sel, 8, "Selection", 10, false, false);
}

}  // namespace hostapp
