// Folders the host program makes for the files it writes.
#ifndef TESSERLACE_HOSTAPP_FOLDERS_H
#define TESSERLACE_HOSTAPP_FOLDERS_H

#include <string>
#include <vector>

namespace hostapp {

// The folder part of `path`: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

// The file a path names once its symbolic links are followed (the last
// link's target, which need not exist yet); the path itself when it is no
// link, or when the links cannot be followed. As the system follows links
// when it opens a file, a link in a folder shared by all (sticky and
// writable by everyone) is followed only when we or the folder's owner made
// it: another user's link there is where that user would have us write.
std::string ResolveLinks(const std::string& path);

// mkdir -p of the folder that holds `path`; the folders it made are added to
// *made, outermost first, when given.
bool MakeParentFolders(const std::string& path, std::vector<std::string>* made = nullptr);

// Folders made for a run's files, removed again (those still empty) unless
// the run kept them: a failed run leaves no folder of its own.
class MadeFolders {
 public:
  MadeFolders() = default;
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  bool MakeFor(const std::string& path) { return MakeParentFolders(path, &made_); }
  void Keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;
};

}  // namespace hostapp

#endif
