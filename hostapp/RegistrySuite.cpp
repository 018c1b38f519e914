/*
 * Keeps descriptors by key in memory and mirrors the persistent ones in a text file. UseFile loads
 * the file; Register, Erase and Set change entries_ first, note the key in changed_ when the file
 * is concerned, and call Save, which writes at once or, when deferred, waits for SavePending.
 * Write merges the changed keys into a fresh reading of the file under a lock. A failed save does
 * not alter the result of the call that caused it; it shows only in saveError().
 */
#include "hostapp/RegistrySuite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hostapp/Current.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/Folders.h"
#include "hostapp/StagedFile.h"

namespace hostapp {

namespace {

using Cur = Current<RegistrySuite>;
constexpr size_t kMaxKeyLength = 255;
constexpr std::streamsize kMaxFileBytes = 16 << 20;

// A key has to survive as one "[key]" line: a line end would split it and a ']' would end it
// early. A '[' inside is allowed, since the reader stops at the first ']'.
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

// Writers of one registry take turns on a lock file beside it: the registry
// itself is replaced by rename, so a lock on it would be on a file already
// gone. The lock ends with the descriptor, also when the writer is killed.
class RegistryLock {
 public:
  explicit RegistryLock(const std::string& registry) {
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
    // on after this object is gone. The lock file is left in place: if it were removed, two
    // writers could hold locks on two different files of that name.
    fd_ = open((registry + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    // Waits as long as another writer holds the lock; a signal only restarts the wait.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
  }
  ~RegistryLock() {
    if (fd_ >= 0) close(fd_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace

std::string DefaultRegistryPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over as if unset, so "conf" leads to the folder under
  // HOME.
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
  return Parse(text, entries, nullptr, nullptr, error);
}

// Walks the text line by line, keeping two targets: the descriptor that takes values and the
// string that takes raw text. The raw text starts with the preamble and moves to an entry at its
// "[key]" line. Entries are filled as they are read, so after a failure the maps hold the part
// before the bad line.
bool RegistrySuite::Parse(const std::string& text, std::map<std::string, ActionDescriptor>* entries,
                          std::map<std::string, std::string>* raw, std::string* preamble, std::string* error) {
  std::string line;
  int number = 0;
  ActionDescriptor* current = nullptr;
  std::string* currentRaw = preamble;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // The line end stays in the piece, so the raw text adds up to exactly what was read; a last
    // line without one is taken as it is.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string whole = text.substr(at, end - at);
    at = end;
    line = whole;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    ++number;
    // Dropped only from the copy that is parsed; the raw text keeps its CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t p = line.find_first_not_of(" \t");
    std::string why;
    if (p != std::string::npos && line[p] == '[') {
      const size_t close = line.find(']', p);
      const std::string key = close == std::string::npos ? std::string() : line.substr(p + 1, close - p - 1);
      // Without a ']' the key is empty and ValidKey fails first, so close + 1 is not used with
      // npos. "[a] x" fails on the text after the bracket.
      if (!ValidKey(key.c_str()) || line.find_first_not_of(" \t", close + 1) != std::string::npos)
        why = "malformed entry name";
      else if (entries->count(key))
        why = "the entry [" + key + "] appears twice";
      else {
        current = &(*entries)[key];
        currentRaw = raw ? &(*raw)[key] : nullptr;
      }
    } else if (p == std::string::npos || line[p] == '#') {
      // blank and comment lines belong to the entry above them
    } else if (!current) {
      why = "a value before the first [entry]";
    } else {
      ParseDescriptorLine(line, current, &why);
    }
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    // Comes after the switch of target above, so a "[key]" line goes into its own entry's text and
    // not into the one before.
    if (currentRaw) *currentRaw += whole;
  }
  return true;
}

bool RegistrySuite::UseFile(const std::string& path, std::string* error) {
  // Through a symbolic link the file it names is read and replaced; the link stays.
  path_ = path.empty() ? path : ResolveLinks(path);
  throughLink_ = path_ != path;
  pending_ = false;
  changed_.clear();
  // Entries of the former file go, while those registered for this run only stay.
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second.persistent ? entries_.erase(it) : std::next(it);
  // A file that was not read whole is never written: it keeps other
  // filters' values that this run could not see.
  keepFile_ = false;
  saveError_.clear();
  if (path.empty()) return true;
  std::string text, why;
  bool missing = false;
  if (!ReadWholeFile(path_, static_cast<size_t>(kMaxFileBytes), &text, &missing, &why, true)) {
    if (missing) return true;  // first run
    keepFile_ = true;
    *error = why;
    return false;
  }
  std::map<std::string, ActionDescriptor> read;
  if (!Parse(text, &read, &why)) {
    // Parsing goes into a separate map, so a file with a bad line near its end adds none of its
    // entries.
    keepFile_ = true;
    *error = "registry file " + path_ + ": " + why;
    return false;
  }
  // An entry from the file replaces one of the same key that was held for this run only.
  for (auto& [key, d] : read) entries_[key] = Entry_{std::move(d), true};
  return true;
}

void RegistrySuite::Save() {
  if (path_.empty()) return;
  if (deferred_) {
    pending_ = true;
    return;
  }
  Write();
}

// The mark is dropped before writing, so a failed write is not tried again until another change
// calls Save.
void RegistrySuite::SavePending() {
  if (!pending_) return;
  pending_ = false;
  Write();
}

void RegistrySuite::Write() {
  if (keepFile_) {
    saveError_ = path_ + " was not read whole and is kept as it was";
    return;
  }
  // Nothing is made through a link: its target's folder is where the user
  // said the file lives.
  if (makeFolder_ && !throughLink_ && !MakeParentFolders(path_)) {
    saveError_ = "cannot create the folder of " + path_ + ": " + std::strerror(errno);
    return;
  }
  const RegistryLock lock(path_);
  if (lock.error()) {
    saveError_ = "cannot lock " + path_ + ".lock: " + std::strerror(lock.error());
    return;
  }
  // Done under the lock, when no other writer that takes it can still be using a temporary.
  RemoveStaleTemporariesBeside(path_);
  // Read again under the lock: what other programs wrote since the start
  // stays, and only the entries this run changed are replaced.
  std::string current, why;
  bool missing = false;
  std::map<std::string, ActionDescriptor> read;
  std::map<std::string, std::string> raw;
  std::string preamble;
  // A file that is missing by now is no failure: the maps stay empty and a new file is made from
  // the changed entries.
  if (!ReadWholeFile(path_, static_cast<size_t>(kMaxFileBytes), &current, &missing, &why, true)) {
    if (!missing) {
      saveError_ = why + "; it was not read whole and is kept as it was";
      return;
    }
  } else if (!Parse(current, &read, &raw, &preamble, &why)) {
    saveError_ = "registry file " + path_ + ": " + why + "; it is kept as it was";
    return;
  }
  // changed_ is not emptied after a save, so each later save applies the same keys again with
  // their latest values.
  for (const std::string& key : changed_) {
    const auto it = entries_.find(key);
    // A key that was erased, or registered again as not persistent, leaves the file together with
    // the comment lines under it.
    if (it == entries_.end() || !it->second.persistent) raw.erase(key);
    else raw[key] = "[" + key + "]\n" + FormatDescriptor(it->second.d);
  }
  // Entries as they were read keep their text byte for byte.
  std::string text = preamble.empty() ? Format({}) : preamble;
  for (const auto& [key, entry] : raw) {
    if (!text.empty() && text.back() != '\n') text += '\n';  // a last line read without its line end
    text += entry;
  }
  if (!WriteFileAtomically(path_, text, &why)) saveError_ = why;
  else saveError_.clear();
}

SPErr RegistrySuite::Register(const char* key, PIActionDescriptor d, bool persistent) {
  const ActionDescriptor* desc = descriptors_->Find(d);
  if (!ValidKey(key) || !desc) return paramErr;
  // Read before the entry is overwritten: a persistent entry that turns temporary must still be
  // marked as changed, or its old value would stay in the file and return in the next run.
  const bool wasPersistent = entries_.count(key) && entries_[key].persistent;
  entries_[key] = Entry_{*desc, persistent};
  if (persistent || wasPersistent) {
    changed_.insert(key);
    Save();
  }
  return kSPNoError;
}

SPErr RegistrySuite::Erase(const char* key) {
  if (!ValidKey(key)) return paramErr;
  auto it = entries_.find(key);
  // Erasing an absent key succeeds and causes no save.
  if (it == entries_.end()) return kSPNoError;
  const bool persistent = it->second.persistent;
  entries_.erase(it);
  if (persistent) {
    changed_.insert(key);
    Save();
  }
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
  const bool wasPersistent = entries_.count(key) && entries_[key].persistent;
  entries_[key] = Entry_{std::move(d), persistent};
  if (persistent || wasPersistent) {
    changed_.insert(key);
    Save();
  }
}

}  // namespace hostapp
