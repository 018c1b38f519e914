#include "hostapp/DocumentFiles.h"

#include <algorithm>

#include "hostapp/ColorEngine.h"
#include "hostapp/PathRecords.h"

namespace hostapp {

namespace {

// A file sample (0..255 or 0..65535) at the document's depth.
uint16_t ToDocument(uint32_t v, int fileDepth, int docDepth) {
  const uint32_t fileMax = fileDepth == 16 ? 65535 : 255;
  const uint32_t docMax = docDepth == 16 ? kMax16 : 255;
  if (fileMax == docMax) return static_cast<uint16_t>(v);
  return static_cast<uint16_t>((uint64_t{v} * docMax + fileMax / 2) / fileMax);
}

uint16_t ToFile(uint32_t v, int depth) {
  return depth == 16 ? static_cast<uint16_t>((uint64_t{std::min<uint32_t>(v, kMax16)} * 65535 + kMax16 / 2) / kMax16)
                     : static_cast<uint16_t>(v);
}

// A grey mask of the selection image: luminance, weighted by alpha.
std::vector<uint8_t> MaskOf(const RasterImage& img) {
  std::vector<uint8_t> mask(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  const uint32_t maxV = img.maxValue();
  const size_t n = static_cast<size_t>(img.channels);
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint16_t* p = &img.samples[i * n];
    uint64_t grey = n >= 3 ? (299u * p[0] + 587u * p[1] + 114u * p[2] + 500) / 1000 : p[0];
    if (img.hasAlpha()) grey = grey * p[n - 1] / maxV;
    mask[i] = static_cast<uint8_t>((grey * 255 + maxV / 2) / maxV);
  }
  return mask;
}

}  // namespace

std::string FileStem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? path : name;
}

bool BuildDocument(DocumentRequest request, Document* doc, std::string* error) {
  if (request.layers.empty()) {
    *error = "the document needs a layer";
    return false;
  }
  const RasterImage& first = request.layers.front().image;
  int depth = request.depth;
  if (depth == 0) {
    depth = 8;
    for (const LayerImage& l : request.layers) depth = l.image.depth == 16 ? 16 : depth;
  }
  Document d;
  d.width = first.width;
  d.height = first.height;
  d.mode = ModeFor(request.cmyk ? 4 : 3, depth);
  const int32_t scale = depth == 16 ? kMax16 : 255;
  for (const LayerImage& l : request.layers) {
    const RasterImage& img = l.image;
    if (img.width != d.width || img.height != d.height) {
      *error = l.source + " is " + std::to_string(img.width) + "x" + std::to_string(img.height) +
               ", but the document is " + std::to_string(d.width) + "x" + std::to_string(d.height);
      return false;
    }
    if (!d.AddLayer(l.name, img.hasAlpha(), 0, error)) {
      *error = l.source + ": " + *error;
      return false;
    }
    Layer& layer = d.layers.back();
    layer.visible = l.visible;
    const size_t planes = static_cast<size_t>(d.planes(layer)), n = static_cast<size_t>(img.channels);
    for (size_t i = 0; i < d.pixelCount(); ++i) {
      const uint16_t* src = &img.samples[i * n];
      int32_t c[4];
      for (int k = 0; k < 3; ++k) c[k] = ToDocument(src[n >= 3 ? k : 0], img.depth, depth);
      c[3] = 0;
      if (request.cmyk) ConvertScaled(plugIncolorServicesRGBSpace, plugIncolorServicesCMYKSpace, scale, c);
      uint16_t* dst = &layer.samples[i * planes];
      for (int k = 0; k < d.colorChannels(); ++k) dst[k] = static_cast<uint16_t>(c[k]);
      if (layer.transparency) dst[planes - 1] = ToDocument(src[n - 1], img.depth, depth);
    }
  }
  if (request.hasSelection) {
    const RasterImage& sel = request.selection;
    if (sel.width != d.width || sel.height != d.height) {
      *error = request.selectionSource + " is " + std::to_string(sel.width) + "x" + std::to_string(sel.height) +
               ", but the document is " + std::to_string(d.width) + "x" + std::to_string(d.height);
      return false;
    }
    d.selection = MaskOf(sel);
    if (std::none_of(d.selection.begin(), d.selection.end(), [](uint8_t m) { return m != 0; })) {
      *error = request.selectionSource + " selects nothing";
      return false;
    }
  }
  for (size_t i = 0; i < request.paths.size(); ++i) {
    std::vector<uint8_t> records;
    if (!EncodePathRecords(request.paths[i], d.width, d.height, &records, error)) {
      if (i < request.pathSources.size()) *error = request.pathSources[i] + ": " + *error;
      return false;
    }
    d.paths.push_back(std::move(request.paths[i]));
  }
  d.workPath = d.paths.empty() ? -1 : 0;
  *doc = std::move(d);
  return true;
}

RasterImage TargetLayerImage(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  RasterImage img;
  img.width = doc.width;
  img.height = doc.height;
  img.depth = doc.depth();
  img.channels = layer.transparency ? 4 : 3;
  img.samples.resize(doc.pixelCount() * static_cast<size_t>(img.channels));
  const size_t planes = static_cast<size_t>(doc.planes(layer)), out = static_cast<size_t>(img.channels);
  const int32_t scale = doc.maxSample();
  for (size_t i = 0; i < doc.pixelCount(); ++i) {
    const uint16_t* src = &layer.samples[i * planes];
    int32_t c[4] = {src[0], 0, 0, 0};
    if (doc.colorChannels() >= 3) {
      for (int k = 1; k < doc.colorChannels(); ++k) c[k] = src[k];
    } else {
      c[1] = c[2] = c[0];
    }
    if (IsCmykMode(doc.mode)) ConvertScaled(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, scale, c);
    for (int k = 0; k < 3; ++k) img.samples[i * out + static_cast<size_t>(k)] = ToFile(static_cast<uint32_t>(c[k]), img.depth);
    if (layer.transparency) img.samples[i * out + 3] = ToFile(src[planes - 1], img.depth);
  }
  return img;
}

RasterImage TargetLayerInk(const Document& doc) {
  const Layer& layer = doc.targetLayer();
  RasterImage img;
  img.width = doc.width;
  img.height = doc.height;
  img.depth = doc.depth();
  img.channels = doc.planes(layer);
  img.samples.resize(doc.pixelCount() * static_cast<size_t>(img.channels));
  const uint32_t maxV = doc.maxSample();
  for (size_t i = 0; i < img.samples.size(); ++i) {
    const bool alpha = layer.transparency && i % static_cast<size_t>(img.channels) == static_cast<size_t>(img.channels - 1);
    const uint32_t v = std::min<uint32_t>(layer.samples[i], maxV);
    img.samples[i] = ToFile(alpha ? v : maxV - v, img.depth);
  }
  return img;
}

}  // namespace hostapp
