/*
 * Keeps typed values under numeric keys in insertion order and turns them into text lines and
 * back. Writing runs from FormatDescriptor through FormatDescriptorLine to the key, number and
 * escape helpers. Reading mirrors it: ParseDescriptor splits the text, and ParseDescriptorLine
 * walks each line with one position that ParseKey, NextWord and SkipBlanks move forward, then
 * passes the finished item to Put. A value's type field says which of its other fields count, so
 * check it before reading them.
 */
#include "hostapp/ActionDescriptor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace hostapp {

// The factories set the type and its one matching field and leave the rest at their defaults. Unit
// floats and enumerated values have no factory; the parser fills their fields directly.
DescriptorValue DescriptorValue::Integer(int32_t v) {
  DescriptorValue d;
  d.type = kTypeInteger;
  d.integer = v;
  return d;
}
DescriptorValue DescriptorValue::Float(double v) {
  DescriptorValue d;
  d.type = kTypeFloat;
  d.number = v;
  return d;
}
DescriptorValue DescriptorValue::Boolean(bool v) {
  DescriptorValue d;
  d.type = kTypeBoolean;
  d.boolean = v;
  return d;
}
DescriptorValue DescriptorValue::Text(std::string v) {
  DescriptorValue d;
  d.type = kTypeText;
  d.text = std::move(v);
  return d;
}

bool DescriptorValue::TryInteger(int32_t* v) const {
  if (type == kTypeInteger) return *v = integer, true;
  // The range test must come before the cast, since converting an out-of-range double to int32_t
  // is undefined. 3.0 gives 3, while 3.5, NaN and 3e9 are refused and leave *v untouched. A unit
  // float is refused too, even when whole.
  if (type == kTypeFloat && std::isfinite(number) && number == std::trunc(number) && number >= INT32_MIN &&
      number <= INT32_MAX) {
    *v = static_cast<int32_t>(number);
    return true;
  }
  return false;
}

bool DescriptorValue::TryFloat(double* v) const {
  if (type == kTypeFloat || type == kTypeUnitFloat) return *v = number, true;
  if (type == kTypeInteger) return *v = integer, true;
  return false;
}

// Keys stay unique because the list is searched before appending. A full descriptor still accepts
// a new value for a key it already holds.
bool ActionDescriptor::Put(uint32_t key, DescriptorValue value) {
  for (DescriptorItem& item : items_) {
    if (item.key == key) {
      item.value = std::move(value);
      return true;
    }
  }
  if (items_.size() >= kMaxItems) return false;
  items_.push_back(DescriptorItem{key, std::move(value)});
  return true;
}

// The pointer refers into items_, so a later Put that appends can leave it dangling.
const DescriptorValue* ActionDescriptor::Find(uint32_t key) const {
  for (const DescriptorItem& item : items_)
    if (item.key == key) return &item.value;
  return nullptr;
}

std::string FormatKey(uint32_t key) {
  char c[4] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
               static_cast<char>(key)};
  // A quote or backslash also forces the hex form, as does any byte outside printable ASCII.
  // 0x57647468 becomes 'Wdth', but 0x00000001 stays 0x00000001.
  bool printable = true;
  for (char ch : c) printable = printable && ch >= 0x20 && ch < 0x7F && ch != '\'' && ch != '\\';
  if (printable) return std::string("'") + std::string(c, 4) + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", key);
  return hex;
}

// On failure neither *pos nor *key changes.
bool ParseKey(const std::string& s, size_t* pos, uint32_t* key) {
  size_t p = *pos;
  if (p + 6 <= s.size() && s[p] == '\'' && s[p + 5] == '\'') {
    uint32_t k = 0;
    for (size_t i = 1; i <= 4; ++i) k = k << 8 | static_cast<uint8_t>(s[p + i]);
    *key = k;
    *pos = p + 6;
    return true;
  }
  if (p + 10 <= s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
    uint32_t k = 0;
    auto [next, ec] = std::from_chars(s.data() + p + 2, s.data() + p + 10, k, 16);
    // All eight digits are required: from_chars stops early at a character that is not hex, and
    // next then falls short of the end.
    if (ec != std::errc() || next != s.data() + p + 10) return false;
    *key = k;
    *pos = p + 10;
    return true;
  }
  return false;
}

