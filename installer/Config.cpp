/*
 * Loads the installer's texts, folder name and space requirement from a key=value file into fixed
 * global buffers. kConfigKeys ties each key to its buffer, and both the reset and the load walk
 * it, so a new text setting needs a row there besides its buffer. Each line is stripped, split in
 * place by GetArgVal and matched against the table; texts go through CopyValue, the size through
 * ParseNeededSize. The load does not reset first, so keys missing from the file keep what they
 * held.
 */
#include "installer/Config.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/Strings.h"
#include "installer/Globals.h"
#include "installer/yesnodialog.h"

char _Version[64];
int64_t _NeededSpace = kDefaultNeededSpace;
char _Copyright[256];
char _Intro[1024];
char _CopyIntro[1024];
char _StoreFolder[64];
char _Congratulation[512];

namespace {

struct ConfigKey {
  const char* key;
  char* buffer;  // null: the needed size
  size_t size;
};
const ConfigKey kConfigKeys[] = {
    {"Version", _Version, sizeof _Version},
    {"NeededSize", nullptr, 0},
    {"Copyright", _Copyright, sizeof _Copyright},
    {"Intro", _Intro, sizeof _Intro},
    {"CopyIntro", _CopyIntro, sizeof _CopyIntro},
    {"Subfolder", _StoreFolder, sizeof _StoreFolder},
    {"Congratulation", _Congratulation, sizeof _Congratulation},
};

// Copies as much as fits, ending on a whole UTF-8 character; says whether all fitted.
bool CopyValue(char* dst, size_t size, const char* src) {
  size_t n = strlen(src);
  const bool whole = n < size;
  if (!whole) {
    // Cutting steps back while the first dropped byte is a continuation byte. With size 4 and
    // "abé" (61 62 C3 A9), n starts at 3 on A9, moves to 2 on C3, and "ab" is kept.
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(dst, src, n);
  dst[n] = '\0';
  return whole;
}

// ReadStr keeps the byte that ended the line; a value must not.
void StripLineEnd(char* line) {
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
}

}  // namespace

void ResetConfig() {
  for (const ConfigKey& k : kConfigKeys)
    if (k.buffer) k.buffer[0] = '\0';
  _NeededSpace = kDefaultNeededSpace;
}

int64_t ParseNeededSize(const char* text) {
  if (!text) return 0;
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; *text >= '0' && *text <= '9'; ++text) {
    const unsigned d = unsigned(*text - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap; once at the limit, further digits leave
    // it there.
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  if (!negative) return static_cast<int64_t>(v);
  // The magnitude of INT64_MIN does not fit in int64_t, so that value cannot be reached by
  // negation.
  return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
}

void SeekOnEndStr(char** str) {
  if (!str || !*str) return;
  char* s = *str;
  for (size_t n = strlen(s); n > 0 && s[n - 1] == ' ';) s[--n] = '\0';
}

void GetArgVal(char* line, char** key, char** value) {
  *key = nullptr;
  *value = nullptr;
  if (!line || strlen(line) <= 1 || line[0] == ';') return;
  char* eq = strchr(line, '=');
  if (!eq) return;
  *eq = '\0';
  char* v = eq + 1;
  while (*v == ' ') ++v;
  // A value ends at its first semicolon, so no text can contain one.
  if (char* semi = strchr(v, ';')) *semi = '\0';
  *key = line;
  *value = v;
  SeekOnEndStr(key);
  SeekOnEndStr(value);
}

void AddSlashIfNeed(char* str, size_t capacity) {
  if (!str) return;
  const size_t n = strlen(str);
  // n + 2 counts the slash and the terminator: "ab" needs a capacity of 4.
  if (n == 0 || str[n - 1] == '/' || str[n - 1] == '\\' || n + 2 > capacity) return;
  str[n] = '/';
  str[n + 1] = '\0';
}

// 10 + 55 is 65, 'A'; only 0 to 15 give a hex digit.
char toHex(unsigned char v) { return static_cast<char>(v <= 9 ? '0' + v : v + 55); }

void ParseConfig() {
  const std::string path = std::string(ScriptsPath) + "config.txt";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    DebugAlert("Cannot read config file");
    return;
  }
  std::string cut;  // keys whose value did not fit
  char line[1024];
  while (ReadStr(f, line, sizeof line)) {
    StripLineEnd(line);
    char* start = line;
    SeekOnStartStr(start);
    char *key = nullptr, *value = nullptr;
    GetArgVal(start, &key, &value);
    if (!key) continue;
    for (const ConfigKey& k : kConfigKeys) {
      if (strcmp(key, k.key) != 0) continue;
      if (!k.buffer) _NeededSpace = ParseNeededSize(value);  // 64-bit: sizes above 2 GB stay whole
      else if (!CopyValue(k.buffer, k.size, value)) cut += std::string(cut.empty() ? "" : ", ") + k.key;
      break;
    }
  }
  fclose(f);
  if (!cut.empty()) DebugAlert(("config.txt: too long, shortened: " + cut).c_str());
}
