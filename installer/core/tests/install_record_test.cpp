/*
 * Checks the install record, a text file that starts with a date field and a version and gains a
 * line for each installed set, along with the folder question and the simple copy used beside it.
 * Most tests make a record in a temporary tree, call one of the record's functions and compare the
 * whole text after the date, which AfterDate strips because it depends on the clock. The round
 * trip test works on one file throughout, so its steps depend on their order. One case runs in a
 * child process under another user id, since it needs a file that the caller may not read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "installer/core/CustomInfoAboutSets.h"
#include "installer/core/tests/TempTree.h"

namespace {

// The text after the date field, which changes with the clock.
std::string AfterDate(const std::string& text) {
  // The key is 8 characters long, so for "datestr:123;x" the scan stops at index 11, on the
  // semicolon, and "x" is returned. At least one digit is required. A text that does not fit fails
  // the test and gives an empty string.
  const std::string key = "datestr:";
  size_t end = key.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  bool ok = text.compare(0, key.size(), key) == 0 && end > key.size() && end < text.size() && text[end] == ';';
  EXPECT_TRUE(ok) << text;
  return ok ? text.substr(end + 1) : std::string();
}

TEST(InstallerRecord, CreateRefreshAndAddRoundTrip) {
  TempTree t;
  std::string db = t / "Updatings.db";
  EXPECT_EQ(CreateDBIfNeed(db, "1.2"), 1);
  EXPECT_EQ(AfterDate(ReadText(db)), "lastvers:1.2;;;;;;;;;");
  // Skips the 8 characters of "datestr:"; stoll then stops at the semicolon. A new record is dated
  // one day, 86400 seconds, back. With creation at 1000000 and this clock read at 1000002, the
  // stamp is 913600 and the upper bound 913602, inside the 5 seconds allowed.
  long long stamp = std::stoll(ReadText(db).substr(8));
  long long now = static_cast<long long>(time(nullptr));
  EXPECT_LE(stamp, now - 86400);
  EXPECT_GE(stamp, now - 86400 - 5);
  // A valid record gives 0 and keeps its version: the steps below still expect 1.2, not 9.9.
  EXPECT_EQ(CreateDBIfNeed(db, "9.9"), 0);

  const std::string head = "lastvers:1.2;;;;;;;;;";
  struct Step {
    const char* id;
    const char* name;
    int count;
    std::string expected;  // after the date
  } steps[] = {
      {"7", "Frost", 3, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 3;"},
      {"7", "Frost", 3, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 3;"},
      {"7", "Frost", 1, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 1;"},
      // A longer count widens its field rather than losing digits.
      {"7", "Frost", 123456, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 123456;"},
      {"7", "Frost", 5, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 5     ;"},
      {"x", "Odd", 2, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 5     ;"
                             "\ninstalledset: x;installedname: Odd;installedanswer: 0;installeddown: 2;"},
      {"x", "Odd", 2, head + "\ninstalledset: 7;installedname: Frost;installedanswer: 0;installeddown: 5     ;"
                             "\ninstalledset: x;installedname: Odd;installedanswer: 0;installeddown: 2;"
                             "\ninstalledset: x;installedname: Odd;installedanswer: 0;installeddown: 2;"},
  };
  // Each step continues from the file the last one left. The count for set 7 is rewritten in
  // place: 123456 widens the field to six characters, so the later 5 is followed by five spaces.
  // The id "x" is not a number, and adding it twice gives two lines instead of an update.
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.id) + " " + std::to_string(s.count));
    EXPECT_TRUE(AddSetsInstallInfo(db, s.id, s.name, s.count));
    EXPECT_EQ(AfterDate(ReadText(db)), s.expected);
  }
}

TEST(InstallerRecord, RefreshOfAFileWithoutVersionKeepsItAll) {
  TempTree t;
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // refresh puts "lastvers:0;", 11 characters, before these 10, which makes the 21 expected below.
  std::string db = t.File("Updatings.db", std::string("old\0stuff;", 10));
  EXPECT_TRUE(RefreshUpdatingDate(db));
  EXPECT_EQ(AfterDate(ReadText(db)), std::string("lastvers:0;old\0stuff;", 21));
  EXPECT_FALSE(RefreshUpdatingDate(t / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(t / "missing.db"));
}

TEST(InstallerRecord, WriteFailuresAndUnreadableFilesAreReportedBesideTheResult) {
  TempTree t;
  chmod(t.root().c_str(), 0755);
  const std::string locked = t.File("Open/Updatings.db", "only its owner reads this");
  // Anyone may write in the folder, so the other user could replace the file even without being
  // able to read it. That makes the check that it is never rewritten a real one.
  chmod((t / "Open").c_str(), 0777);
  chmod(locked.c_str(), 0600);
  // As the record says: 1 when the file was missing or not valid; whether
  // it is there now is the error's to say.
  struct Row {
    const char* what;
    std::string path;
    bool asAnotherUser;
    int result, error;
  } rows[] = {
      {"its folder is missing", t / "no/such/Updatings.db", false, 1, ENOENT},
      {"a folder has its name", t.Dir("Updatings.db"), false, 1, EISDIR},
      {"it cannot be read", locked, true, 1, EACCES},
      {"created", t / "Open/New.db", false, 1, 0},
      {"valid", t / "Open/New.db", false, 0, 0},
  };
  bool switched = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.asAnotherUser && geteuid() != 0) {  // this process would read its own file
      switched = false;
      continue;
    }
    if (!row.asAnotherUser) {
      int error = -1;
      EXPECT_EQ(CreateDBIfNeed(row.path, "1.0", &error), row.result);
      EXPECT_EQ(error, row.error);
      continue;
    }
    // Giving up the user id cannot be undone here, so a child does it and answers by exit code: 0
    // for a match, 1 for a mismatch, 77 when it may not switch.
    const pid_t child = fork();
    if (child == 0) {
      int error = -1;
      // The group goes first, because after the user id is dropped the process has no right left
      // to change its group.
      if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(77);
      const int result = CreateDBIfNeed(row.path, "1.0", &error);
      _exit(result == row.result && error == row.error ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) switched = false;
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadText(locked), "only its owner reads this");  // never rewritten
  }
  EXPECT_FALSE(AddSetsInstallInfo(t / "no/such/Updatings.db", "1", "A", 1));
  EXPECT_TRUE(std::filesystem::is_directory(t / "Updatings.db"));
  // The skip comes last so that the other rows and checks have run by then.
  if (!switched) GTEST_SKIP() << "reading as another user needs the right to switch users";
}

TEST(InstallerRecord, TheFolderQuestion) {
  TempTree t;
  std::vector<std::string> asked;
  auto answer = [&](bool yes) {
    return [&asked, yes](const std::string& q) {
      asked.push_back(q);
      return yes;
    };
  };
  // The percent signs would garble the question if the path were ever used as a format string.
  std::string folder = t.Dir("Sets 100%s%n") + "/";
  EXPECT_EQ(IsUpdatingDBHere(folder, answer(false)), 0);
  EXPECT_EQ(IsUpdatingDBHere(folder, answer(true)), 1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "The Path " + folder +
                          " doesnt contain Updatings.db file.\n Do you want to install textures here anyway?");
  t.File("Sets 100%s%n/Updatings.db", "datestr:1;");
  EXPECT_EQ(IsUpdatingDBHere(folder, answer(false)), 1);
  // Still two questions: with the record in place the folder is accepted without asking, so the
  // "no" above has no effect.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(IsUpdatingDBHere("", answer(true)), 0);
}

TEST(InstallerRecord, SimpleCopyOfAFileAndAFolder) {
  TempTree t;
  t.File("src/Sets/a.tslset", "A");
  t.File("src/one.txt", "1");
  std::string dest = t.Dir("dest");
  // The source keeps its own last name below the destination, for a folder with its contents as
  // for a single file.
  EXPECT_EQ(CopyFileSimple(t / "src/Sets", dest), 0);
  EXPECT_EQ(CopyFileSimple(t / "src/one.txt", dest), 0);
  EXPECT_EQ(ReadText(dest + "/Sets/a.tslset"), "A");
  EXPECT_EQ(ReadText(dest + "/one.txt"), "1");
  EXPECT_NE(CopyFileSimple(t / "src/none", dest), 0);
}

}  // namespace