std::string FormatDouble(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool ParseDouble(const std::string& s, double* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  // from_chars takes no leading plus, hence the skip above. It does accept "inf" and "nan", which
  // isfinite then rejects. *v may already be written when the result is false, as with "1.5x".
  auto [next, ec] = std::from_chars(b, e, *v);
  return ec == std::errc() && next == e && b != e && std::isfinite(*v);
}

bool ParseInt32(const std::string& s, int32_t* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  bool negative = false;
  if (b != e && (*b == '-' || *b == '+')) negative = *b++ == '-';
  int base = 10;
  // A bare "0x" has no digits and stays in base 10, where parsing stops at the x and fails.
  if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) b += 2, base = 16;
  // Held in 64 bits so that 2147483648 fits before the sign is applied, which lets -2147483648
  // through. In hex, 0xFFFFFFFF passes the range check and is stored as -1.
  int64_t magnitude = 0;
  auto [next, ec] = std::from_chars(b, e, magnitude, base);
  if (ec != std::errc() || next != e || b == e || magnitude < 0) return false;
  const int64_t value = negative ? -magnitude : magnitude;
  // Hex colours such as 0xFFFFFFFF are bit patterns: allow the unsigned range there.
  if (value < INT32_MIN || value > (base == 16 ? int64_t{UINT32_MAX} : int64_t{INT32_MAX})) return false;
  *v = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

namespace {

// Line breaks must not appear raw, because ParseDescriptor splits at \n and drops a \r at the end
// of a line. Doubling the backslash keeps a literal \n in the text distinct from an escaped
// newline.
std::string EscapeText(const std::string& t) {
  std::string out;
  for (char c : t) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

bool UnescapeText(const std::string& t, std::string* out) {
  out->clear();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\') {
      out->push_back(t[i]);
      continue;
    }
    // A lone backslash at the end is malformed, as is an escape other than the three EscapeText
    // writes.
    if (++i >= t.size()) return false;
    if (t[i] == 'n') out->push_back('\n');
    else if (t[i] == 'r') out->push_back('\r');
    else if (t[i] == '\\') out->push_back('\\');
    else return false;
  }
  return true;
}

// Returns an empty string at the end of the line, which the number parsers reject, so a missing
// value is reported as malformed.
std::string NextWord(const std::string& s, size_t* pos) {
  while (*pos < s.size() && (s[*pos] == ' ' || s[*pos] == '\t')) ++*pos;
  const size_t start = *pos;
  while (*pos < s.size() && s[*pos] != ' ' && s[*pos] != '\t') ++*pos;
  return s.substr(start, *pos - start);
}

void SkipBlanks(const std::string& s, size_t* pos) {
  while (*pos < s.size() && (s[*pos] == ' ' || s[*pos] == '\t')) ++*pos;
}

}  // namespace

std::string FormatDescriptorLine(const DescriptorItem& item) {
  const DescriptorValue& v = item.value;
  std::string line = FormatKey(item.key) + " ";
  switch (v.type) {
    case kTypeInteger: return line + "int " + std::to_string(v.integer);
    case kTypeFloat: return line + "float " + FormatDouble(v.number);
    case kTypeUnitFloat: return line + "unitfloat " + FormatKey(v.unit) + " " + FormatDouble(v.number);
    case kTypeBoolean: return line + "bool " + (v.boolean ? "true" : "false");
    case kTypeEnumerated: return line + "enum " + FormatKey(v.enumType) + " " + FormatKey(v.enumValue);
    default: return line + "text " + EscapeText(v.text);
  }
}

std::string FormatDescriptor(const ActionDescriptor& d) {
  std::string out;
  for (const DescriptorItem& item : d.items()) out += FormatDescriptorLine(item) + "\n";
  return out;
}

// *d changes only in the final Put, so a line that fails leaves it as it was.
bool ParseDescriptorLine(const std::string& line, ActionDescriptor* d, std::string* error) {
  size_t pos = 0;
  SkipBlanks(line, &pos);
  DescriptorItem item{};
  if (!ParseKey(line, &pos, &item.key)) return *error = "expected a key such as 'Wdth'", false;
  const std::string type = NextWord(line, &pos);
  DescriptorValue& v = item.value;
  bool ok = true;
  if (type == "int") {
    v.type = kTypeInteger;
    ok = ParseInt32(NextWord(line, &pos), &v.integer);
  } else if (type == "float") {
    v.type = kTypeFloat;
    ok = ParseDouble(NextWord(line, &pos), &v.number);
  } else if (type == "unitfloat") {
    v.type = kTypeUnitFloat;
    SkipBlanks(line, &pos);
    ok = ParseKey(line, &pos, &v.unit) && ParseDouble(NextWord(line, &pos), &v.number);
  } else if (type == "bool") {
    v.type = kTypeBoolean;
    const std::string w = NextWord(line, &pos);
    ok = w == "true" || w == "false";
    v.boolean = w == "true";
  } else if (type == "enum") {
    v.type = kTypeEnumerated;
    SkipBlanks(line, &pos);
    ok = ParseKey(line, &pos, &v.enumType);
    SkipBlanks(line, &pos);
    ok = ok && ParseKey(line, &pos, &v.enumValue);
  } else if (type == "text") {
    v.type = kTypeText;
    // Only one separator is dropped, so further leading blanks belong to the text: three spaces
    // before "a" give two spaces and "a". Trailing blanks are kept as well.
    if (pos < line.size()) ++pos;  // the one space after the type
    ok = UnescapeText(line.substr(pos), &v.text);
    pos = line.size();
  } else {
    return *error = "unknown value type '" + type + "'", false;
  }
  if (!ok) return *error = "malformed " + type + " value", false;
  SkipBlanks(line, &pos);
  // Nothing but blanks may follow a value, so a '#' comment cannot share its line.
  if (pos != line.size()) return *error = "unexpected text after the value", false;
  if (!d->Put(item.key, std::move(item.value))) return *error = "too many values", false;
  return true;
}

// Stops at the first bad line, but values from earlier lines remain in *d. A repeated key keeps
// its first position and takes the last value.
bool ParseDescriptor(const std::string& text, ActionDescriptor* d, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the reported number matches the
    // source text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    std::string why;
    if (!ParseDescriptorLine(line, d, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace hostapp
