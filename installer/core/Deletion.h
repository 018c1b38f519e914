// Deleting files and folder trees safely: everything relative to open
// folders, never through a symbolic link, never out of the folder given and
// never into another volume mounted inside it.
#ifndef TESSERLACE_INSTALLER_CORE_DELETION_H
#define TESSERLACE_INSTALLER_CORE_DELETION_H

#include <string>

// Removes the entry `name` of the open folder: a file or a link is unlinked
// (a link never followed), a folder emptied and removed. A volume's root, or
// a volume mounted anywhere inside, is refused (EBUSY, EXDEV) and left. 0
// when the name is free afterwards (also when there was nothing), or an
// errno.
int RemoveTreeAt(int dirFd, const std::string& name);

// DeleteFolder: the folder at an absolute path, with everything in it. A
// path with "." or ".." (EINVAL), a link anywhere on the path or the folder
// itself a link (ELOOP), "/" and a volume's root (EBUSY) are refused and
// nothing is deleted. 0 also when the path names nothing.
int DeleteFolder(const std::string& path);
// DeleteFile: the file (or the link itself) at an absolute path; a folder
// is refused (EISDIR), as is a path that is not plain or passes a link. 0
// also when the path names nothing.
int DeleteFile(const std::string& path);

#endif
