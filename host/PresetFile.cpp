/*
 * Saves, loads and inspects presets kept as text, one keyed value a line. Saving asks for a name,
 * checks it, takes the presets lock and writes gParams through a DurableFile, so that the old file
 * is replaced only by a complete new one. Loading checks the header line, then lets ReadFileParams
 * match each line's key against the parameter table and store the values it can parse. Numbers are
 * written and read independently of the process locale, so a file means the same on every system.
 * Save and load both work on the global gParams and do nothing without it.
 */
#include "host/PresetFile.h"

#include <dirent.h>
#include <locale.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/Alerts.h"
#include "host/ByteOrder.h"
#include "host/Globals.h"
#include "host/Paths.h"
#include "host/PresetLists.h"
#include "host/Strings.h"
#include "platform/mac/DurableFile.h"
#include "platform/mac/InstallLock.h"

const char kPresetHeader[] = "Tesserlace Preset;";
const char kPresetsBusyText[] =
    "The presets folder is busy: the plug-in is being installed. Nothing was changed; please try again in a moment.";

std::string PresetsLockPath() {
  // PluginPath is "<bundle's folder>/Tesserlace/Presets/".
  std::string folder = PluginPath;
  // Each pass strips trailing slashes and then the last component: "/A/Tesserlace/Presets/"
  // becomes "/A/Tesserlace", then "/A". A path with too few levels gives an empty string.
  for (int up = 0; up < 2; ++up) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    folder.resize(slash);
  }
  return InstallLockPathFor(folder);
}

