// A shared library opened when it is first needed, so that the programs
// which rarely need it do not load it at start.
#ifndef TESSERLACE_PLATFORM_MAC_LIBRARYENTRIES_H
#define TESSERLACE_PLATFORM_MAC_LIBRARYENTRIES_H

#include <dlfcn.h>

namespace mac {

template <typename F>
struct LibraryEntry {
  const char* name;
  F* slot;
};

// An entry point `name` to be looked up into the function pointer `slot`.
template <typename F>
LibraryEntry<F> Entry(const char* name, F& slot) {
  return {name, &slot};
}

// Opens the library `soname` and looks up every entry: the library's handle,
// or null (the library closed again) when it or any entry is missing.
template <typename... F>
void* OpenLibraryEntries(const char* soname, LibraryEntry<F>... entries) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  if ((((*entries.slot = reinterpret_cast<F>(dlsym(lib, entries.name))) != nullptr) && ...)) return lib;
  dlclose(lib);
  return nullptr;
}

}  // namespace mac

#endif
