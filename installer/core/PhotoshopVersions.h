// The Photoshop versions the search looks for, and what each one installs.
#ifndef TESSERLACE_INSTALLER_CORE_PHOTOSHOPVERSIONS_H
#define TESSERLACE_INSTALLER_CORE_PHOTOSHOPVERSIONS_H

#include <cstddef>
#include <cstdint>

// Search state and version code (_BreakFinding): 0 searching or nothing
// found, 1 default or user-chosen folder, 2..10 the version found, -1 stopped.
enum : int8_t {
  kFindNothing = 0,
  kFindChosen = 1,
  kFindShared = 10,
  kFindStopped = -1,
  kFindLastCode = 10
};

// Which folder of the Photoshop folder receives the plug-in.
enum class PluginsStep { Plugins, PluginsFilters };  // AddPlugins, AddPluginsFilters

struct PhotoshopVersion {
  int8_t code;
  const char* patterns[2];  // either one, a case-insensitive substring; null when unused
  bool endExactly;          // the match must end the folder name
  PluginsStep step;
};

// Deep-search order.
extern const PhotoshopVersion kDeepVersions[];
extern const size_t kDeepVersionCount;

// Quick search in "Applications/": one name each, in order.
struct QuickVersion {
  const char* name;
  int8_t code;
  PluginsStep step;
  bool endExactly;
};
extern const QuickVersion kQuickVersions[];
extern const size_t kQuickVersionCount;

// Names that send the plug-in to the shared CC folder, in order.
extern const char* const kSharedFolderVersions[];
extern const size_t kSharedFolderVersionCount;

// The question's first line for a code ("" for a code that is no version);
// the quick search words codes 10 and 9 its own way.
const char* FoundLine(int8_t code, bool quick);

extern const char kInstallHereQuestion[];  // "Do you want to install the plug-in here?\n\n"
extern const char kDefaultFolder[];        // "Applications/Quillmark", on the volume
extern const char kPluginBundleName[];     // "StonefoldPremium.plugin"
extern const char kPluginFolderName[];     // "Quillmark"
extern const char AppEx[];                 // ".app": application bundles are never entered
extern const char PlugIns[];               // "Plug-Ins": the child that marks a Photoshop folder

#endif
