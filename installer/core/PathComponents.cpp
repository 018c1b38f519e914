/*
 * Treats paths as plain text and never asks the file system, so links and missing folders play no
 * part. Both name comparisons fold bytes through Lower, and the absolute-path check leans on
 * SplitPath, which drops empty components.
 */
#include "installer/core/PathComponents.h"

#include <cctype>

namespace {
// The cast matters: std::tolower is undefined for negative values other than EOF, which bytes
// above 127 become where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// An empty needle is found at position 0, even in an empty text.
size_t FindIgnoringCase(const std::string& text, const std::string& needle) {
  if (needle.size() > text.size()) return std::string::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// A count beyond the parts is cut to their number; a smaller one gives a leading part, so a, b
// with count 1 gives "/a".
std::string JoinComponents(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count && i < parts.size(); ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  size_t skip = 0;
  while (skip < name.size() && name[skip] == '/') ++skip;
  // Only the root still ends in a slash here, and the general join would give "//name".
  if (base == "/") return "/" + name.substr(skip);
  return base + "/" + name.substr(skip);
}

bool IsPlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  for (const std::string& part : SplitPath(path))
    if (part == "." || part == "..") return false;
  return true;
}
