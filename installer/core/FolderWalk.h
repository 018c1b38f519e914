// The read-only walk of the search: real sub-folders only, depth first, by
// name. It never follows a symbolic link, stays on the device it starts on,
// skips entries it cannot read, hidden names and application bundles
// (".app"), and never enters a folder twice on one branch (bind mounts).
#ifndef TESSERLACE_INSTALLER_CORE_FOLDERWALK_H
#define TESSERLACE_INSTALLER_CORE_FOLDERWALK_H

#include <functional>
#include <string>

enum class WalkVisit { Skip, Enter, Stop };

// visit gets each folder's path and name; shouldStop is asked before every
// entry. Returns false when the start folder cannot be opened.
bool WalkFolders(const std::string& start,
                 const std::function<WalkVisit(const std::string& path, const std::string& name)>& visit,
                 const std::function<bool()>& shouldStop, bool recursive);

// The real child folder (not a link) whose name equals `name` ignoring case,
// as it is spelt on disk; empty when there is none.
std::string FindChildFolder(const std::string& folder, const std::string& name);
// A real folder (not a link) at that path.
bool IsRealFolder(const std::string& path);

#endif
