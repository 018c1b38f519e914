#include "hostapp/RegistrySuite.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostapp/Current.h"
#include "hostapp/ImageFile.h"

namespace hostapp {

namespace {

using Cur = Current<RegistrySuite>;
constexpr size_t kMaxKeyLength = 255;
constexpr size_t kMaxEntries = 1024;
constexpr std::streamsize kMaxFileBytes = 16 << 20;

bool ValidKey(const char* key) {
  if (!key || !*key) return false;
  const size_t n = std::strlen(key);
  return n <= kMaxKeyLength && !std::strpbrk(key, "\n\r]");
}

SPErr RegisterProc(const char* key, PIActionDescriptor d, Boolean persistent) {
  return Cur::Get() ? Cur::Get()->Register(key, d, persistent != 0) : static_cast<SPErr>(errPlugInHostInsufficient);
}
SPErr EraseProc(const char* key) { return Cur::Get() ? Cur::Get()->Erase(key) : static_cast<SPErr>(errPlugInHostInsufficient); }
SPErr GetProc(const char* key, PIActionDescriptor* d) {
  return Cur::Get() ? Cur::Get()->Get(key, d) : static_cast<SPErr>(errPlugInHostInsufficient);
}


}  // namespace

std::string DefaultRegistryPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/tesserlace/registry";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/tesserlace/registry";
  return std::string();
}

RegistrySuite::RegistrySuite(DescriptorSuite* descriptors) : descriptors_(descriptors) {
  procs_.Register = RegisterProc;
  procs_.Erase = EraseProc;
  procs_.Get = GetProc;
}

RegistrySuite::~RegistrySuite() { Cur::Clear(this); }

std::string RegistrySuite::Format(const std::map<std::string, ActionDescriptor>& entries) {
  std::string out = "# tesserlace registry: the values filters keep between runs\n";
  for (const auto& [key, d] : entries) out += "[" + key + "]\n" + FormatDescriptor(d);
  return out;
}

bool RegistrySuite::Parse(const std::string& text, std::map<std::string, ActionDescriptor>* entries,
                          std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  ActionDescriptor* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    std::string why;
    if (line[p] == '[') {
      const size_t close = line.find(']', p);
      const std::string key = close == std::string::npos ? std::string() : line.substr(p + 1, close - p - 1);
      if (!ValidKey(key.c_str()) || line.find_first_not_of(" \t", close + 1) != std::string::npos)
        why = "malformed entry name";
      else if (entries->size() >= kMaxEntries)
        why = "too many entries";
      else
        current = &(*entries)[key];
    } else if (!current) {
      why = "a value before the first [entry]";
    } else {
      ParseDescriptorLine(line, current, &why);
    }
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

bool RegistrySuite::UseFile(const std::string& path, std::string* error) {
  path_ = path;
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second.persistent ? entries_.erase(it) : std::next(it);
  if (path.empty()) return true;
  std::ifstream f(path, std::ios::binary);
  if (!f) return true;  // first run
  std::string text(static_cast<size_t>(kMaxFileBytes) + 1, '\0');
  f.read(&text[0], kMaxFileBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  std::map<std::string, ActionDescriptor> read;
  std::string why;
  if (text.size() > static_cast<size_t>(kMaxFileBytes)) why = "larger than 16 MiB";
  else if (!Parse(text, &read, &why)) read.clear();
  if (!why.empty()) {
    *error = "registry file " + path + ": " + why;
    return false;
  }
  for (auto& [key, d] : read) entries_[key] = Entry_{std::move(d), true};
  return true;
}

void RegistrySuite::Save() {
  if (path_.empty()) return;
  std::map<std::string, ActionDescriptor> persistent;
  for (const auto& [key, e] : entries_)
    if (e.persistent) persistent[key] = e.d;
  std::string why;
  if (!MakeParentFolders(path_)) saveError_ = "cannot create the folder of " + path_ + ": " + std::strerror(errno);
  else if (!WriteFileAtomically(path_, Format(persistent), &why)) saveError_ = why;
  else saveError_.clear();
}

SPErr RegistrySuite::Register(const char* key, PIActionDescriptor d, bool persistent) {
  const ActionDescriptor* desc = descriptors_->Find(d);
  if (!ValidKey(key) || !desc) return paramErr;
  if (!entries_.count(key) && entries_.size() >= kMaxEntries) return memFullErr;
  const bool wasPersistent = entries_.count(key) && entries_[key].persistent;
  entries_[key] = Entry_{*desc, persistent};
  if (persistent || wasPersistent) Save();
  return kSPNoError;
}

SPErr RegistrySuite::Erase(const char* key) {
  if (!ValidKey(key)) return paramErr;
  auto it = entries_.find(key);
  if (it == entries_.end()) return kSPNoError;
  const bool persistent = it->second.persistent;
  entries_.erase(it);
  if (persistent) Save();
  return kSPNoError;
}

// A missing entry is no error: the answer is no descriptor.
SPErr RegistrySuite::Get(const char* key, PIActionDescriptor* d) {
  if (!d) return paramErr;
  *d = nullptr;
  if (!ValidKey(key)) return paramErr;
  auto it = entries_.find(key);
  if (it != entries_.end()) *d = descriptors_->Adopt(it->second.d);
  return kSPNoError;
}

const ActionDescriptor* RegistrySuite::Entry(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second.d;
}

void RegistrySuite::Set(const std::string& key, ActionDescriptor d, bool persistent) {
  entries_[key] = Entry_{std::move(d), persistent};
  if (persistent) Save();
}

}  // namespace hostapp
