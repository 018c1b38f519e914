// Making the destination's folders.
#ifndef TESSERLACE_INSTALLER_CORE_DIRECTORIES_H
#define TESSERLACE_INSTALLER_CORE_DIRECTORIES_H

#include <string>

// An existing folder at the path (links followed: the path is the user's).
bool IsFolder(const std::string& path);

// CreateFolder: makes the folder `name` (one plain component) in the open
// parent with mode 0755 whatever the umask, unless the parent holds an item
// of that name already (that one keeps its mode). 0 or an errno.
int CreateFolder(int parentFd, const std::string& name);
// CreateDirectory: makes the last component of `path` in the open parent
// (one trailing "/" or "\" ignored; the name is what follows the last
// separator) through CreateFolder. -1 for a path of fewer than 2 bytes, one
// without a separator or one whose only separator is its first byte;
// otherwise 0 or an errno.
int CreateDirectory(int parentFd, const std::string& path);
// CreateDirectories: makes every missing folder of an absolute path, each
// relative to its open parent; folders that exist keep their mode. One
// trailing "/" is ignored; "." and ".." components are refused. Returns 0 or
// an errno value.
int CreateDirectories(const std::string& path);

#endif
