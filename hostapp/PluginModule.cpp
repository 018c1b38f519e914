/*
 * Opens a filter bundle in stages: read the manifest, parse it into keys and values, check the
 * library and entry names, load the library and resolve the entry. A stage that fails returns null
 * with an error, and the half-built module is destroyed with whatever it holds. Later symbol and
 * mode queries use the retained library handle and manifest map.
 */
#include "hostapp/PluginModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <sstream>

#include "hostapp/InputFile.h"
#include "platform/mac/Bundle.h"

namespace hostapp {

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& bundlePath, std::string* error) {
  std::string path = bundlePath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The bundle's files must be files: dlopen() of a FIFO would wait for ever.
  std::string text, why;
  bool missing = false;
  if (!ReadWholeFile(path + "/Contents/Info", 1 << 20, &text, &missing, &why, true)) {
    *error = missing ? "no manifest at " + path + "/Contents/Info" : why;
    return nullptr;
  }
  std::unique_ptr<PluginModule> m(new PluginModule);
  if (!ParseBundleInfo(text, &m->info_, &why)) {
    *error = path + "/Contents/Info: " + why;
    return nullptr;
  }
  // An absent key and an empty value both arrive as an empty string, so one test below covers
  // them.
  const std::string& lib = m->Info("library");
  const std::string& entry = m->Info("entry");
  if (lib.empty() || entry.empty() || lib.find("..") != std::string::npos || lib[0] == '/') {
    *error = path + "/Contents/Info: needs a 'library' inside the bundle and an 'entry'";
    return nullptr;
  }
  m->path_ = path;
  struct stat st;
  // A failed stat falls through, leaving dlopen to report the missing file.
  if (stat((path + "/" + lib).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = "cannot load " + path + "/" + lib + ": not a regular file";
    return nullptr;
  }
  // A filter stays resident once loaded, as in a host session: unloading it would also
  // unload the window and font libraries it brought, whose process-wide caches cannot go.
  m->lib_ = dlopen((path + "/" + lib).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!m->lib_) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* e = dlerror();
    *error = std::string("cannot load ") + path + "/" + lib + ": " + (e ? e : "unknown error");
    return nullptr;
  }
  m->entry_ = reinterpret_cast<PluginEntryProc>(dlsym(m->lib_, entry.c_str()));
  if (!m->entry_) {
    *error = "the library exports no " + entry;
    return nullptr;
  }
  return m;
}

PluginModule::~PluginModule() {
  // Because of RTLD_NODELETE this drops the reference but leaves the library mapped.
  if (lib_) dlclose(lib_);
}

PluginEntryProc PluginModule::Lookup(const char* symbol) const {
  return lib_ ? reinterpret_cast<PluginEntryProc>(dlsym(lib_, symbol)) : nullptr;
}

void* PluginModule::Symbol(const char* symbol) const { return lib_ ? dlsym(lib_, symbol) : nullptr; }

const std::string& PluginModule::Info(const std::string& key) const {
  static const std::string kNone;
  auto it = info_.find(key);
  return it == info_.end() ? kNone : it->second;
}

// Blank items are skipped because atoi would read them as 0: the gap in "1,,3" must not match mode
// 0. Spaces before a number do no harm, as atoi passes over them.
bool PluginModule::SupportsMode(int mode) const {
  std::stringstream list(Info("modes"));
  std::string item;
  while (std::getline(list, item, ','))
    if (item.find_first_not_of(" ") != std::string::npos && std::atoi(item.c_str()) == mode) return true;
  return false;
}

}  // namespace hostapp
