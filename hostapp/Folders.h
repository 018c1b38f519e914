// Folders the host program makes for the files it writes.
#ifndef TESSERLACE_HOSTAPP_FOLDERS_H
#define TESSERLACE_HOSTAPP_FOLDERS_H

#include <string>

namespace hostapp {

// mkdir -p of the folder that holds `path`.
bool MakeParentFolders(const std::string& path);

}  // namespace hostapp

#endif
