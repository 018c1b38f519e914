// Between image files and documents: layers, a selection and paths into a
// document of a chosen mode and depth; the filtered layer back into images.
#ifndef TESSERLACE_HOSTAPP_DOCUMENTFILES_H
#define TESSERLACE_HOSTAPP_DOCUMENTFILES_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/Document.h"
#include "hostapp/ImageFile.h"

namespace hostapp {

struct LayerImage {
  LayerImage() = default;
  LayerImage(std::string n, std::string from, bool shown, RasterImage img)
      : name(std::move(n)), source(std::move(from)), visible(shown), image(std::move(img)) {}

  std::string name;     // shown to the filter
  std::string source;   // for messages: the file, or "the built-in picture"
  bool visible = true;
  RasterImage image;
  std::string file;     // when set, the PNG read from here (streamed into the layer) instead of image
};

struct DocumentRequest {
  std::vector<LayerImage> layers;  // bottom first; the topmost is filtered
  bool cmyk = false;
  int depth = 0;                   // 8 or 16; 0: 16 when any layer image has 16 bits
  bool hasSelection = false;
  RasterImage selection;
  std::string selectionSource;
  std::vector<DocumentPath> paths;  // the first is the work path
  std::vector<std::string> pathSources;  // what each path's errors name ("--path 1", a file)
};

// False with *error naming the file at fault (sizes that differ, a bad mode).
// `meanwhile`, when given, runs on this thread while the files' rows are
// decoded on another (after them with one host thread).
bool BuildDocument(DocumentRequest request, Document* doc, std::string* error,
                   const std::function<void()>& meanwhile = {});

// The filtered layer as rows of an RGB or RGBA image of the document's depth
// (CMYK converted), for StagePngRows; `doc` must outlive them.
PngRows TargetLayerRows(const Document& doc);
// The filtered layer of a CMYK document as ink, for StagePamRows.
PngRows TargetLayerInkRows(const Document& doc);
// The same gathered into an image.
RasterImage TargetLayerImage(const Document& doc);

// "dir/name.png" -> "name".
std::string FileStem(const std::string& path);

}  // namespace hostapp

#endif
