// The files a run writes for its document, one row a format by file ending:
// the image itself (a PNG under the name -o gives) and the files beside it
// (a CMYK document's ink as a PAM). A new output format is a row here.
#ifndef TESSERLACE_HOSTAPP_OUTPUTFORMATS_H
#define TESSERLACE_HOSTAPP_OUTPUTFORMATS_H

#include <string>
#include <vector>

#include "hostapp/Document.h"
#include "hostapp/StagedFile.h"

namespace hostapp {

struct OutputFormat {
  const char* ending;  // of the file's name
  const char* name;    // in messages and the usage text
  bool image;          // the image itself, named by -o; else a file beside it
  bool cmykOnly;       // written for CMYK documents only
  // Stages the document's target layer as `path`, left for the caller to commit.
  bool (*stage)(const std::string& path, const Document& doc, int pngLevel, StagedFile* staged, std::string* error);
};

// In the order they are put in place: the files beside the image before it,
// so that wherever the image is, they are whole.
const std::vector<OutputFormat>& OutputFormats();
// Whether a document of this mode gets the format.
bool WritesFormat(const OutputFormat& f, bool cmyk);
// The file of format f for the output `output`: the image is `output` itself,
// a file beside it `output` without the image's ending, plus its own.
std::string OutputPathFor(const std::string& output, const OutputFormat& f);
// What the usage says of the files beside the image: "CMYK documents also
// OUTPUT without .png + .cmyk.pam".
std::string OutputFilesText();

}  // namespace hostapp

#endif
