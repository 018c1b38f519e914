// tesserlace: loads a filter bundle and runs it the way a host does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"

#ifndef TESSERLACE_DEFAULT_BUNDLE
#define TESSERLACE_DEFAULT_BUNDLE "plugins/Tesserlace.plugin"
#endif

static void Usage() {
  std::fprintf(stderr,
               "usage: tesserlace [--plugin BUNDLE] [--size WxH]\n"
               "  runs About, Parameters, Prepare, Start, Continue and Finish on a document\n");
}

int main(int argc, char** argv) {
  std::string bundle = TESSERLACE_DEFAULT_BUNDLE;
  int width = 320, height = 240;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plugin" && i + 1 < argc) {
      bundle = argv[++i];
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 30000 || height > 30000) {
        std::fprintf(stderr, "tesserlace: --size wants WxH between 1 and 30000\n");
        return 2;
      }
    } else {
      Usage();
      return a == "--help" ? 0 : 2;
    }
  }
  std::string error;
  auto module = hostapp::PluginModule::Load(bundle, &error);
  if (!module) {
    std::fprintf(stderr, "tesserlace: %s\n", error.c_str());
    return 1;
  }
  std::printf("loaded %s %s from %s\n", module->Info("name").c_str(), module->Info("version").c_str(), bundle.c_str());
  hostapp::HostSession session(*module);
  session.SetDocument(hostapp::Document::Filled(width, height, 3, plugInModeRGBColor, 128));
  for (int16_t sel : {0, 1, 2, 3, 4, 5}) {
    int16_t r = session.Call(sel);
    std::printf("%-10s -> %d\n", hostapp::SelectorName(sel), r);
    if (sel == filterSelectorStart && r == userCanceledErr) {
      std::printf("           (the dialog was cancelled: the image is unchanged)\n");
      continue;
    }
    if (r != 0 && sel != 0) return 1;
  }
  return 0;
}
