/*
 * Turns text into filter parameters, from single KEY=VALUE settings, preset files or descriptor
 * files, and writes descriptors back to a file. ParseParameterList builds the list of declared
 * keys that ApplySetting and ReadPresetFile then search, since the spec found there decides
 * whether a value is read as an integer or a float. A setting that does not fit is an error with a
 * message, while a preset line that does not fit is passed over.
 */
#include "hostapp/FilterSettings.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "hostapp/ImageFile.h"

namespace hostapp {

namespace {

constexpr size_t kMaxSettingsFile = 1 << 20;

// The first character lands in the highest byte: "abcd" gives 0x61626364. A fifth character would
// push the first one out, so callers pass exactly four.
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

// The declared kind picks the parser, not the look of the text; on failure *v is left as it was.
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

// stat follows links, so a link to a folder counts as one; a path that cannot be examined does
// not.
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadTextFile(const std::string& path, size_t limit, std::string* text, std::string* error) {
  bool missing = false;
  return ReadWholeFile(path, limit, text, &missing, error);
}

// Items are separated by white space and appended to *specs, so those ahead of a malformed one
// stay there when this returns false.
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

// With a key declared twice, the first declaration wins.
const ParameterSpec* FindParameter(const std::vector<ParameterSpec>& specs, uint32_t key) {
  for (const ParameterSpec& s : specs)
    if (s.key == key) return &s;
  return nullptr;
}

bool ApplySetting(const std::string& setting, const std::vector<ParameterSpec>& specs, ActionDescriptor* d,
                  std::string* error) {
  // The first '=' splits the setting, so a value may itself contain one.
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
  // Reached only once key and value have both passed, so a refused setting leaves the descriptor
  // unchanged.
  d->Put(spec->key, std::move(v));
  return true;
}

// The plug-in's reading of a preset, rule for rule, so that a preset played
// by the host sets what loading it in the dialog sets: a line ends at any
// control byte but the tab (which reads as a space), text after the last line
// end is no line, a key is four bytes least significant first, and a value
// is the longest run of "0123456789,-.Ee" read as atoi or strtod read it
// (integers saturate; a comma ends a number). A value that does not parse
// leaves its key alone.
namespace {

constexpr size_t kPresetLineBytes = 1030;  // the plug-in's line area, less its terminator
const char kNumberChars[] = "0123456789,-.Ee";

std::vector<std::string> PresetLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (unsigned char c : text) {
    // Bytes 0 to 13 end a line, so "\r\n" ends two, the second empty; the reader skips empty lines
    // after the header. Bytes past the length limit are dropped up to the next line end.
    if (c != '\t' && c <= 13) {
      lines.push_back(line);
      line.clear();
    } else if (line.size() < kPresetLineBytes) {
      line += c == '\t' ? ' ' : static_cast<char>(c);
    }
  }
  return lines;
}

// Stops at 64 characters. strchr also finds the terminating zero of the set, hence the separate
// test for a zero byte.
std::string NumberRun(const std::string& text, size_t from) {
  std::string run;
  while (from < text.size() && run.size() < 64 && std::strchr(kNumberChars, text[from]) && text[from]) run += text[from++];
  return run;
}

bool PresetInteger(const std::string& run, int32_t* value) {
  size_t i = 0;
  const bool negative = i < run.size() && run[i] == '-';
  if (negative) ++i;
  long long magnitude = 0;
  bool digits = false;
  for (; i < run.size() && run[i] >= '0' && run[i] <= '9'; ++i) {
    digits = true;
    // Growth stops once the magnitude is past 2147483648, so it cannot overflow however many
    // digits follow: "99999999999" stays at 9999999999 after ten digits and is then clamped to
    // 2147483647.
    if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (run[i] - '0');
  }
  if (negative) magnitude = -magnitude;
  *value = static_cast<int32_t>(std::clamp(magnitude, -2147483648LL, 2147483647LL));
  // False for an empty run or a lone "-", where *value is 0 but means nothing.
  return digits;
}

bool PresetFloat(const std::string& run, double* value) {
  // The "C" locale keeps the point as the decimal sign whatever locale the process has set. It is
  // made once and kept, and plain strtod serves if it cannot be made. "1,5" reads as 1 and "1.5E3"
  // as 1500.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  *value = c ? strtod_l(run.c_str(), &end, c) : std::strtod(run.c_str(), &end);
  return end != run.c_str();
}

}  // namespace

bool ReadPresetFile(const std::string& path, const std::string& filterName, const std::vector<ParameterSpec>& specs,
                    ActionDescriptor* d, std::string* error) {
  std::string text;
  if (!ReadTextFile(path, kMaxSettingsFile, &text, error)) return false;
  const std::vector<std::string> lines = PresetLines(text);
  const std::string header = filterName + " Preset;";
  // Only the start of the first line is compared, so text after the semicolon is allowed; an empty
  // line ahead of the header is not.
  if (lines.empty() || !EqualsIgnoringCase(lines[0].substr(0, header.size()), header)) {
    *error = path + " is not a preset file (its first line is not \"" + header + "\")";
    return false;
  }
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t p = line.find_first_not_of(' ');
    // Skips blank lines, those that start with a semicolon, and those too short to hold a key.
    if (p == std::string::npos || line[p] == ';' || line.size() - p < 4) continue;
    // Reverse iterators read the four bytes from p + 3 down to p, so "dcba 12" looks up the key
    // "abcd".
    const std::string keyText(line.rend() - static_cast<std::ptrdiff_t>(p + 4), line.rend() - static_cast<std::ptrdiff_t>(p));
    const ParameterSpec* spec = FindParameter(specs, KeyOf(keyText));
    if (!spec) continue;
    // Spaces between key and value are optional. A line that ends after its key, or goes on with a
    // character no number has, gives an empty run, which both parsers refuse.
    p = line.find_first_not_of(' ', p + 4);
    const std::string run = p == std::string::npos ? std::string() : NumberRun(line, p);
    if (spec->isFloat) {
      double v = 0;
      // The plug-in refuses a value beyond a double and keeps what an earlier line set.
      if (PresetFloat(run, &v) && std::isfinite(v)) d->Put(spec->key, DescriptorValue::Float(v));
    } else {
      int32_t v = 0;
      if (PresetInteger(run, &v)) d->Put(spec->key, DescriptorValue::Integer(v));
    }
  }
  return true;
}

bool ReadDescriptorFile(const std::string& path, ActionDescriptor* d, std::string* error) {
  std::string text, why;
  if (!ReadTextFile(path, kMaxSettingsFile, &text, error)) return false;
  // The parser's message goes to a string of its own so that the path can be put in front of it.
  if (!ParseDescriptor(text, d, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

std::string DescriptorFileText(const ActionDescriptor& d) {
  return "# recorded descriptor: 'KEY' TYPE VALUE a line\n" + FormatDescriptor(d);
}

bool WriteDescriptorFile(const std::string& path, const ActionDescriptor& d, std::string* error) {
  return WriteFileAtomically(path, DescriptorFileText(d), error);
}

}  // namespace hostapp
