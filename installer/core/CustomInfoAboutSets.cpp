/*
 * Keeps the text database of installed sets, a run of "key:value;" fields with a date and a
 * version in front and one record per set behind them. Each change reads the whole file, edits the
 * text in memory and writes it back through WriteFileDurably. Adding a set ends by refreshing the
 * date, which reads the file again, so the record has to be written first.
 */
#include "installer/core/CustomInfoAboutSets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "host/Strings.h"
#include "installer/core/CopyEngine.h"
#include "installer/core/WholeFile.h"
#include "platform/mac/DurableFile.h"

const char kUpdatingsFile[] = "Updatings.db";

namespace {

const char kLastVers[] = "lastvers:";
const char kSetKey[] = "installedset:";
const char kDownKey[] = "installeddown";

std::string DateField() {
  // Wide enough for any time: never cut.
  long long stamp = static_cast<long long>(std::time(nullptr)) - 86400;
  // A clock less than a day past the epoch would give a negative stamp; it becomes 0.
  return "datestr:" + std::to_string(stamp < 0 ? 0 : stamp) + ";";
}

std::string SetRecord(const std::string& idText, const std::string& name, int count) {
  return "installedset: " + idText + ";installedname: " + name +
         ";installedanswer: 0;installeddown: " + std::to_string(count) + ";";
}

int ReadNumber(const std::string& text, size_t at) {
  int value = 0;
  StrGetInt(text.c_str() + at, &value);
  return value;
}

int WriteError(const std::string& path, const std::string& bytes) { return WriteFileDurably(path, bytes, 0644); }
bool Write(const std::string& path, const std::string& bytes) { return WriteError(path, bytes) == 0; }

// Something is there (a file we could not read is not rewritten).
bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link with a missing target still counts as there.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

int CreateDBIfNeed(const std::string& path, const std::string& version, int* error) {
  std::string text;
  const bool read = ReadWholeFile(path, &text);
  // Saved at once, because the lstat in Exists may overwrite errno.
  const int readError = errno;
  int err = 0;
  if (read && text.find(kLastVers) != std::string::npos) {
    err = 0;
  } else if (!read && Exists(path)) {
    err = readError ? readError : EIO;  // there, but not read whole: left as it is
  } else {
    err = WriteError(path, DateField() + kLastVers + version + ";" + ";;;;;;;;");
    if (error) *error = err;
    return 1;
  }
  if (error) *error = err;
  // 1 does not promise a new file: one that is there but unreadable also gives 1, with the reason
  // in error.
  return read ? 0 : 1;
}

bool RefreshUpdatingDate(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  size_t at = text.find(kLastVers);
  // Everything before the version field is dropped, the old date with it. Text without that field
  // is kept whole behind "lastvers:0;".
  std::string rest = at == std::string::npos ? std::string(kLastVers) + "0;" + text : text.substr(at);
  return Write(path, DateField() + rest);
}

int IsUpdatingDBHere(const std::string& folder, const std::function<bool(const std::string&)>& yesNo) {
  if (folder.empty()) return 0;
  std::string text;
  // The name is appended as it stands, so folder must end with a slash.
  if (ReadWholeFile(folder + kUpdatingsFile, &text)) return 1;
  // The path is data, never a format.
  static const char kQuestion[] =
      "The Path %s doesnt contain Updatings.db file.\n Do you want to install textures here anyway?";
  int size = std::snprintf(nullptr, 0, kQuestion, folder.c_str());
  if (size < 0) return 0;
  std::vector<char> question(static_cast<size_t>(size) + 1);
  std::snprintf(question.data(), question.size(), kQuestion, folder.c_str());
  return yesNo && yesNo(question.data()) ? 1 : 0;
}

bool AddSetsInstallInfo(const std::string& path, const std::string& idText, const std::string& name,
                        int count) {
  std::string text;
  bool existed = ReadWholeFile(path, &text);
  if (!existed && Exists(path)) return false;
  int wanted = 0;
  StrGetInt(idText.c_str(), &wanted);
  bool found = false, changed = false;
  size_t at = 0;
  while (existed && (at = text.find(kSetKey, at)) != std::string::npos) {
    at += sizeof kSetKey - 1;
    // An id that reads as 0 matches no record, so its set is always appended as a new one.
    if (wanted == 0 || ReadNumber(text, at) != wanted) continue;
    size_t down = text.find(kDownKey, at);
    size_t colon = down == std::string::npos ? down : text.find(':', down);
    if (colon == std::string::npos) continue;
    found = true;
    if (ReadNumber(text, colon + 1) == count) break;
    size_t end = text.find(';', colon + 1);
    if (end == std::string::npos) end = text.size();
    // Blank the old value, digits from its second byte; a longer count
    // widens the field instead of being cut.
    std::string value = " " + std::to_string(count);
    // With " 120" stored, a count of 7 becomes " 7" padded to the same four characters, while 1500
    // makes the field five long.
    if (value.size() < end - colon - 1) value.resize(end - colon - 1, ' ');
    text.replace(colon + 1, end - colon - 1, value);
    changed = true;
    at = colon + 1;
  }
  bool ok = true;
  if (!found) {
    if (existed) text += "\n";
    text += SetRecord(idText, name, count);
    changed = true;
  }
  if (changed) ok = Write(path, text);
  // The refresh comes first in the condition so that the date is renewed even when the record's
  // write failed.
  return RefreshUpdatingDate(path) && ok;
}

int CopyFileSimple(const std::string& source, const std::string& destFolder) {
  CopyControl control;
  // The failed item's path is lost with the local control; the caller gets only the errno value.
  return CopyItemTopLevel(source, destFolder, control);
}
