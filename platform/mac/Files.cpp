/*
 * Resolves paths to references and walks folders in batches. A reference holds only a path, so
 * each query asks the file system anew and an object may vanish in between. An iterator owns its
 * open directory until FSCloseIterator, which must be called once for each successful open.
 */
#include "platform/mac/Files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

struct FSIterator {
  DIR* dir = nullptr;
  std::string folder;
};

OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) {
  if (!path || !*path || !ref) return paramErr;
  struct stat st;
  if (stat(path, &st) != 0) return fnfErr;
  ref->path = path;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return noErr;
}

FSItemKind FSGetItemKind(const FSRef& ref) {
  struct stat own, target;
  // lstat sees the link itself, and the second stat sees its target; both are needed to tell a
  // folder from a link to one.
  if (lstat(ref.path.c_str(), &own) != 0) return FSItemKind::Missing;
  bool link = S_ISLNK(own.st_mode);
  if (link && stat(ref.path.c_str(), &target) != 0) return FSItemKind::Missing;
  const struct stat& st = link ? target : own;
  if (S_ISDIR(st.st_mode)) return link ? FSItemKind::FolderAlias : FSItemKind::Folder;
  if (S_ISREG(st.st_mode)) return FSItemKind::File;
  return FSItemKind::Missing;
}

std::string FSGetItemName(const FSRef& ref) {
  size_t slash = ref.path.find_last_of('/');
  return slash == std::string::npos ? ref.path : ref.path.substr(slash + 1);
}

OSErr FSOpenIterator(const FSRef* folder, FSIterator** iterator) {
  if (!folder || !iterator) return paramErr;
  *iterator = nullptr;
  DIR* dir = opendir(folder->path.c_str());
  if (!dir) return errno == ENOTDIR ? dirNFErr : fnfErr;
  *iterator = new FSIterator{dir, folder->path};
  return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator* iterator, size_t maxItems, size_t* actual, FSRef* refs) {
  if (!iterator || !actual || (maxItems && !refs)) return paramErr;
  *actual = 0;
  while (*actual < maxItems) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand,
    // separates them.
    errno = 0;
    const dirent* e = readdir(iterator->dir);
    // Items already stored still count. With three items and maxItems 2, the first call returns
    // noErr with 2, the second errFSNoMoreItems with 1.
    if (!e) return errno ? ioErr : errFSNoMoreItems;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool slash = !iterator->folder.empty() && iterator->folder.back() == '/';
    refs[(*actual)++].path = iterator->folder + (slash ? "" : "/") + name;
  }
  return noErr;
}

OSErr FSCloseIterator(FSIterator* iterator) {
  if (!iterator) return paramErr;
  closedir(iterator->dir);
  delete iterator;
  return noErr;
}
