#include "platform/mac/Bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::unique_ptr<PluginBundle> gBundle;
bool gLooked = false;
std::string gForcedPath;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The bundle folder of a library at <bundle>/Contents/Linux/<lib>.so.
std::string BundleOfLibrary(const std::string& lib) {
  std::string p = lib;
  for (int up = 0; up < 3; ++up) {
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return {};
    p.erase(slash);
  }
  return p;
}

}  // namespace

bool ParseBundleInfo(const std::string& text, std::map<std::string, std::string>* info, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos || Trim(t.substr(0, eq)).empty()) {
      if (error) *error = "line " + std::to_string(number) + ": expected key = value";
      return false;
    }
    (*info)[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  return true;
}

PluginBundle* CFBundleGetBundleWithIdentifier(const char* identifier) {
  if (!gLooked) {
    gLooked = true;
    std::string folder = gForcedPath;
    if (folder.empty()) {
      Dl_info dl{};
      if (dladdr(reinterpret_cast<void*>(&CFBundleGetBundleWithIdentifier), &dl) && dl.dli_fname) {
        char resolved[PATH_MAX];
        if (realpath(dl.dli_fname, resolved)) folder = BundleOfLibrary(resolved);
      }
    }
    if (!folder.empty()) {
      std::ifstream f(folder + "/Contents/Info");
      std::stringstream text;
      text << f.rdbuf();
      auto b = std::make_unique<PluginBundle>();
      if (f && ParseBundleInfo(text.str(), &b->info, nullptr)) {
        b->path = folder;
        b->identifier = b->info["identifier"];
        gBundle = std::move(b);
      }
    }
  }
  if (!gBundle || !identifier || gBundle->identifier != identifier) return nullptr;
  return gBundle.get();
}

std::string BundleResourcePath(const PluginBundle* bundle, const char* name) {
  if (!bundle) return {};
  return bundle->path + "/Contents/Resources/" + (name ? name : "");
}

void ResetBundleLookup(const char* forcedPath) {
  gBundle.reset();
  gLooked = false;
  gForcedPath = forcedPath ? forcedPath : "";
}
