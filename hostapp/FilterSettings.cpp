#include "hostapp/FilterSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "hostapp/ImageFile.h"

namespace hostapp {

namespace {

constexpr size_t kMaxSettingsFile = 1 << 20;

uint32_t KeyOf(const std::string& four) {
  uint32_t k = 0;
  for (char c : four) k = k << 8 | static_cast<uint8_t>(c);
  return k;
}

bool IsKeyText(const std::string& s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

bool ParseValue(const std::string& text, const ParameterSpec& spec, DescriptorValue* v) {
  if (spec.isFloat) {
    double f = 0;
    if (!ParseDouble(text, &f)) return false;
    *v = DescriptorValue::Float(f);
    return true;
  }
  int32_t i = 0;
  if (!ParseInt32(text, &i)) return false;
  *v = DescriptorValue::Integer(i);
  return true;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, bool* missing, std::string* error) {
  *missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  std::string buf;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    ok = false;
    *error = path + " is a folder, not a file";
  }
  char chunk[65536];
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      *error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (n == 0) {
      break;
    } else if (buf.size() + static_cast<size_t>(n) > limit) {
      ok = false;
      *error = path + " is larger than " + std::to_string(limit) + " bytes";
    } else {
      buf.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (ok) *text = std::move(buf);
  return ok;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadTextFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
  bool missing = false;
  return ReadWholeFile(path, limit, text, &missing, error);
}

bool ParseParameterList(const std::string& text, std::vector<ParameterSpec>* specs, std::string* error) {
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const size_t colon = item.find(':');
    const std::string key = item.substr(0, colon), kind = colon == std::string::npos ? "" : item.substr(colon + 1);
    if (!IsKeyText(key) || (kind != "int" && kind != "float")) {
      *error = "malformed parameter '" + item + "' (expected KEY:int or KEY:float)";
      return false;
    }
    specs->push_back(ParameterSpec{KeyOf(key), kind == "float"});
  }
  return true;
}

const ParameterSpec* FindParameter(const std::vector<ParameterSpec>& specs, uint32_t key) {
  for (const ParameterSpec& s : specs)
    if (s.key == key) return &s;
  return nullptr;
}

bool ApplySetting(const std::string& setting, const std::vector<ParameterSpec>& specs, ActionDescriptor* d,
                  std::string* error) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    *error = "--set wants KEY=VALUE, not '" + setting + "'";
    return false;
  }
  const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
  const ParameterSpec* spec = IsKeyText(key) ? FindParameter(specs, KeyOf(key)) : nullptr;
  if (!spec) {
    *error = "unknown key '" + key + "'" + (specs.empty() ? " (the filter declares no parameters)" : "");
    return false;
  }
  DescriptorValue v;
  if (!ParseValue(value, *spec, &v)) {
    *error = "the value '" + value + "' of " + key + " is not " + (spec->isFloat ? "a number" : "an integer");
    return false;
  }
  d->Put(spec->key, std::move(v));
  return true;
}

bool ReadPresetFile(const std::string& path, const std::string& filterName, const std::vector<ParameterSpec>& specs,
                    ActionDescriptor* d, std::string* error) {
  std::string text;
  if (!ReadTextFile(path, kMaxSettingsFile, &text, error)) return false;
  std::istringstream in(text);
  std::string line;
  const std::string header = filterName + " Preset;";
  if (!std::getline(in, line) || !EqualsIgnoringCase(line.substr(0, header.size()), header)) {
    *error = path + " is not a preset file (its first line is not \"" + header + "\")";
    return false;
  }
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos || line[p] == ';' || line.size() - p < 4) continue;
    std::string reversed = line.substr(p, 4);
    const std::string keyText(reversed.rbegin(), reversed.rend());
    const ParameterSpec* spec = IsKeyText(keyText) ? FindParameter(specs, KeyOf(keyText)) : nullptr;
    if (!spec) continue;
    p = line.find_first_not_of(' ', p + 4);
    const size_t end = p == std::string::npos ? p : line.find_first_not_of("0123456789-+.Ee", p);
    const std::string value = p == std::string::npos ? std::string() : line.substr(p, end == std::string::npos ? end : end - p);
    DescriptorValue v;
    if (!ParseValue(value, *spec, &v)) {
      *error = path + ": line " + std::to_string(number) + ": the value of " + keyText + " does not parse";
      return false;
    }
    d->Put(spec->key, std::move(v));
  }
  return true;
}

bool ReadDescriptorFile(const std::string& path, ActionDescriptor* d, std::string* error) {
  std::string text, why;
  if (!ReadTextFile(path, kMaxSettingsFile, &text, error)) return false;
  if (!ParseDescriptor(text, d, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

bool WriteDescriptorFile(const std::string& path, const ActionDescriptor& d, std::string* error) {
  return WriteFileAtomically(path, "# recorded descriptor: 'KEY' TYPE VALUE a line\n" + FormatDescriptor(d), error);
}

}  // namespace hostapp
