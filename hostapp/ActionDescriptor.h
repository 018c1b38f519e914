// The host's action descriptor: an ordered set of keyed values, and its text
// form, one value a line:   'KEY' TYPE VALUE
//   int -12 | float 0.25 | unitfloat '#Pxl' 3.5 | bool true | enum 'Type' 'Valu' | text Some words
// A key or code is four characters in single quotes, or 0xHHHHHHHH. Floats
// are written shortest-exact and read independently of the locale; text
// escapes \\ and \n. Blank lines and lines starting with '#' are skipped.
#ifndef TESSERLACE_HOSTAPP_ACTIONDESCRIPTOR_H
#define TESSERLACE_HOSTAPP_ACTIONDESCRIPTOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace hostapp {

// Type codes a read descriptor reports for each value.
constexpr uint32_t kTypeInteger = 0x6C6F6E67;    // 'long'
constexpr uint32_t kTypeFloat = 0x646F7562;      // 'doub'
constexpr uint32_t kTypeUnitFloat = 0x556E7446;  // 'UntF'
constexpr uint32_t kTypeBoolean = 0x626F6F6C;    // 'bool'
constexpr uint32_t kTypeText = 0x54455854;       // 'TEXT'
constexpr uint32_t kTypeEnumerated = 0x656E756D; // 'enum'

struct DescriptorValue {
  uint32_t type = kTypeInteger;
  int32_t integer = 0;
  double number = 0;     // float and unit float
  uint32_t unit = 0;     // unit float
  bool boolean = false;
  std::string text;
  uint32_t enumType = 0, enumValue = 0;

  static DescriptorValue Integer(int32_t v);
  static DescriptorValue Float(double v);
  static DescriptorValue Boolean(bool v);
  static DescriptorValue Text(std::string v);
  // As an integer or a float when the value allows it exactly (an integer is a
  // float; a whole float in range is an integer).
  bool TryInteger(int32_t* v) const;
  bool TryFloat(double* v) const;
};

struct DescriptorItem {
  uint32_t key;
  DescriptorValue value;
};

class ActionDescriptor {
 public:
  static constexpr size_t kMaxItems = 4096;

  // Replaces the key's value in place or appends it; false when full.
  bool Put(uint32_t key, DescriptorValue value);
  const DescriptorValue* Find(uint32_t key) const;
  const std::vector<DescriptorItem>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<DescriptorItem> items_;
};

std::string FormatKey(uint32_t key);
// Parses 'ABCD' or 0xHHHHHHHH at *pos (advancing it).
bool ParseKey(const std::string& s, size_t* pos, uint32_t* key);

std::string FormatDescriptorLine(const DescriptorItem& item);
std::string FormatDescriptor(const ActionDescriptor& d);
// One value line into the descriptor; false with *error.
bool ParseDescriptorLine(const std::string& line, ActionDescriptor* d, std::string* error);
// The whole text; errors name the line.
bool ParseDescriptor(const std::string& text, ActionDescriptor* d, std::string* error);

// Locale-independent numbers.
std::string FormatDouble(double v);
bool ParseDouble(const std::string& s, double* v);  // the whole string
bool ParseInt32(const std::string& s, int32_t* v);  // decimal or 0x hex, the whole string

}  // namespace hostapp

#endif
