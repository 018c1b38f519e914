// Between image files and documents: layers, a selection and paths into a
// document of a chosen mode and depth; the filtered layer back into images.
#ifndef TESSERLACE_HOSTAPP_DOCUMENTFILES_H
#define TESSERLACE_HOSTAPP_DOCUMENTFILES_H

#include <string>
#include <vector>

#include "hostapp/Document.h"
#include "hostapp/ImageFile.h"

namespace hostapp {

struct LayerImage {
  std::string name;     // shown to the filter
  std::string source;   // for messages: the file, or "the built-in picture"
  bool visible = true;
  RasterImage image;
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
bool BuildDocument(DocumentRequest request, Document* doc, std::string* error);

// The filtered layer as an RGB or RGBA image of the document's depth (CMYK converted).
RasterImage TargetLayerImage(const Document& doc);
// The filtered layer of a CMYK document as ink, for a PAM file.
RasterImage TargetLayerInk(const Document& doc);

// "dir/name.png" -> "name".
std::string FileStem(const std::string& path);

}  // namespace hostapp

#endif
