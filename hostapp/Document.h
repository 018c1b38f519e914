// A document as the host keeps it: layers of interleaved samples, an optional
// selection and optional paths. 8-bit documents hold samples 0..255 in a
// byte, 16-bit ones 0..32768 in two; CMYK colour samples are stored inverted
// (255 = no ink).
#ifndef TESSERLACE_HOSTAPP_DOCUMENT_H
#define TESSERLACE_HOSTAPP_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/SampleBuffer.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

constexpr int32_t kMaxDocumentSide = 100000;
constexpr uint64_t kMaxDocumentBytes = uint64_t{1} << 31;  // one layer's samples, counted at two bytes each
constexpr uint16_t kMax16 = 32768;

// width * height * planes * bytesPerSample in 64 bits, checked against `limit`.
bool CheckedImageBytes(int64_t width, int64_t height, int64_t planes, int64_t bytesPerSample, uint64_t limit,
                       size_t* bytes);

// Colour channels of an image mode (grey 1, RGB 3, CMYK 4); 0 for modes the host cannot hold.
int ColorChannelsOfMode(int16_t mode);
int DepthOfMode(int16_t mode);
bool IsCmykMode(int16_t mode);
// The mode of `colorChannels` channels at `depth` bits (3/4 and 8/16 give 3, 4, 11, 13).
int16_t ModeFor(int colorChannels, int depth);

struct Layer {
  std::string name;
  bool visible = true;
  bool transparency = false;   // one more plane after the colour planes
  SampleBuffer samples;  // height rows of width * planes samples, at the document's depth
};

// One anchor of a path with its control points, in document pixels.
struct PathKnot {
  double inX = 0, inY = 0;    // control point before the anchor
  double x = 0, y = 0;        // anchor
  double outX = 0, outY = 0;  // control point after the anchor
};

struct SubPath {
  bool closed = false;
  std::vector<PathKnot> knots;
};

struct DocumentPath {
  std::string name;
  std::vector<SubPath> subpaths;
};

struct Document {
  int32_t width = 0;
  int32_t height = 0;
  int16_t mode = plugInModeRGBColor;
  Fixed hRes = 72 << 16;
  Fixed vRes = 72 << 16;
  std::vector<Layer> layers;  // bottom first
  size_t target = 0;          // the layer the filter works on
  std::vector<uint8_t> selection;  // empty, or width * height bytes, 255 = selected
  std::vector<DocumentPath> paths;
  int32_t workPath = -1;      // index into paths, -1 when there is no work path

  int depth() const { return DepthOfMode(mode); }
  int colorChannels() const { return ColorChannelsOfMode(mode); }
  int planes(const Layer& l) const { return colorChannels() + (l.transparency ? 1 : 0); }
  uint16_t maxSample() const { return depth() == 16 ? kMax16 : 255; }
  Layer& targetLayer() { return layers.at(target); }
  const Layer& targetLayer() const { return layers.at(target); }
  size_t pixelCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }

  // A document of one layer with every sample `value`; planes counts the
  // colour planes and, when one more, a transparency plane.
  static Document Filled(int32_t width, int32_t height, int16_t planes, int16_t mode, uint16_t value);
  // Adds a layer of the document's size, every sample `value` (or, without
  // `allocate`, with no rows yet: they arrive through its GrowRows); false
  // (with *error) when the size check fails.
  bool AddLayer(const std::string& name, bool transparency, uint16_t value, std::string* error, bool allocate = true);
  // The filter rectangle: the selection's bounds, or the whole document.
  VRect FilterRect() const;
};

}  // namespace hostapp

#endif