namespace {

constexpr size_t kNumberChars = 64;
const char kNumberSet[] = "0123456789,-.Ee";

// The key's four characters, least significant byte first ('BkCl' -> "lCkB"),
// on either processor.
void KeyText(uint32_t key, char out[5]) {
  PutLE32(out, key);
  out[4] = 0;
}

// At most 64 characters of the number set, as atof and atoi see them.
void CopyNumber(const char* text, char (&copy)[kNumberChars + 1]) {
  // The test of *text must come before strchr, which also finds the terminating zero of kNumberSet
  // and would let the copy run past the end of the text.
  size_t n = 0;
  while (n < kNumberChars && *text && std::strchr(kNumberSet, *text)) copy[n++] = *text++;
  copy[n] = 0;
}

locale_t CLocale() {
  // Created once and kept for the life of the process. If newlocale fails, the null is kept too,
  // and StrGetFloat takes its from_chars branch instead.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool PutValueLine(FILE* file, uint32_t key, const char* value, const char* label, bool trailingSpace) {
  char text[5];
  KeyText(key, text);
  // The ";" ends the value for StrGetStr. Integer lines carry no space after the label while flag
  // and float lines do; the flag keeps that difference in the files.
  return std::fprintf(file, "%s %s \t\t\t\t;%s%s\n", text, value, label ? label : "", trailingSpace ? " " : "") > 0;
}

// Earlier builds saved through ".saving-XXXXXX" beside the preset; a save
// killed half-way left one that nothing else removes.
void RemoveOldSaveTemporaries(const std::string& folder) {
  const std::string prefix = ".saving-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st;
    const std::string path = JoinPath(folder, name);
    // The name must be the prefix plus exactly six characters, and lstat does not follow links, so
    // a symbolic link or folder of that name stays.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

}  // namespace

bool StrGetFloat(const char* text, double* value) {
  while (*text == ' ') ++text;
  char copy[kNumberChars + 1];
  CopyNumber(text, copy);
  // end == copy afterwards means that no number was read. For "0.75 \t;Label" the copy is "0.75";
  // for "1,5" the comma is copied, but parsing stops there and gives 1.
  char* end = copy;
  double v = 0;
  if (locale_t c = CLocale()) {
    v = strtod_l(copy, &end, c);
  } else {
    auto r = std::from_chars(copy, copy + std::strlen(copy), v);
    end = const_cast<char*>(r.ptr);
    if (r.ec != std::errc()) v = 0;
  }
  *value = end == copy ? 0 : v;
  return end != copy;
}

bool StrGetBool(const char* text, unsigned char* value) {
  int v = 0;
  // A leading space counts as no value, so the caller has to move past it first. Out-of-range
  // numbers are clamped: 300 is stored as 255 and -3 as 0.
  bool found = *text != ' ' && StrGetInt(text, &v);
  *value = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  return found;
}

size_t StrGetStr(const char* text, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  while (*text == ' ') ++text;
  // n + 1 < capacity keeps room for the terminator. Spaces before the stop character are copied as
  // well, which is why ReadCategory trims the end.
  size_t n = 0;
  while (n + 1 < capacity && *text && *text != '\t' && *text != '\n' && *text != '\r' && *text != ';') out[n++] = *text++;
  out[n] = 0;
  return n;
}

uint32_t GetStrKey(char*& cursor) {
  // The length test keeps GetLE32 inside the string. On a 0 return the cursor has not moved.
  if (std::strlen(cursor) < 4 || cursor[0] == ';') return 0;
  uint32_t key = GetLE32(cursor);
  cursor += 4;
  return key;
}

int CheckVersion(const char* line) {
  // "Version 1;" passes the length test with 10 characters; skipping the word and its separator
  // leaves "1;" for StrGetInt.
  const char* at = line[0] == 'V' && std::strlen(line) > 8 ? std::strstr(line, "Version") : nullptr;
  if (!at) return 0;
  at += 7;
  if (*at) ++at;  // the separator after the word
  int version = 0;
  StrGetInt(at, &version);
  return version == 1 || version == 2 ? version : 0;
}

bool FilePutInt(FILE* file, uint32_t key, int value, const char* label) {
  return PutValueLine(file, key, std::to_string(value).c_str(), label, false);
}

bool FilePutBool(FILE* file, uint32_t key, unsigned char value, const char* label) {
  return PutValueLine(file, key, std::to_string(value).c_str(), label, true);
}

bool FilePutFloat(FILE* file, uint32_t key, double value, const char* label) {
  char number[400];  // "%.2f" of the largest double fits
  // to_chars writes a decimal point under any locale. Just two decimals are kept, so 0.126 is
  // saved as 0.13 and comes back as that.
  auto r = std::to_chars(number, number + sizeof number - 1, value, std::chars_format::fixed, 2);
  if (r.ec != std::errc()) return false;
  *r.ptr = 0;
  return PutValueLine(file, key, number, label, true);
}

bool FilePutFloat(FILE* file, uint32_t key, double value, const char* label, int) {
  return FilePutFloat(file, key, value, label);
}

bool FilePutStr(FILE* file, uint32_t key, const char* text, const char* label) {
  char keyText[5];
  KeyText(key, keyText);
  // Unlike PutValueLine this adds no ";", so a label that should end the value must bring its own.
  return std::fprintf(file, "%s %s %s \n", keyText, text ? text : "", label ? label : "") > 0;
}

bool FilePutComment(FILE* file, const char* text) {
  if (!text) text = "";
  // The leading ";" makes GetStrKey return 0, so the line is skipped on reading.
  return std::fprintf(file, "%s%s\n", text[0] == ';' ? "" : ";", text) > 0;
}

bool WritePresetFile(FILE* file, const TFilterParams& p) {
  if (!file) return false;
  bool ok = std::fprintf(file, "%s\nVersion 1;\n", kPresetHeader) > 0 &&
            FilePutComment(file, ";------Emitter------");
  for (const ParamKey& k : kParamKeys) {
    if (!ok) break;
    switch (k.kind) {
      case ParamKind::Integer: ok = FilePutInt(file, k.key, GetParamInt(p, k), k.label); break;
      case ParamKind::Flag: ok = FilePutBool(file, k.key, static_cast<unsigned char>(GetParamInt(p, k)), k.label); break;
      case ParamKind::Float: ok = FilePutFloat(file, k.key, GetParamValue(p, k), k.label); break;
    }
  }
  ok = ok && FilePutComment(file, ";------The End------");
  // Flushing here brings out errors of buffered writes, such as a full disk, before SavePreset
  // commits the file.
  return ok && std::fflush(file) == 0 && !std::ferror(file);
}

void ReadFileParams(FILE* file, TFilterParams& p) {
  if (!file) return;
  char line[kPresetLineSize];
  while (ReadStr(file, line, sizeof line)) {
    CheckVersion(line);
    char* cursor = line;
    SeekOnStartStr(cursor);
    // Lines are matched by key, so their order is free. A parameter whose line is absent, or whose
    // number cannot be parsed, keeps the value p already had.
    const ParamKey* k = FindParamKey(GetStrKey(cursor));
    if (!k) continue;  // comments, short lines and foreign keys change nothing
    SeekOnStartStr(cursor);
    int i = 0;
    unsigned char b = 0;
    double d = 0;
    switch (k->kind) {
      case ParamKind::Integer:
        if (StrGetInt(cursor, &i)) StoreExternalValue(p, *k, i);
        break;
      case ParamKind::Flag:
        if (StrGetBool(cursor, &b)) StoreExternalValue(p, *k, b);
        break;
      case ParamKind::Float:
        if (StrGetFloat(cursor, &d)) StoreExternalValue(p, *k, d);
        break;
    }
  }
}

void ReadFileParams(FILE* file) {
  if (gParams) ReadFileParams(file, *gParams);
}

bool ReadPresetStream(FILE* file, TFilterParams& p) {
  char line[kPresetHeaderLineSize];
  if (!file || !ReadStr(file, line, sizeof line)) return false;
  // Only the beginning of the line has to match, in any case. The test comes before ReadFileParams
  // so that a foreign file leaves p untouched.
  if (strncasecmp(line, kPresetHeader, std::strlen(kPresetHeader)) != 0) return false;
  ReadFileParams(file, p);
  return true;
}

void SavePreset(PresetListKind kind) {
  if (!gParams) return;
  char name[kPresetNameSize] = {};
  int32_t answer = GetSaveName(name, kind);
  name[sizeof name - 1] = 0;
  if (answer <= 0 || !name[0]) return;
  std::string why;
  // A list entry holds 63 bytes: a longer name would be saved but never listed,
  // loaded or deleted, and saved over without the question.
  if (std::strlen(name) >= kPresetEntrySize) why = "the name is longer than " + std::to_string(kPresetEntrySize - 1) + " bytes";
  if (!why.empty() || !IsSafeName(name, &why)) {
    DebugAlert(("The preset cannot be saved under this name: " + why + ".").c_str());
    return;
  }
  if (!IsSafeSubFolder(HisUser, &why)) {
    DebugAlert(("The preset cannot be saved in this folder: " + why + ".").c_str());
    return;
  }
  // The file goes into the user tree whatever kind is; kind serves the name dialog and the list
  // refresh.
  std::string folder = PresetFolder(kPresetListUser);
  std::string path = JoinPath(folder, std::string(name) + "." + kPresetExtension);
  // Put in place whole, so that a failed write never destroys the preset it
  // replaces; what a killed save left in the folder goes first.
  // An install that is carrying the presets over is waited for: what is
  // saved goes into the tree it leaves in place.
  PresetsHold hold(PresetsLockPath());
  if (!hold.held()) {
    DebugAlert(kPresetsBusyText);
    return;
  }
  // The clean-up runs under the hold, which lasts until the function returns and so covers the
  // commit and the list refresh too.
  if (!folder.empty()) {
    RemoveStaleTemporaries(folder);
    RemoveOldSaveTemporaries(folder);
  }
  DurableFile out;
  // An empty folder leaves file null and ends in the same alert as a failed open. Commit runs only
  // after a complete write.
  FILE* file = !folder.empty() && out.Open(path, 0666) == 0 ? out.Stream() : nullptr;
  if (!file || !WritePresetFile(file, *gParams) || out.Commit() != 0) {
    DebugAlert("Cannot Save File!");
    return;
  }
  // Replacing an existing preset leaves the set of names as it was, so the list is rebuilt for a
  // new name only.
  if (answer == 1) {
    FreePresetsList(kind);
    LoadPresetsList(kind);
    UpdateTableView(kind);
  }
}

bool LoadPreset(char* name, PresetListKind kind) {
  if (!name || !name[0] || !gParams) return false;
  size_t n = std::strlen(name);
  // Cuts seven characters, the extension and its dot: "foo.tslset" has length 10 and is ended at
  // index 3. The caller's buffer is changed, so it must be writable.
  if (n > 7 && strcasecmp(name + n - 6, kPresetExtension) == 0) name[n - 7] = 0;
  std::string why;
  if (!IsSafeName(name, &why)) {
    DebugAlert(("The preset cannot be loaded: " + why + ".").c_str());
    return false;
  }
  std::string folder = kind == kPresetListBasic || kind == kPresetListUser ? PresetFolder(kind) : PluginPath;
  if (folder.empty()) return false;
  FILE* file = std::fopen(JoinPath(folder, std::string(name) + "." + kPresetExtension).c_str(), "rb");
  if (!file) return false;
  bool ok = ReadPresetStream(file, *gParams);
  std::fclose(file);
  // A rejected file has changed no parameter, so the engine is left alone.
  if (ok) ResetupEngine();
  return ok;
}

bool ReadCategory(const char* path, char* category, size_t capacity) {
  if (!path || !category || capacity == 0) return false;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char line[kPresetLineSize];
  bool found = false;
  int read = 0;
  while (read < 4 && ReadStr(file, line, sizeof line)) ++read;
  if (read == 4) {
    char* cursor = line;
    SeekOnStartStr(cursor);
    if (GetStrKey(cursor) == PLUGIN_FOURCC('C', 't', 'g', 'r')) {
      StrGetStr(cursor, category, capacity);
      RemoveSpacesInEnd(category);
      found = true;
    }
  }
  std::fclose(file);
  return found;
}

int LoadPresetThumb() { return 0; }
void FillingPresetsList() {}
void DeleteFileFromList() {}
void LoadIni() {}
void SaveIni() {}

void DeleteIndexFromList(char** list, int* count, int index) {
  if (!list || !count || index < 0 || index >= *count) return;
  // Entries must come from new char[], as LoadPresetsList makes them. The array itself is not
  // shrunk: deleting index 1 of a, b, c, d leaves a, c, d, null and a count of 3.
  delete[] list[index];
  for (int i = index; i + 1 < *count; ++i) list[i] = list[i + 1];
  list[*count - 1] = nullptr;
  --*count;
}

bool ImgExtention(const char* text) {
  if (!text || !*text) return false;
  const char* dot = std::strrchr(text, '.');
  // Takes the text after the last dot, or all of it without one, so "a.b.PNG" and "png" both
  // match.
  const char* ext = dot ? dot + 1 : text;
  static const char* const kPictures[] = {"bmp", "png", "jpg", "gif", "tga", "tif", "tiff"};
  for (const char* p : kPictures)
    if (strcasecmp(ext, p) == 0) return true;
  return false;
}
