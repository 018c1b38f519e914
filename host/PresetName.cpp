#include "host/PresetName.h"

#include <strings.h>

#include <cstdio>

#include "host/PresetLists.h"

bool PresetNameFromTyped(const std::string& typed, std::string* name, std::string* why) {
  std::string n = typed;
  static const char kDotExtension[] = ".tslset";
  const size_t ext = sizeof kDotExtension - 1;
  // Only a real extension goes: "tslset" alone, or "mytslset", is a name.
  if (n.size() > ext && strcasecmp(n.c_str() + n.size() - ext, kDotExtension) == 0) n.resize(n.size() - ext);
  if (n.empty()) {
    *why = "The preset needs a name.";
    return false;
  }
  if (n[0] == '.') {
    *why = "A preset name cannot begin with a dot.";
    return false;
  }
  for (unsigned char c : n) {
    if (c == '/' || c == '\\' || c == ':') {
      *why = "A preset name cannot contain \"/\", \"\\\" or \":\".";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      *why = "A preset name cannot contain control characters.";
      return false;
    }
  }
  // A list entry holds 63 bytes: a longer name would be saved and never shown.
  if (n.size() > kPresetEntrySize - 1) {
    char text[96];
    std::snprintf(text, sizeof text, "A preset name can have at most %zu bytes.", kPresetEntrySize - 1);
    *why = text;
    return false;
  }
  *name = n;
  return true;
}

std::string OverwriteQuestion(const std::string& name) {
  return "The file " + name + "." + kPresetExtension + " already exist!\n Do you want replace it?";
}
