// Where the plug-in finds its files: the bundle, its presets and help folders;
// the pattern image; help pages and URL opening.
#ifndef TESSERLACE_HOST_PATHS_H
#define TESSERLACE_HOST_PATHS_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kPathCapacity = 1024;

extern char FullPath[kPathCapacity];    // the plug-in bundle
extern char PluginPath[kPathCapacity];  // <bundle's folder>/Tesserlace/Presets/
extern char HelpPath[kPathCapacity];    // the same folder's Help/, percent-encoded
extern char PLUGINNAME[24];             // the bundle's file name

// Empties the three paths, then computes them from the plug-in's bundle.
// Alerts and leaves them empty when the bundle or its path is unusable.
void GetPaths();

// The pattern image as a new 30000-byte RGB block (100 x 100, grey, top row
// first), released with delete[]; null when the file is missing or unusable.
uint8_t* LoadUzor();

// Help topics of the dialog's tabs; every other topic opens the main page.
enum { kHelpTopicParameters = 777, kHelpTopicGeometry = 778, kHelpTopicMaterial = 779 };
// The page a topic opens, without the folder.
const char* HelpPageName(int topic);
void ShowHelp(int topic);
void ShowURL(const char* url);

// `folder` + "/" + `name` with exactly one "/" between them ("\\" ends a
// folder as well); an empty folder gives `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// A file or folder name that stays inside its folder: not empty, no "/",
// "\\", control byte or DEL, not beginning with ".". On refusal *why (when
// given) says what is wrong.
bool IsSafeName(const char* name, std::string* why = nullptr);
// A sub-folder path relative to a presets tree: empty, or safe names each
// followed by "/" (the last "/" may be missing).
bool IsSafeSubFolder(const char* folder, std::string* why = nullptr);

// Percent-encodes every byte but letters, digits, "-", ".", "_", "~" and "/".
std::string URLEncodePath(const std::string& path);

#endif
