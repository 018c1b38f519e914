/*
 * Locates the plug-in's bundle on disk and answers lookups by identifier. The first lookup takes
 * the library's own path, or the forced test folder, climbs to the bundle folder and reads its
 * manifest; nested bundles are scanned only when the main identifier does not match. Both steps
 * keep their outcome, failure included, in file-level variables until ResetBundleLookup clears
 * them.
 */
#include "platform/mac/Bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

std::unique_ptr<PluginBundle> gBundle;
bool gLooked = false;
std::string gForcedPath;
// Bundles nested in the plug-in's resources ("<name>.bundle"), found once.
std::vector<std::unique_ptr<PluginBundle>> gNested;
bool gNestedLooked = false;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The bundle folder of a library at <bundle>/Contents/Linux/<lib>.so.
std::string BundleOfLibrary(const std::string& lib) {
  // Cuts three path parts: /x/P.plugin/Contents/Linux/a.so becomes /x/P.plugin. A path with fewer
  // than three slashes gives an empty string, meaning no bundle.
  std::string p = lib;
  for (int up = 0; up < 3; ++up) {
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return {};
    p.erase(slash);
  }
  return p;
}

std::unique_ptr<PluginBundle> ReadBundle(const std::string& folder) {
  std::ifstream f(folder + "/Contents/Info");
  std::stringstream text;
  text << f.rdbuf();
  auto b = std::make_unique<PluginBundle>();
  // An empty manifest still parses, leaving the identifier empty; FindNested drops such bundles.
  if (!f || !ParseBundleInfo(text.str(), &b->info, nullptr)) return nullptr;
  b->path = folder;
  b->identifier = b->info["identifier"];
  return b;
}

void FindNested() {
  gNestedLooked = true;
  if (!gBundle) return;
  std::error_code ec;
  const std::filesystem::path resources = std::filesystem::path(gBundle->path) / "Contents" / "Resources";
  for (std::filesystem::directory_iterator it(resources, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".bundle" || !it->is_directory(ec)) continue;
    if (auto b = ReadBundle(it->path().string()); b && !b->identifier.empty()) gNested.push_back(std::move(b));
  }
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
    // Splits at the first "=", so "a = b=c" gives the key "a" and the value "b=c". A repeated key
    // keeps its last value, and lines read before a malformed one stay in *info.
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
      // dladdr on this function's own address names the library that contains it; realpath then
      // resolves links, so the climb starts from the real folder.
      Dl_info dl{};
      if (dladdr(reinterpret_cast<void*>(&CFBundleGetBundleWithIdentifier), &dl) && dl.dli_fname) {
        char resolved[PATH_MAX];
        if (realpath(dl.dli_fname, resolved)) folder = BundleOfLibrary(resolved);
      }
    }
    if (!folder.empty()) gBundle = ReadBundle(folder);
  }
  // The bundles stay owned by this file, so a returned pointer is valid only until
  // ResetBundleLookup.
  if (!gBundle || !identifier) return nullptr;
  if (gBundle->identifier == identifier) return gBundle.get();
  if (!gNestedLooked) FindNested();
  for (auto& b : gNested)
    if (b->identifier == identifier) return b.get();
  return nullptr;
}

std::string BundleResourcePath(const PluginBundle* bundle, const char* name) {
  // The path is only put together; whether the file exists is not checked.
  if (!bundle) return {};
  return bundle->path + "/Contents/Resources/" + (name ? name : "");
}

void ResetBundleLookup(const char* forcedPath) {
  gBundle.reset();
  gLooked = false;
  gNested.clear();
  gNestedLooked = false;
  gForcedPath = forcedPath ? forcedPath : "";
}
