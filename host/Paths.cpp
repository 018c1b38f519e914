#include "host/Paths.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Alerts.h"
#include "host/Bmp.h"
#include "host/Globals.h"
#include "platform/mac/Bundle.h"
#include "platform/mac/LaunchServices.h"

char FullPath[kPathCapacity];
char PluginPath[kPathCapacity];
char HelpPath[kPathCapacity];
char PLUGINNAME[24] = "Tesserlace.plugin";

namespace {

constexpr int kUzorSize = 100;

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Copies `text` with its zero byte into a path global; false when it does not fit.
bool StorePath(char (&out)[kPathCapacity], const std::string& text) {
  // Equal length is refused too, since the zero byte needs the last place: 1023 characters fit.
  if (text.size() >= kPathCapacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Leading slashes of the name go, so "/a/" and "//b" give "/a/b".
  size_t skip = name.find_first_not_of('/');
  std::string tail = skip == std::string::npos ? std::string() : name.substr(skip);
  if (folder.empty()) return tail;
  return EndsWithSeparator(folder) ? folder + tail : folder + "/" + tail;
}

bool IsSafeName(const char* name, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!name || !*name) return refuse("the name is empty");
  if (name[0] == '.') return refuse("the name may not begin with \".\"");
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p == '/' || *p == '\\') return refuse("the name may not hold \"/\" or \"\\\"");
    if (*p < 0x20 || *p == 0x7F) return refuse("the name may not hold control characters");
  }
  return true;
}

bool IsSafeSubFolder(const char* folder, std::string* why) {
  if (!folder) return true;
  std::string rest = folder;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    // Without a slash, npos takes the whole rest. "a/b/" passes as "a" and "b"; "/a" and "a//b"
    // fail on an empty part, "../a" on its dot.
    std::string part = rest.substr(0, slash);
    if (!IsSafeName(part.c_str(), why)) return false;
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  }
  return true;
}

std::string URLEncodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("-._~/", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte needs the second test to
    // be encoded.
    if (plain && c) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void GetPaths() {
  FullPath[0] = PluginPath[0] = HelpPath[0] = 0;
  if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (!widgetBundle) {
    DebugAlert("widgetBundle = NULL!!!");
    return;
  }
  char resolved[PATH_MAX];
  // Resolves links, so the folders are sought beside the real bundle; a path that does not exist
  // gives an empty string.
  std::string bundle = realpath(widgetBundle->path.c_str(), resolved) ? resolved : "";
  size_t slash = bundle.find_last_of('/');
  if (bundle.empty() || slash == std::string::npos || bundle.size() == slash + 1) {
    DebugAlert("Error convert bundle to FS Path!");
    return;
  }
  // The folders beside the bundle, whatever the bundle itself is called.
  std::string folder = JoinPath(bundle.substr(0, slash + 1), "Tesserlace/");
  std::string name = bundle.substr(slash + 1);
  if (!StorePath(FullPath, bundle) || !StorePath(PluginPath, folder + "Presets/") ||
      !StorePath(HelpPath, URLEncodePath(folder) + "Help/")) {
    // An earlier path may already be stored when a later one does not fit, so all three are
    // emptied together.
    FullPath[0] = PluginPath[0] = HelpPath[0] = 0;
    DebugAlert("Error convert bundle to FS Path!");
    return;
  }
  // A name of 24 bytes or more leaves the previous one in place.
  if (name.size() < sizeof PLUGINNAME) std::memcpy(PLUGINNAME, name.c_str(), name.size() + 1);
}

uint8_t* LoadUzor() {
  if (!FullPath[0]) return nullptr;
  std::string path = JoinPath(FullPath, "Contents/Resources/Uzor100.bmp");
  constexpr size_t kTexels = static_cast<size_t>(kUzorSize) * kUzorSize;
  std::unique_ptr<uint8_t[]> grey(new uint8_t[kTexels]());
  if (!LoadMask(path.c_str(), grey.get(), kUzorSize, kUzorSize)) return nullptr;
  // Allocated only after the image has loaded, so the failure return above leaks nothing.
  uint8_t* rgb = new uint8_t[kTexels * 3];
  for (size_t i = 0; i < kTexels; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
  return rgb;
}

const char* HelpPageName(int topic) {
  switch (topic) {
    case kHelpTopicParameters: return "VarlochManual_parameter.html";
    case kHelpTopicGeometry: return "tesserlacedoc_geometry.html";
    case kHelpTopicMaterial: return "tesserlacedoc_material.html";
    default: return "tesserlacedoc.html";
  }
}

void ShowHelp(int topic) {
  if (!HelpPath[0]) return;  // GetPaths has already said why
  // HelpPath ends in "/" and is already encoded; encoding it again would turn "%20" into "%2520".
  std::string url = std::string("file://") + HelpPath + HelpPageName(topic);
  ShowURL(url.c_str());
}

void ShowURL(const char* url) { LSOpenURL(url); }
