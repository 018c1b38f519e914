#include "hostapp/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hostapp {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeParentFolders(const std::string& path, std::vector<std::string>* made) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) == 0) {
      if (made) made->push_back(folder);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

MadeFolders::~MadeFolders() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
}

}  // namespace hostapp
