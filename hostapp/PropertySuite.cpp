/*
 * Answers a plug-in's property queries from the document last given to SetDocument. The procs have
 * no argument for an object, so GetProc looks up the current suite and passes the query to Get,
 * which checks signature and key before it touches an output.
 */
#include "hostapp/PropertySuite.h"

#include "hostapp/Current.h"
#include "hostapp/PathRecords.h"

namespace hostapp {

namespace {

constexpr OSType kSignature = PLUGIN_FOURCC('8', 'B', 'I', 'M');
constexpr OSType kNumberOfPaths = PLUGIN_FOURCC('n', 'u', 'p', 'a');
constexpr OSType kWorkPathIndex = PLUGIN_FOURCC('w', 'k', 'p', 'a');
constexpr OSType kPathContents = PLUGIN_FOURCC('p', 'a', 't', 'h');

OSErr GetProc(OSType signature, OSType key, int32_t index, intptr_t* simple, Handle* complex) {
  PropertySuite* s = Current<PropertySuite>::Get();
  return s ? s->Get(signature, key, index, simple, complex) : kPropertyUndefined;
}
// Properties can only be read: a set is refused whatever its key.
OSErr SetProc(OSType, OSType, int32_t, intptr_t, Handle) { return kPropertyUndefined; }

}  // namespace

PropertySuite::PropertySuite(HandleSuite* handles) : handles_(handles) {
  procs_.propertyProcsVersion = 1;
  procs_.numPropertyProcs = 2;
  procs_.getPropertyProc = GetProc;
  procs_.setPropertyProc = SetProc;
}

PropertySuite::~PropertySuite() { Current<PropertySuite>::Clear(this); }

OSErr PropertySuite::Get(OSType signature, OSType key, int32_t index, intptr_t* simple, Handle* complex) {
  if (signature != kSignature || !doc_) return kPropertyUndefined;
  switch (key) {
    case kNumberOfPaths:
      if (!simple) return paramErr;
      *simple = static_cast<intptr_t>(doc_->paths.size());
      return noErr;
    case kWorkPathIndex:
      if (!simple) return paramErr;
      // A negative index or one past the list counts as no work path: with 2 paths, -1 and 2 are
      // both refused.
      if (doc_->workPath < 0 || static_cast<size_t>(doc_->workPath) >= doc_->paths.size()) return kPropertyUndefined;
      *simple = doc_->workPath;
      return noErr;
    case kPathContents: {
      if (!complex) return paramErr;
      *complex = nullptr;
      // The output is already null here, so no failure from this point on leaves the caller a
      // stale handle.
      if (index < 0 || static_cast<size_t>(index) >= doc_->paths.size()) return paramErr;
      std::vector<uint8_t> records;
      std::string why;
      if (!EncodePathRecords(doc_->paths[static_cast<size_t>(index)], doc_->width, doc_->height, &records, &why))
        return paramErr;
      *complex = handles_->NewWithBytes(records.data(), records.size());
      // No handle is reported as lack of memory, apart from the paramErr of a bad index or a path
      // that cannot be encoded.
      return *complex ? static_cast<OSErr>(noErr) : static_cast<OSErr>(memFullErr);
    }
    default:
      return kPropertyUndefined;
  }
}

}  // namespace hostapp
