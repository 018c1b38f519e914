// The tesserlace program: its options and one run of a filter over a
// document made from image files, ending in image files and an exit code.
#ifndef TESSERLACE_HOSTAPP_PROGRAM_H
#define TESSERLACE_HOSTAPP_PROGRAM_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hostapp/ImageFile.h"

namespace hostapp {

enum ExitCode {
  kExitOk = 0,
  kExitFilterFailed = 1,  // the filter returned an error result code
  kExitBadInput = 2,      // bad command line, unreadable or mismatched input
  kExitCancelled = 3,     // the filter (or its dialog) was cancelled
  kExitHostFailed = 4,    // the filter could not be loaded, or the output not written
};

struct ProgramOptions {
  std::string input;                  // empty: the built-in picture
  std::string output = "out/tesserlace.png";
  std::string plugin;
  struct LayerFile {
    std::string path;
    bool visible;
  };
  std::vector<LayerFile> layers;      // above the input, bottom first
  std::string selection;
  std::vector<std::string> paths;     // SVG path data, or @FILE
  std::string preset, play, record, registry;
  std::vector<std::string> settings;  // KEY=VALUE
  std::vector<std::string> picker;    // R,G,B or cancel
  bool cmyk = false;
  int depth = 0;                      // 0: from the images
  bool dialog = false;
  bool quiet = false;
  bool check = false;                 // --check (or TESSERLACE_CHECK=1): the host's checks on
  bool listKeys = false;              // --keys: list the filter's settings and stop
  bool about = false;                 // --about: send only the About selector
  bool version = false;               // --version: the program's and the bundle's versions
  int width = 640, height = 480;      // of the built-in picture
  int pngLevel = kDefaultPngLevel;    // zlib level of the PNG output, 0..9
};

// The usage text of --help and of a bad command line.
const char* Usage();

// kExitOk with the options, kExitBadInput with *error; *help when --help was asked.
int ParseCommandLine(int argc, char** argv, ProgramOptions* options, bool* help, std::string* error);
int RunProgram(const ProgramOptions& options, FILE* out, FILE* err);
// The settings the filter's manifest declares: key, kind, default, allowed
// range and label, one a line under a heading.
std::string ListKeys(const std::map<std::string, std::string>& manifest, std::string* error);

}  // namespace hostapp

#endif
