// Making the destination's folders.
#ifndef TESSERLACE_INSTALLER_CORE_DIRECTORIES_H
#define TESSERLACE_INSTALLER_CORE_DIRECTORIES_H

#include <string>

// An existing folder at the path (links followed: the path is the user's).
bool IsFolder(const std::string& path);

// CreateDirectories: makes every missing folder of an absolute path, each
// relative to its open parent, with mode 0755 (the umask applies); folders
// that exist keep their mode. One trailing "/" is ignored; "." and ".."
// components are refused. Returns 0 or an errno value.
int CreateDirectories(const std::string& path);

#endif
