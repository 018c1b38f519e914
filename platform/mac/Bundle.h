// The plug-in's bundle: the folder Tesserlace.plugin/ that holds the shared
// library under Contents/Linux/ and the manifest Contents/Info. Found from the
// library's own path, never from the working directory.
#ifndef TESSERLACE_PLATFORM_MAC_BUNDLE_H
#define TESSERLACE_PLATFORM_MAC_BUNDLE_H

#include <map>
#include <string>

struct PluginBundle {
  std::string path;        // the bundle folder, no trailing "/"
  std::string identifier;  // the manifest's "identifier"
  std::map<std::string, std::string> info;  // every key of the manifest
};

// Parses a manifest: lines of "key = value"; '#' starts a comment line.
// Returns false (and names the line in *error) for a malformed line.
bool ParseBundleInfo(const std::string& text, std::map<std::string, std::string>* info, std::string* error);

// The bundle that contains the library this code is linked into, when its
// identifier is `identifier`, or a bundle nested in its resources (a
// "<name>.bundle" folder with a manifest of its own) under that identifier;
// null when there is none. Looked up once.
PluginBundle* CFBundleGetBundleWithIdentifier(const char* identifier);

// "<bundle>/Contents/Resources/<name>".
std::string BundleResourcePath(const PluginBundle* bundle, const char* name);

// For tests: forget the cached bundle, or point the lookup at a folder.
void ResetBundleLookup(const char* forcedPath = nullptr);

#endif
