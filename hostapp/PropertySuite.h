// The record's property procs, signature '8BIM': the number of paths
// ('nupa'), the work path's index ('wkpa'; an error when the document has
// none) and a path's saved records ('path', a new handle the plug-in disposes).
#ifndef TESSERLACE_HOSTAPP_PROPERTYSUITE_H
#define TESSERLACE_HOSTAPP_PROPERTYSUITE_H

#include "hostapp/Document.h"
#include "hostapp/HandleSuite.h"

namespace hostapp {

constexpr OSErr kPropertyUndefined = -30901;

class PropertySuite {
 public:
  explicit PropertySuite(HandleSuite* handles);
  ~PropertySuite();
  PropertySuite(const PropertySuite&) = delete;
  PropertySuite& operator=(const PropertySuite&) = delete;

  PropertyProcs* Procs() { return &procs_; }
  void SetDocument(const Document* doc) { doc_ = doc; }
  OSErr Get(OSType signature, OSType key, int32_t index, intptr_t* simple, Handle* complex);

 private:
  PropertyProcs procs_{};
  HandleSuite* handles_;
  const Document* doc_ = nullptr;
};

}  // namespace hostapp

#endif
