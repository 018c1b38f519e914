// File Manager stand-in: references to file-system objects and the catalog
// walk of a folder, over POSIX directories. Aliases are symbolic links.
#ifndef TESSERLACE_PLATFORM_MAC_FILES_H
#define TESSERLACE_PLATFORM_MAC_FILES_H

#include <cstddef>
#include <string>

#include "platform/pluginapi/PluginAPI.h"

enum {
  ioErr = -36,              // the system refused a read
  fnfErr = -43,             // no such file or folder
  dirNFErr = -120,          // not a folder
  errFSNoMoreItems = -1417  // the catalog walk reached the end of the folder
};

struct FSRef {
  std::string path;
};

enum class FSItemKind {
  Missing,      // gone, a dangling link, or neither file nor folder
  File,         // a regular file, or a link to one
  Folder,       // a folder
  FolderAlias   // a link to a folder
};

// A reference to an existing object; fnfErr when there is none.
OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory);
FSItemKind FSGetItemKind(const FSRef& ref);
// The object's name: the last component of its path.
std::string FSGetItemName(const FSRef& ref);

struct FSIterator;
OSErr FSOpenIterator(const FSRef* folder, FSIterator** iterator);
// Up to maxItems further items of the folder ("." and ".." never come);
// errFSNoMoreItems once none is left (actual then says how many came).
OSErr FSGetCatalogInfoBulk(FSIterator* iterator, size_t maxItems, size_t* actual, FSRef* refs);
OSErr FSCloseIterator(FSIterator* iterator);

#endif
