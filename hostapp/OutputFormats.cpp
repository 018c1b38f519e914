/*
 * Keeps one static table of output formats; paths, usage text and the choice by colour mode all
 * come from its rows, whose function pointers stage the document's target layer as PNG or PAM.
 */
#include "hostapp/OutputFormats.h"

#include "hostapp/DocumentFiles.h"
#include "hostapp/ImageFile.h"

namespace hostapp {

namespace {

bool StageImagePng(const std::string& path, const Document& doc, int pngLevel, StagedFile* staged, std::string* error) {
  return StagePngRows(path, TargetLayerRows(doc), staged, error, pngLevel);
}

// The unnamed level keeps the signature the table's stage pointer needs; PAM staging takes none.
bool StageInkPam(const std::string& path, const Document& doc, int, StagedFile* staged, std::string* error) {
  return StagePamRows(path, TargetLayerInkRows(doc), staged, error);
}

const OutputFormat& ImageFormat() {
  for (const OutputFormat& f : OutputFormats())
    if (f.image) return f;
  // Reached only if no row is marked as the image, so the table must not be empty.
  return OutputFormats().back();
}

}  // namespace

const std::vector<OutputFormat>& OutputFormats() {
  static const std::vector<OutputFormat> formats = {
      {".cmyk.pam", "the CMYK file of -o", false, true, StageInkPam},
      {".png", "-o", true, false, StageImagePng},
  };
  return formats;
}

bool WritesFormat(const OutputFormat& f, bool cmyk) { return cmyk || !f.cmykOnly; }

std::string OutputPathFor(const std::string& output, const OutputFormat& f) {
  if (f.image) return output;
  const std::string ext = ImageFormat().ending;
  // Case counts, and the name must be longer than the ending: "a.png" gives "a.cmyk.pam", but
  // "a.PNG" gives "a.PNG.cmyk.pam" and ".png" alone gives ".png.cmyk.pam".
  const bool named = output.size() > ext.size() && output.compare(output.size() - ext.size(), ext.size(), ext) == 0;
  return (named ? output.substr(0, output.size() - ext.size()) : output) + f.ending;
}

std::string OutputFilesText() {
  std::string text;
  for (const OutputFormat& f : OutputFormats()) {
    if (f.image) continue;
    if (!text.empty()) text += "; ";
    text += std::string(f.cmykOnly ? "CMYK documents also" : "also") + " OUTPUT without " + ImageFormat().ending +
            " + " + f.ending;
  }
  return text;
}

}  // namespace hostapp
