/*
 * Runs the install copy on real temporary folders and mounted volumes and judges it by what is on
 * disk afterwards. Some tests go from settings through PrepareCopy to a plan and its run; others
 * call CopyItemTopLevel directly. The interruption tests replace entries of the table behind
 * DurableFileSystemCalls() and run the copy in a forked child that stops itself at a chosen call,
 * where its parent kills or continues it. The replacements read globals, which must be set before
 * a copy and reset before the next; a forked child changes only its own copies.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "installer/core/CopyEngine.h"
#include "installer/core/CopyProc.h"
#include "installer/core/Directories.h"
#include "installer/core/tests/TempTree.h"
#include "platform/mac/DurableFile.h"
#include "platform/mac/InstallLock.h"

#include <thread>

namespace {

// The installer's resources: the common folder and its variants, each with
// a marker file saying which one it is.
std::string MakeResources(const TempTree& t) {
  // The common variant.txt says "common", so a variant that was left out, or copied before the
  // common folder, shows up as the wrong marker.
  t.File("Resources/Quillmark/common.txt", "common");
  t.File("Resources/Quillmark/variant.txt", "common");
  t.File("Resources/CS3/Quillmark/variant.txt", "CS3");
  t.File("Resources/CS5/Quillmark/variant.txt", "CS5");
  t.File("Resources/CC2014/Quillmark/variant.txt", "CC2014");
  return t / "Resources";
}

// Keeps the alerts in the order they come, so a test compares wording, number and sequence at
// once. The function from fn() holds a pointer to this object, which must outlive it and not be
// moved meanwhile.
struct Alerts {
  std::vector<std::string> texts;
  std::function<void(const std::string&)> fn() {
    return [this](const std::string& s) { texts.push_back(s); };
  }
};

// A refusal by PrepareCopy also comes back as Failed, but control has not been used then and its
// failedItem says nothing; the reason is in the alerts.
CopyResult CopyInto(const CopySetup& setup, Alerts& alerts, CopyControl& control) {
  CopyPlan plan;
  if (!PrepareCopy(setup, alerts.fn(), &plan)) return CopyResult::Failed;
  return RunCopyPlan(plan, control);
}

// The installs' lock files beside their items, ".NAME.lock", which stay.
bool IsLockFile(const std::string& name) {
  // More than six characters means at least one between the leading dot and ".lock": ".a.lock" has
  // seven and counts, "..lock" has six and does not.
  return name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0;
}

// The names in a folder, hidden temporaries included, lock files not.
std::set<std::string> Names(const std::string& folder) {
  // Looks at one level only. A missing folder makes the iterator throw, so callers test for the
  // folder first where it may be absent.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (!IsLockFile(e.path().filename())) names.insert(e.path().filename());
  return names;
}

// Every entry below a folder, by its path there: type and mode, owner, and
// the bytes of a file or the target of a link.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Equal maps mean the same entries with the same types, modes, owners, bytes and link targets;
  // times and inode numbers are not compared. A missing root sets ec and gives an empty map, so
  // "nothing installed yet" compares like any other state.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    const std::string path = it->path().string();
    // lstat describes a link itself, so a link is not taken for the file it names. An entry that
    // cannot be examined is left out.
    if (IsLockFile(it->path().filename()) || lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode)) what += " " + ReadText(path);
    if (S_ISLNK(st.st_mode)) what += " -> " + std::filesystem::read_symlink(path).string();
    // Without the root the keys start with "/", as in "/Quillmark/common.txt", and trees under
    // different folders can be compared, such as a reference install and the one under test.
    out[path.substr(root.size())] = what;
  }
  return out;
}

// Names of the one temporary pattern anywhere below a folder.
std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (IsDurableTemporaryName(it->path().filename().c_str())) found.push_back(it->path().string());
  return found;
}

// Big-endian turns codes 1 and 5 from CS5 to CS3, while code 10 stays at CC2014; kFindStopped
// gives CS5, the same as code 1.
TEST(InstallerCopy, TheVariantsByVersionCodeAndByteOrder) {
  struct Row {
    int8_t code;
    bool bigEndian;
    const char* marker;
  } rows[] = {
      {1, false, "CS5"},  {2, false, "CS3"},     {3, false, "CS3"},     {4, false, "CS3"},
      {5, false, "CS5"},  {6, false, "CS5"},     {7, false, "CS5"},     {8, false, "CC2014"},
      {9, false, "CC2014"}, {10, false, "CC2014"}, {kFindStopped, false, "CS5"},
      {5, true, "CS3"},   {1, true, "CS3"},      {10, true, "CC2014"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + (row.bigEndian ? " big-endian" : ""));
    // A fresh tree for each row: over an earlier row's variant.txt, a copy that did nothing could
    // pass.
    TempTree t;
    CopySetup setup{MakeResources(t), "Quillmark", row.bigEndian, row.code, t.Dir("Plug-Ins")};
    Alerts alerts;
    CopyControl control;
    EXPECT_EQ(CopyInto(setup, alerts, control), CopyResult::Done);
    EXPECT_TRUE(alerts.texts.empty());
    // The variant's file has to win over the common one of the same name, while the file that only
    // the common folder has must be there too.
    EXPECT_EQ(ReadText(t / "Plug-Ins/Quillmark/variant.txt"), row.marker);
    EXPECT_EQ(ReadText(t / "Plug-Ins/Quillmark/common.txt"), "common");
  }
}

// The alerts must match in full, in number and order. A missing variant is not treated alike for
// all codes: without CS5 the install fails with two alerts, without CC2014 it gives one alert and
// still ends as Done.
TEST(InstallerCopy, MissingFoldersAndBadSettingsAreTold) {
  struct Row {
    const char* name;
    const char* store;
    const char* destination;  // below the tree; "/" itself when null
    std::vector<const char*> remove;
    int8_t code;
    CopyResult result;
    std::vector<const char*> alerts;
  } rows[] = {
      {"no destination", "Quillmark", nullptr, {}, 1, CopyResult::Failed, {"No destination folder"}},
      {"no common source", "Quillmark", "P", {"Resources/Quillmark"}, 1, CopyResult::Failed, {"No source folder"}},
      {"no variant", "Quillmark", "P", {"Resources/CS5"}, 1, CopyResult::Failed,
       {"No CS5 source folder!", "No source folder"}},
      {"no CC2014 variant", "Quillmark", "P", {"Resources/CC2014"}, 9, CopyResult::Done, {"No source folder!"}},
      {"a path as Subfolder", "../Quillmark", "P", {}, 1, CopyResult::Failed,
       {"The Subfolder setting of config.txt must be a single folder name"}},
      {"nested Subfolder", "CS5/Quillmark", "P", {}, 1, CopyResult::Failed,
       {"The Subfolder setting of config.txt must be a single folder name"}},
      {"empty Subfolder", "", "P", {}, 1, CopyResult::Failed,
       {"The Subfolder setting of config.txt must be a single folder name"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree t;
    std::string resources = MakeResources(t);
    for (const char* gone : row.remove) std::filesystem::remove_all(t / gone);
    // The folder P does not exist yet, which is no error by itself: the row without the CC2014
    // variant still ends in Done.
    std::string destination = row.destination ? t / row.destination : "/";
    Alerts alerts;
    CopyControl control;
    EXPECT_EQ(CopyInto({resources, row.store, false, row.code, destination}, alerts, control), row.result);
    EXPECT_EQ(alerts.texts, std::vector<std::string>(row.alerts.begin(), row.alerts.end()));
  }
  // Paths no folder can have: the whole too long, or one name.
  TempTree t;
  const std::string resources = MakeResources(t);
  // Grown in names of 200 characters, each allowed by itself, and then cut to exactly 4245, so
  // that only the total is too long. The other destination has a single name of 256 characters,
  // one above the usual Linux limit of 255.
  std::string longPath = t.root();
  while (longPath.size() < 4245) longPath += "/" + std::string(200, 'd');
  for (const std::string& destination : {longPath.substr(0, 4245), t / std::string(256, 'n')}) {
    SCOPED_TRACE(destination.size());
    Alerts alerts;
    CopyControl control;
    EXPECT_EQ(CopyInto({resources, "Quillmark", false, 1, destination}, alerts, control), CopyResult::Failed);
    EXPECT_EQ(alerts.texts, std::vector<std::string>{"The destination path is too long."});
    // This is the first folder of the long path; finding it would mean that folders were being
    // made before the length was checked.
    EXPECT_FALSE(std::filesystem::exists(t / std::string(200, 'd')));  // nothing made
  }
}

// Whether an ordinary user (no account, no groups) reads the file: a child
// that switches to that user; -1 when it cannot switch.
int OrdinaryUserReads(const std::string& path, const std::string& bytes) {
  // A child does the switch because the test process could not get its rights back afterwards. It
  // leaves with _exit, which keeps it out of the test runner's own shutdown.
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first, then the gid, then the uid: once the uid is given up, changing the groups
    // would be refused. Exit code 77 is kept for this case, apart from 0 for the right bytes and 1
    // for others.
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(77);
    _exit(ReadText(path) == bytes ? 0 : 1);
  }
  int status = 0;
  // A failed fork or wait, or a child ended by a signal, counts as "cannot read", so the test
  // fails then instead of being skipped.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 0;
  return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status) == 0;
}

// The made folders must be 0755 under either umask. A plain mkdir with mode 0777 gives 0755 under
// 022 but only 0700 under 077, so the second round shows whether the engine makes up for the
// umask.
TEST(InstallerCopy, AMissingDestinationIsMadeWithItsParents) {
  bool userChecked = true;
  // An administrator's tight umask narrows no folder the install makes.
  for (mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    TempTree t;
    // Other users must be able to pass through the root of the tree, or OrdinaryUserReads could
    // not reach the installed file.
    chmod(t.root().c_str(), 0755);
    std::string resources = MakeResources(t);
    Alerts alerts;
    CopyControl control;
    // 0711 differs from the 0755 that the install gives its own folders, so a chmod of an existing
    // parent would show; the execute bit still lets other users through.
    chmod(t.Dir("Volume").c_str(), 0711);
    // The umask belongs to the whole process, so it is changed just around the copy and put back
    // before anything else is made.
    const mode_t old = umask(mask);
    // The trailing slash is part of the test: the item must still land directly below the named
    // folder.
    EXPECT_EQ(CopyInto({resources, "Quillmark", false, 1, t / "Volume/Applications/Quillmark/"}, alerts, control),
              CopyResult::Done);
    umask(old);
    const std::string installed = t / "Volume/Applications/Quillmark/Quillmark/common.txt";
    EXPECT_EQ(ReadText(installed), "common");
    for (const char* made :
         {"Volume/Applications", "Volume/Applications/Quillmark", "Volume/Applications/Quillmark/Quillmark"}) {
      struct stat st;
      ASSERT_EQ(stat((t / made).c_str(), &st), 0) << made;
      EXPECT_EQ(st.st_mode & 07777, 0755u) << made;
    }
    struct stat st;
    ASSERT_EQ(stat((t / "Volume").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0711u);  // an existing folder keeps its mode
    // Only root can switch users. The modes have been checked by now, so without root just the
    // reading is left out, and the skip waits until both rounds are over.
    if (geteuid() != 0) {
      userChecked = false;
      continue;
    }
    const int reads = OrdinaryUserReads(installed, "common");
    if (reads < 0) userChecked = false;
    else EXPECT_EQ(reads, 1) << "an ordinary user cannot read the installed file";
  }
  if (!userChecked) GTEST_SKIP() << "reading as an ordinary user needs the right to switch users";
}

// Each row prepares a clash in a fresh destination and installs the same source over it. A file
// replaces a file, and a link is itself replaced while what it points at stays untouched; a file
// and a folder in each other's place fail the install and the user's content remains.
TEST(InstallerCopy, ReplaceMergeClashesAndLinks) {
  TempTree t, outside;
  std::string resources = MakeResources(t);
  t.File("Resources/Quillmark/run.sh", "#!/bin/sh\n");
  // 0700 on purpose: the installed mode follows from the executable bit alone, so this must come
  // out as 0755 and not as a copy of 0700, and common.txt as 0644.
  chmod((t / "Resources/Quillmark/run.sh").c_str(), 0700);
  t.Link("Resources/Quillmark/current", "common.txt");
  std::string secret = outside.File("secret.txt", "keep");
  struct Row {
    const char* name;
    std::function<void(const TempTree&)> before;
    CopyResult result;
    std::function<void(const TempTree&)> check;
  } rows[] = {
      {"replace and merge",
       [](const TempTree& d) {
         d.File("Quillmark/variant.txt", "old");
         d.File("Quillmark/user.txt", "mine");
       },
       CopyResult::Done,
       [](const TempTree& d) {
         EXPECT_EQ(ReadText(d / "Quillmark/variant.txt"), "CS5");
         EXPECT_EQ(ReadText(d / "Quillmark/user.txt"), "mine");
       }},
      {"a folder where a file goes",
       [](const TempTree& d) { d.File("Quillmark/variant.txt/inside.txt", "mine"); },
       CopyResult::Failed,
       [](const TempTree& d) { EXPECT_EQ(ReadText(d / "Quillmark/variant.txt/inside.txt"), "mine"); }},
      {"a file where a folder goes",
       [](const TempTree& d) { d.File("Quillmark", "mine"); },
       CopyResult::Failed,
       [](const TempTree& d) { EXPECT_EQ(ReadText(d / "Quillmark"), "mine"); }},
      {"a link to a file in the target",
       [&](const TempTree& d) { d.Link("Quillmark/variant.txt", secret); },
       CopyResult::Done,
       [&](const TempTree& d) {
         EXPECT_FALSE(IsLink(d / "Quillmark/variant.txt"));
         EXPECT_EQ(ReadText(d / "Quillmark/variant.txt"), "CS5");
         EXPECT_EQ(ReadText(secret), "keep");
       }},
      {"a link to a folder in the target",
       [&](const TempTree& d) { d.Link("Quillmark", outside.root()); },
       CopyResult::Done,
       [&](const TempTree& d) {
         EXPECT_FALSE(IsLink(d / "Quillmark"));
         EXPECT_EQ(ReadText(d / "Quillmark/variant.txt"), "CS5");
         // A copy that followed the link would have put its files here, beside secret.txt.
         EXPECT_EQ(Names(outside.root()), std::set<std::string>{"secret.txt"});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree dest;
    row.before(dest);
    Alerts alerts;
    CopyControl control;
    mode_t old = umask(022);
    CopyResult result = CopyInto({resources, "Quillmark", false, 1, dest.root()}, alerts, control);
    umask(old);
    EXPECT_EQ(result, row.result);
    row.check(dest);
    // A failure is named by its path in the destination, and the text for the user has to contain
    // that same path.
    if (result == CopyResult::Failed) {
      EXPECT_NE(control.failedItem.find(dest.root()), std::string::npos);
      EXPECT_NE(CopyFailureText(control).find(control.failedItem), std::string::npos);
    } else {
      // The source's link stays a link; modes by the executable bit.
      ASSERT_TRUE(IsLink(dest / "Quillmark/current"));
      EXPECT_EQ(std::filesystem::read_symlink(dest / "Quillmark/current"), "common.txt");
      struct stat st;
      ASSERT_EQ(stat((dest / "Quillmark/run.sh").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0755u);
      ASSERT_EQ(stat((dest / "Quillmark/common.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    // In the row with a file in the folder's place Quillmark is no directory, and listing it would
    // throw.
    if (std::filesystem::is_directory(dest / "Quillmark")) {
      for (const std::string& name : Names(dest / "Quillmark")) EXPECT_NE(name[0], '.') << name;  // no temporary left
    }
  }
}

// A tree copied into itself would keep finding its own output. The destinations are a folder below
// the source, the source itself and a folder deeper down; each gives EINVAL and nothing is added.
TEST(InstallerCopy, ADestinationInsideTheSourceIsRefused) {
  TempTree t;
  std::string resources = MakeResources(t);
  struct Case {
    const char* source;
    const char* destination;
  } cases[] = {{"Resources", "Resources/Quillmark"},
               {"Resources/Quillmark", "Resources/Quillmark"},
               {"Resources/Quillmark", "Resources/Quillmark/deeper/still"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    std::string destination = t.Dir(c.destination);
    std::set<std::string> before = Names(destination);
    CopyControl control;
    EXPECT_EQ(CopyItemTopLevel(t / c.source, destination, control), EINVAL);
    EXPECT_EQ(Names(destination), before);
  }
}

// The stop is asked for in the progress callback at entry k, so it comes at the same point in each
// run. With k = 4, Stop is called as the fourth name is shown; that entry still counts and a fifth
// is not begun, so both counters end at 4.
TEST(InstallerCopy, AStopLeavesTheEarlierInstallAsItWas) {
  TempTree t;
  std::string resources = MakeResources(t);
  // With common.txt and variant.txt this makes eleven files, so a stop at the fourth entry leaves
  // plenty uncopied.
  for (int i = 0; i < 9; ++i) t.File("Resources/Quillmark/f" + std::to_string(i) + ".txt", "x");
  for (bool earlier : {false, true}) {
    for (size_t k : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(k) + (earlier ? " over an earlier install" : ""));
      TempTree dest;
      if (earlier) {
        dest.File("Quillmark/common.txt", "the earlier one");
        dest.File("Quillmark/mine.txt", "the user's");
      }
      // Empty when there was no earlier install; then even an empty Quillmark folder left behind
      // makes the comparison below fail.
      const auto before = Snapshot(dest.root());
      CopyPlan plan;
      Alerts alerts;
      ASSERT_TRUE(PrepareCopy({resources, "Quillmark", false, 10, dest.root()}, alerts.fn(), &plan));
      CopyTask task;
      std::vector<std::string> shown;
      bool finished = false;
      // The "main thread" runs posts at once; Stop only sets the flag.
      ASSERT_TRUE(task.Start(plan, [](std::function<void()> f) { f(); },
                             [&](const std::string& name) {
                               shown.push_back(name);
                               if (shown.size() == k) task.Stop();
                             },
                             [&] { finished = true; }, alerts.fn()));
      // The callbacks fill shown and finished, so the test reads them only after Finish has
      // returned.
      EXPECT_EQ(task.Finish(), CopyResult::Stopped);
      EXPECT_TRUE(finished);
      EXPECT_EQ(task.ItemsCopied(), k);  // the entry in progress is the last
      EXPECT_EQ(shown.size(), k);
      EXPECT_EQ(Snapshot(dest.root()), before);  // nothing of the stopped copy is left
    }
  }
}

// How far the copy gets depends on timing, so any extent is accepted, from no item to a complete
// one. Ruled out are a file cut short and a temporary left behind once the destructor has
// returned.
TEST(InstallerCopy, ClosingDuringTheCopyStopsAndWaits) {
  TempTree t, dest;
  std::string resources = MakeResources(t);
  for (int i = 0; i < 40; ++i) t.File("Resources/Quillmark/f" + std::to_string(i) + ".txt", std::string(5000, 'x'));
  CopyPlan plan;
  Alerts alerts;
  ASSERT_TRUE(PrepareCopy({resources, "Quillmark", false, 1, dest.root()}, alerts.fn(), &plan));
  {
    CopyTask task;
    ASSERT_TRUE(task.Start(plan, [](std::function<void()> f) { f(); }, [](const std::string&) {}, [] {},
                           alerts.fn()));
  }  // the window went: stopped and joined here
  if (std::filesystem::exists(dest / "Quillmark")) {
    for (const std::string& name : Names(dest / "Quillmark")) {
      EXPECT_NE(name[0], '.') << name;
      if (name[0] == 'f') { EXPECT_EQ(ReadText(dest / ("Quillmark/" + name)).size(), 5000u) << name; }
    }
  }
}

// What an install makes of the payload: a file per kind of entry, a large
// file, a link, an executable, and the plug-in's presets folder.
std::string MakePayload(const TempTree& t, const std::string& root, size_t bigBytes, char fill) {
  // fill tells two payloads apart: 'o' gives "common o" and 'n' gives "common n", so a later check
  // shows which one a file came from. root lets both live in one TempTree; the result is the path
  // of that root's Quillmark folder.
  t.File(root + "/Quillmark/common.txt", std::string("common ") + fill);
  t.File(root + "/Quillmark/Tesserlace/Presets/Basic/Frost.tslset", std::string("frost ") + fill);
  t.Dir(root + "/Quillmark/Tesserlace/Presets/User");
  t.File(root + "/Quillmark/Tesserlace.plugin/Contents/Info", std::string("info ") + fill);
  t.File(root + "/Quillmark/run.sh", "#!/bin/sh\n");
  chmod((t / (root + "/Quillmark/run.sh")).c_str(), 0700);
  t.Link(root + "/Quillmark/current", "common.txt");
  std::string big(bigBytes, fill);
  // Marks the start of each 4096-byte block: block 0 with 'a', block 1 with 'b', block 26 with 'a'
  // again. Neighbouring blocks that were swapped then change the contents, though the length stays
  // right.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  t.File(root + "/Quillmark/Tesserlace.plugin/Contents/Linux/big.bin", big);
  return t / (root + "/Quillmark");
}

// The earlier install a later one must keep as it was: an older payload,
// and what its users put there since; *otherOwner: a user's preset got
// another owner (that takes the right).
void MakeEarlierInstall(const std::string& dest, const std::string& oldPayload, bool* otherOwner = nullptr) {
  CopyControl control;
  // The engine itself makes the earlier tree, so it has the modes and folders a real install
  // leaves. A failed ASSERT ends only this helper; the caller goes on.
  ASSERT_EQ(CopyItemTopLevel(oldPayload, dest, control), 0) << CopyFailureText(control);
  const std::string user = dest + "/Quillmark/Tesserlace/Presets/User";
  std::ofstream(user + "/Mine.tslset") << "a user's preset";
  // Giving a file away normally needs root. A refusal is only reported back, and the caller then
  // leaves out its check of the owner.
  const bool chowned = chown((user + "/Mine.tslset").c_str(), 12345, 12345) == 0;
  if (otherOwner) *otherOwner = chowned;
  std::filesystem::create_directories(user + "/Winter");
  std::ofstream(user + "/Winter/Snow.tslset") << "in a folder of the user's";
  // Lies outside Presets/User, so it is kept in the other way: carried over as a single entry and
  // not along with the users' folder.
  std::ofstream(dest + "/Quillmark/notes.txt") << "put there by hand";
}

// The durable writes' calls, counted; the process stops itself at one of
// them (its parent then kills it), so that a kill lands exactly there.
int gSteps = 0, gStopAt = 0;
bool gNoUnnamed = false;  // as on a file system without unnamed files
// Runs before the real call, so a stop at step n leaves n - 1 calls done and the nth not begun. A
// gStopAt of 0 or -1 matches nothing, because the count is at least 1 when compared.
void Step() {
  if (++gSteps == gStopAt) raise(SIGSTOP);
}
// Puts a counting wrapper in front of five calls; renameat2 is not among them, so an exchange is
// no step. The real table is kept in a static because the wrappers have to convert to plain
// function pointers and so cannot capture it.
void TrapDurableWrites() {
  static const DurableFileCalls real = DurableFileSystemCalls();
  DurableFileCalls calls = real;
  calls.openat = [](int d, const char* n, int f, mode_t m) {
    Step();
    // O_TMPFILE includes the bit of O_DIRECTORY, so testing for any common bit would also refuse
    // plain folder opens; all its bits must be set. The refused attempt has already counted as a
    // step.
    if (gNoUnnamed && (f & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
    return real.openat(d, n, f, m);
  };
  calls.write = [](int fd, const void* p, size_t n) { return Step(), real.write(fd, p, n); };
  calls.fsync = [](int fd) { return Step(), real.fsync(fd); };
  calls.linkat = [](int a, const char* b, int c, const char* d, int f) { return Step(), real.linkat(a, b, c, d, f); };
  calls.renameat = [](int a, const char* b, int c, const char* d) { return Step(), real.renameat(a, b, c, d); };
  DurableFileSystemCalls() = calls;
}

// Results of a child's checks: each failed one is printed and counted.
struct ChildChecks {
  // Takes the place of EXPECT inside the volume bodies, since a failure that gtest records in a
  // child process does not reach the parent. The count is the body's result, with 0 when every
  // check held.
  int failed = 0;
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    ++failed;
  }
};

// The entries of the destination but the installed item: only names a later
// install recognises and removes.
bool OnlyRecognisableLeftovers(const std::string& dest) {
  for (const std::string& name : Names(dest))
    if (name != "Quillmark" && !IsDurableTemporaryName(name.c_str())) return false;
  return true;
}

// Measures undisturbed installs first, then kills ten at chosen steps. After a kill either the
// earlier state is intact or the new tree is already in place; one more install must then give
// exactly what the undisturbed one gave.
TEST(InstallerCopy, AKillAtAnyPointOfTheCopyLeavesTheEarlierInstallAndNoFileAfterTheNext) {
  TempTree t;
  const std::string oldPayload = MakePayload(t, "Old", 64 * 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 4 << 20, 'n');
  const std::string mountPoint = t.Dir("volume");
  std::string kind;
  // 48 MiB has room for the reference, the destination and a half-made copy side by side, each
  // with a big.bin of up to 4 MiB, so lack of space does not get in the way here.
  const int code = RunOnScratchVolume(mountPoint, t.root(), 48 << 20, [&] {
    ChildChecks check;
    const std::string dest = mountPoint + "/Plug-Ins", reference = mountPoint + "/Reference";
    // The earlier install runs through the counting calls too, so gStopAt must not be a reachable
    // step when this is called, or the calling process would stop itself.
    auto fresh = [](const std::string& folder, bool earlier, const std::string& old) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      if (earlier) MakeEarlierInstall(folder, old);
    };
    // How many steps an install takes, and what it makes, without and with
    // an earlier install.
    TrapDurableWrites();
    std::map<std::string, std::string> whole[2];
    int steps[2];
    for (int earlier = 0; earlier < 2; ++earlier) {
      fresh(reference, earlier, oldPayload);
      // Counting begins after fresh, so steps holds only the calls of the install itself; -1 lets
      // it run to its end.
      gSteps = 0;
      gStopAt = -1;
      CopyControl control;
      check(CopyItemTopLevel(newPayload, reference, control) == 0, "the reference install");
      steps[earlier] = gSteps;
      whole[earlier] = Snapshot(reference + "/Quillmark");
    }
    check(whole[1].count("/Tesserlace/Presets/User/Mine.tslset") == 1, "the preset is carried over");
    for (int point = 0; point < 10; ++point) {
      // Even points start from an empty destination, odd ones from an earlier install.
      const int earlier = point % 2;
      // With 41 steps, for example, the kills fall at 1, 11, 21, 31 and 41. The counts were
      // measured with unnamed files, also for the rounds that do without them.
      const int at = 1 + (point / 2) * (steps[earlier] - 1) / 4;  // the first step to the last, five each
      // True for points 2, 3, 6 and 7, so named temporaries are tried both with and without an
      // earlier install.
      gNoUnnamed = point % 4 >= 2;  // half of them with named temporaries
      const std::string where = "kill at step " + std::to_string(at) + (earlier ? " over an earlier install" : "") +
                                (gNoUnnamed ? " with named temporaries" : "");
      fresh(dest, earlier, oldPayload);
      const auto before = Snapshot(dest);
      const pid_t copy = fork();
      if (copy == 0) {
        gSteps = 0;
        gStopAt = at;
        CopyControl control;
        CopyItemTopLevel(newPayload, dest, control);
        _exit(99);  // never reached the step
      }
      int status = 0;
      // WUNTRACED makes the wait return at the stop. SIGKILL then leaves the copy no chance to
      // clean up, and the second wait reaps it, so the next install finds temporaries whose
      // process is gone.
      waitpid(copy, &status, WUNTRACED);
      check(WIFSTOPPED(status), where + ": the copy stopped there");
      kill(copy, SIGKILL);
      waitpid(copy, &status, 0);
      std::map<std::string, std::string> after = Snapshot(dest);
      // Tests the first part of each path, so a temporary folder goes with all below it. In
      // "/.tsl-tmp-7-0-1/Quillmark" the second slash is at 15, which gives 14 characters from
      // index 1; with no second slash the whole rest is taken.
      for (auto it = after.begin(); it != after.end();)
        it = IsDurableTemporaryName(it->first.substr(1, it->first.find('/', 1) - 1).c_str()) ? after.erase(it) : ++it;
      // The last steps come after the new tree went in: then that is there,
      // with the marker its journal names until the next install ends it.
      bool placed = false;
      // The marker alone is enough: a kill during the carry-over leaves a new tree that is in
      // place but not yet equal to the whole one. rfind at position 0 is a test for the prefix.
      if (std::filesystem::is_directory(dest + "/Quillmark"))
        for (const std::string& name : Names(dest + "/Quillmark")) placed |= name.rfind(".tsl-install-", 0) == 0;
      placed |= Snapshot(dest + "/Quillmark") == whole[earlier];
      check(after == before || placed, where + ": the earlier install as it was");
      check(OnlyRecognisableLeftovers(dest), where + ": nothing unrecognisable left");
      gStopAt = -1;
      CopyControl control;
      check(CopyItemTopLevel(newPayload, dest, control) == 0, where + ": the next install " + CopyFailureText(control));
      check(Names(dest) == std::set<std::string>{"Quillmark"}, where + ": the next install leaves only the item");
      check(Temporaries(dest).empty(), where + ": no temporary anywhere");
      check(Snapshot(dest + "/Quillmark") == whole[earlier], where + ": the next install whole");
    }
    return check.failed;
  }, &kind);
  // A machine that refuses private mounts says nothing about the copy, so that is a skip; any
  // other code but 0 fails the test.
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no private mount namespace here (unshare -m refused)";
  RecordProperty("volume", kind);
  EXPECT_EQ(code, 0) << "on " << kind << ": see the failed checks above";
}

// A full volume: the copy fails part-way; the earlier install stays byte for
// byte, no temporary is left and the alert names the whole item.
TEST(InstallerCopy, AFullVolumeKeepsTheEarlierInstallAndNamesTheItem) {
  TempTree t;
  const std::string oldPayload = MakePayload(t, "Old", 64 * 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 8 << 20, 'n');
  const std::string mountPoint = t.Dir("small");
  std::string kind;
  // 6 MiB cannot hold the 8 MiB big.bin whatever else is there, so the copy is bound to run out of
  // space, while the small earlier install fits.
  int code = RunOnScratchVolume(mountPoint, t.root(), 6 << 20, [&] {
    ChildChecks check;
    const std::string dest = mountPoint + "/Plug-Ins";
    std::filesystem::create_directories(dest);
    MakeEarlierInstall(dest, oldPayload);
    const auto before = Snapshot(dest);
    CopyControl control;
    CopyPlan plan{dest, {newPayload}};
    check(RunCopyPlan(plan, control) == CopyResult::Failed, "the copy fails");
    check(control.error == ENOSPC, "for want of space");
    // The final place of the file, not the temporary one its bytes were going to, which would mean
    // nothing to the user.
    const std::string item = dest + "/Quillmark/Tesserlace.plugin/Contents/Linux/big.bin";
    check(control.failedItem == item, "the item is " + control.failedItem);
    check(CopyFailureText(control) == "Cannot copy \"" + item + "\": No space left on device",
          "the alert: " + CopyFailureText(control));
    check(Snapshot(dest) == before, "the earlier install as it was");
    check(Temporaries(dest).empty() && Names(dest) == std::set<std::string>{"Quillmark"}, "nothing left");
    return check.failed;
  }, &kind);
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no private mount namespace here (unshare -m refused)";
  RecordProperty("volume", kind);
  EXPECT_EQ(code, 0) << "on " << kind << ": see the failed checks above";
}

// Files of the new payload replace the old ones and the rest of the old tree stays, even
// gone.html, which only the old payload had. Inode numbers tell a preset that was truly kept from
// a copy with the same bytes.
TEST(InstallerCopy, WhatTheUsersPutThereIsCarriedOverWithItsOwnerAndTheirFolderIsShared) {
  TempTree t;
  const std::string oldPayload = MakePayload(t, "Old", 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 1024, 'n');
  t.File("Old/Quillmark/Tesserlace/Help/gone.html", "only in the old payload");
  TempTree dest;
  bool otherOwner = false;
  MakeEarlierInstall(dest.root(), oldPayload, &otherOwner);
  const std::string user = dest / "Quillmark/Tesserlace/Presets/User";
  struct stat mine;
  ASSERT_EQ(lstat((user + "/Mine.tslset").c_str(), &mine), 0);
  const mode_t mask = umask(077);  // an administrator's tight umask changes no installed mode
  CopyControl control;
  EXPECT_EQ(CopyItemTopLevel(newPayload, dest.root(), control), 0) << CopyFailureText(control);
  umask(mask);
  // The modes include the type: 040000 for a folder, 0100000 for a regular file. The preset's mode
  // is taken from before the install, since it was created under whatever umask the test runs
  // with.
  struct Row {
    const char* path;
    mode_t mode;
  } rows[] = {
      {"Quillmark", 040755},
      {"Quillmark/common.txt", 0100644},
      {"Quillmark/run.sh", 0100755},
      {"Quillmark/Tesserlace/Presets", 040755},
      {"Quillmark/Tesserlace/Presets/User", 041777},  // anyone adds, only the owner removes
      {"Quillmark/Tesserlace/Presets/Basic/Frost.tslset", 0100644},
      {"Quillmark/Tesserlace/Presets/User/Mine.tslset", mine.st_mode},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    struct stat st;
    ASSERT_EQ(lstat((dest / row.path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, row.mode);
  }
  EXPECT_EQ(ReadText(dest / "Quillmark/common.txt"), "common n");
  // The user's own files are the very same files, owner and all.
  struct stat now;
  ASSERT_EQ(lstat((user + "/Mine.tslset").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, mine.st_ino);
  if (otherOwner) { EXPECT_EQ(now.st_uid, 12345u); }
  EXPECT_EQ(ReadText(user + "/Winter/Snow.tslset"), "in a folder of the user's");
  EXPECT_EQ(ReadText(dest / "Quillmark/notes.txt"), "put there by hand");
  EXPECT_EQ(ReadText(dest / "Quillmark/Tesserlace/Help/gone.html"), "only in the old payload");
  EXPECT_EQ(Names(dest.root()), std::set<std::string>{"Quillmark"});
  if (!otherOwner) GTEST_SKIP() << "giving a user's preset another owner needs the right (chown refused)";
}

// Of the names that look like temporaries only a plain file with a dead process number is cleared.
// A folder so named, a name with something added and the folder of a running process all stay.
TEST(InstallerCopy, OtherPlugInsAndTreesNoJournalNamesAreLeftAlone) {
  TempTree t, dest;
  const std::string payload = MakePayload(t, "New", 1024, 'n');
  dest.File("Other.plugin/Contents/Info", "someone else's");
  dest.File("Other/Presets/x.tslset", "theirs");
  dest.Link("Other.link", "Other.plugin");
  dest.File("readme.txt", "theirs too");
  const auto others = Snapshot(dest.root());
  // A child that has ended and been reaped gives a process number that was real and now belongs to
  // no running process.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = ".tsl-tmp-" + std::to_string(gone) + "-0-1";
  // The parent of the test process stands for a running install, as its number belongs to a live
  // process.
  const std::string live = ".tsl-tmp-" + std::to_string(getppid()) + "-0-1";
  dest.File(dead + "/Quillmark/half.bin", "a killed install's item");
  dest.File(dead + "x", "not of the pattern");
  const std::string deadFile = ".tsl-tmp-" + std::to_string(gone) + "-1-2";
  dest.File(deadFile, "a killed writer's file");
  dest.File(live + "/busy", "a running install's");
  CopyControl control;
  EXPECT_EQ(CopyItemTopLevel(payload, dest.root(), control), 0) << CopyFailureText(control);
  // A dead writer's file goes; a folder no journal names may be anyone's
  // only copy of something, and stays.
  EXPECT_EQ(Names(dest.root()), (std::set<std::string>{"Other.plugin", "Other", "Other.link", "readme.txt", "Quillmark",
                                                       dead, dead + "x", live}));
  auto now = Snapshot(dest.root());
  // Leaves just the foreign entries for the comparison. The prefix "/Other" covers Other.plugin,
  // Other and Other.link with all below them.
  for (auto it = now.begin(); it != now.end();)
    it = it->first.rfind("/Other", 0) == 0 || it->first == "/readme.txt" ? ++it : now.erase(it);
  EXPECT_EQ(now, others);
}

// ELOOP is also the system's error for too many symbolic links, so its usual wording would mislead
// here; the text must speak of nesting instead.
TEST(InstallerCopy, APayloadTooDeepIsRefusedForWhatItIs) {
  TempTree t, dest;
  std::string deep = "Deep/Quillmark";
  // One folder more than kMaxCopyDepth below Quillmark.
  for (int i = 0; i < kMaxCopyDepth + 1; ++i) deep += "/d";
  t.File(deep + "/leaf.txt", "x");
  dest.File("Quillmark/keep.txt", "the earlier install");
  const auto before = Snapshot(dest.root());
  CopyControl control;
  EXPECT_EQ(CopyItemTopLevel(t / "Deep/Quillmark", dest.root(), control), ELOOP);
  const std::string text = CopyFailureText(control);
  EXPECT_NE(text.find("nested more than 100 levels deep"), std::string::npos) << text;
  EXPECT_EQ(text.find("symbolic links"), std::string::npos) << text;
  EXPECT_EQ(control.failedItem.rfind(dest / "Quillmark/d/d/", 0), 0u) << control.failedItem;
  EXPECT_EQ(Snapshot(dest.root()), before);
  // One level less is a tree like any other.
  std::filesystem::remove_all(t / (deep.substr(0, deep.size() - 2)));
  // Each "/d" is two characters. Cutting two named the folder kMaxCopyDepth levels down, which is
  // now removed with all below it; cutting four puts the new leaf in its parent, kMaxCopyDepth - 1
  // levels down.
  t.File(deep.substr(0, deep.size() - 4) + "/leaf.txt", "x");
  EXPECT_EQ(CopyItemTopLevel(t / "Deep/Quillmark", dest.root(), control), 0) << CopyFailureText(control);
}

// With the flag set, the payload's children become items of their own, and a folder among them
// still keeps what users put in it. Without it the whole folder is one item beside what is there.
TEST(InstallerCopy, SkippingTheParentFolderInstallsItsContentsEachWhole) {
  TempTree t;
  const std::string payload = MakePayload(t, "New", 1024, 'n');
  struct Row {
    bool skip;
    std::set<std::string> items;
  } rows[] = {
      {false, {"Quillmark"}},
      {true, {"Tesserlace", "Tesserlace.plugin", "common.txt", "current", "run.sh"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.skip);
    TempTree dest;
    dest.File("common.txt", "replaced whole");
    dest.File("Tesserlace/Presets/User/Mine.tslset", "kept");
    // The flag is global and one folder copy uses it up, so it has to be set before each call that
    // wants it. Left at 1 it would change the next install of this process.
    _SkeepParentFolder.store(row.skip ? 1 : 0);
    CopyControl control;
    EXPECT_EQ(CopyItemTopLevel(payload, dest.root(), control), 0) << CopyFailureText(control);
    EXPECT_EQ(_SkeepParentFolder.load(), 0);  // one folder copy clears it
    std::set<std::string> items = row.items;
    // Without the skip the two entries made beforehand do not clash with the item and remain
    // beside it; with the skip they share their names with items of the payload.
    if (!row.skip) items.insert({"common.txt", "Tesserlace"});
    EXPECT_EQ(Names(dest.root()), items);
    if (row.skip) {
      EXPECT_EQ(ReadText(dest / "common.txt"), "common n");
      EXPECT_TRUE(IsLink(dest / "current"));
      EXPECT_EQ(ReadText(dest / "Tesserlace/Presets/User/Mine.tslset"), "kept");
    }
  }
}

// The engine's calls, made to fail or to stop the process where a volume
// would: no exchange, no modes, a failing write once a file's copy starts;
// a stop just before a rename, so that the parent kills it there.
struct Injected {
  // The defaults inject nothing, so Inject(Injected()) lets the calls through again.
  // failWritesFrom takes effect only with a control from InjectedControl(), whose callback starts
  // the failing.
  bool noExchange = false, noModes = false;
  const char* failWritesFrom = nullptr;  // a file's name
  enum { None, SecondRename, UsersMove, CarryOver } stopAt = None;
  bool usersMoveFails = false;
};
// Global because the replacement calls are plain function pointers that cannot capture it. Inject
// sets it and clears gFailWrites along with it.
Injected gInjected;
bool gFailWrites = false;
// Builds on the saved table each time, so a new injection replaces the former one and the two do
// not stack.
void Inject(const Injected& how) {
  static const DurableFileCalls real = DurableFileSystemCalls();
  gInjected = how;
  gFailWrites = false;
  DurableFileCalls calls = real;
  calls.renameat2 = [](int a, const char* b, int c, const char* d, unsigned f) {
    // EINVAL is what renameat2 gives where a file system does not support the flag, so the engine
    // has to swap the trees with two plain renames.
    if (gInjected.noExchange) return errno = EINVAL, -1;
    return real.renameat2(a, b, c, d, f);
  };
  calls.renameat = [](int a, const char* b, int c, const char* d) {
    // Without an exchange the old tree is moved out of the way, and then the new one goes from its
    // temporary name to "Quillmark". This picks out the latter; a stop there finds no item of that
    // name.
    const bool second = std::strcmp(d, "Quillmark") == 0 && IsDurableTemporaryName(b);
    if ((gInjected.stopAt == Injected::SecondRename && second) ||
        (gInjected.stopAt == Injected::UsersMove && std::strcmp(b, "User") == 0))
      raise(SIGSTOP);
    if (gInjected.usersMoveFails && std::strcmp(b, "User") == 0) return errno = EPERM, -1;
    return real.renameat(a, b, c, d);
  };
  calls.linkat = [](int a, const char* b, int c, const char* d, int f) {
    // Linking an unnamed file into place needs a flag, so flags of 0 tell a plain hard link from
    // it.
    if (gInjected.stopAt == Injected::CarryOver && f == 0) raise(SIGSTOP);  // an old tree's entry
    return real.linkat(a, b, c, d, f);
  };
  calls.fchmod = [](int fd, mode_t m) {
    if (gInjected.noModes) return errno = EPERM, -1;
    return real.fchmod(fd, m);
  };
  calls.write = [](int fd, const void* p, size_t n) {
    // The cast gives both returns the same type, which the deduced return type of the lambda
    // requires.
    if (gFailWrites) return errno = EIO, ssize_t(-1);
    return real.write(fd, p, n);
  };
  DurableFileSystemCalls() = calls;
}
// Writes fail from the moment the engine reports the named entry, so whatever was copied before it
// went through normally. The failing lasts until Inject or FreshEarlierInstall ends it.
CopyControl InjectedControl() {
  CopyControl control;
  control.onItem = [](const std::string& name) {
    if (gInjected.failWritesFrom && name == gInjected.failWritesFrom) gFailWrites = true;
  };
  return control;
}

// Runs an install in a child that stops itself where `how` says; the child
// is killed there. False when it never got there.
bool KillInstallAt(const std::string& payload, const std::string& dest, const Injected& how) {
  // Inject runs in the child alone, so the parent's calls stay as they were. On a false return the
  // child has run to its end and the destination holds whatever that install made.
  const pid_t copy = fork();
  if (copy == 0) {
    Inject(how);
    CopyControl control;
    CopyItemTopLevel(payload, dest, control);
    _exit(99);
  }
  int status = 0;
  waitpid(copy, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return false;
  kill(copy, SIGKILL);
  waitpid(copy, &status, 0);
  return true;
}

// gFailWrites is cleared first: still on after a failing copy, it would make the earlier install
// fail with EIO as well. The rest of the current injection stays in force.
void FreshEarlierInstall(const std::string& dest, const std::string& oldPayload) {
  gFailWrites = false;
  std::filesystem::remove_all(dest);
  std::filesystem::create_directories(dest);
  MakeEarlierInstall(dest, oldPayload);
}

// What the users had, after whatever became of an install over it.
void CheckUsersContent(ChildChecks& check, const std::string& dest, const std::string& where) {
  // Covers both ways of keeping content: the users' folder, which moves as a whole, and notes.txt
  // outside it, which is carried over singly.
  const std::string user = dest + "/Quillmark/Tesserlace/Presets/User";
  check(ReadText(user + "/Mine.tslset") == "a user's preset", where + ": the user's preset");
  check(ReadText(user + "/Winter/Snow.tslset") == "in a folder of the user's", where + ": the user's folder");
  check(ReadText(dest + "/Quillmark/notes.txt") == "put there by hand", where + ": what was put there by hand");
}

// Each volume that takes the install goes through a copy failing in big.bin, a kill at each of two
// points and an undisturbed install; the users' content has to survive them all.
TEST(InstallerCopy, OnEveryKindOfVolumeAKillFailureOrMissingModeKeepsTheUsersPresets) {
  const struct {
    const char* name;
    const char* kind;
    // These two say what is injected on top of the volume, not what it can do: bindfs lacks the
    // exchange by itself, so its row has false.
    bool noExchange, noModes;
    bool refused;  // a folder renamed there loses what it holds
  } volumes[] = {
      {"ext4", "ext4", false, false, false},
      {"ext4 without exchange or modes", "ext4", true, true, false},
      {"xfs", "xfs", false, false, false},
      {"btrfs", "btrfs", false, false, false},
      {"bindfs (FUSE, no exchange)", "bindfs", false, false, false},
      {"FAT (fusefat)", "fat", false, false, true},
      {"exFAT (exfat-fuse)", "exfat", false, false, false},
  };
  std::vector<std::string> skipped;
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.name);
    TempTree t;
    const std::string oldPayload = MakePayload(t, "Old", 4096, 'o');
    const std::string newPayload = MakePayload(t, "New", 256 * 1024, 'n');
    const std::string mountPoint = t.Dir("volume");
    std::string why;
    const int code = RunOnVolume(v.kind, mountPoint, t.root(), [&] {
      ChildChecks check;
      const std::string dest = mountPoint + "/Plug-Ins";
      Injected base;
      base.noExchange = v.noExchange;
      base.noModes = v.noModes;
      // The existing content is written directly, as an install on this volume is expected to be
      // declined. The refusal must come before anything changes, so the old file has to be there
      // still.
      if (v.refused) {
        std::filesystem::create_directories(dest + "/Quillmark");
        std::ofstream(dest + "/Quillmark/mine.txt") << "kept";
        CopyControl control;
        check(CopyItemTopLevel(newPayload, dest, control) == EOPNOTSUPP, "refused");
        check(CopyFailureText(control).find("loses what it holds") != std::string::npos, CopyFailureText(control));
        check(Names(dest) == std::set<std::string>{"Quillmark"} && ReadText(dest + "/Quillmark/mine.txt") == "kept",
              "nothing touched");
        return check.failed;
      }
      // A copy that fails half-way: the earlier install as it was.
      FreshEarlierInstall(dest, oldPayload);
      const auto before = Snapshot(dest);
      Injected failing = base;
      failing.failWritesFrom = "big.bin";
      Inject(failing);
      CopyControl control = InjectedControl();
      check(CopyItemTopLevel(newPayload, dest, control) == EIO, "the failing copy fails");
      check(Snapshot(dest) == before && Names(dest) == std::set<std::string>{"Quillmark"},
            "after a failure: the earlier install as it was");
      // Killed between the two renames (where there is no exchange), or
      // after the new tree went in but before the users' folders did.
      for (const auto stop : {Injected::SecondRename, Injected::UsersMove}) {
        const std::string where = stop == Injected::SecondRename ? "killed between the renames" : "killed before the users' move";
        FreshEarlierInstall(dest, oldPayload);
        Injected killing = base;
        killing.stopAt = stop;
        // Not getting there is right for SecondRename alone, on a volume that exchanges both trees
        // in one step. The users' folder is moved either way, so missing that stop fails the
        // check.
        if (!KillInstallAt(newPayload, dest, killing)) {
          check(stop == Injected::SecondRename, where + ": never got there");
          continue;  // the volume exchanges in one step
        }
        // Ends the failing injection from above but keeps the row's own limits, so the next
        // install works under the same conditions as the killed one.
        Inject(base);
        CopyControl next;
        check(CopyItemTopLevel(newPayload, dest, next) == 0, where + ": the next install " + CopyFailureText(next));
        CheckUsersContent(check, dest, where);
        check(ReadText(dest + "/Quillmark/common.txt") == "common n", where + ": the new payload");
        check(Names(dest) == std::set<std::string>{"Quillmark"} && Temporaries(dest).empty(), where + ": nothing left");
      }
      // A whole install; a link of the payload is a link, or where the
      // volume keeps none, the file it names.
      FreshEarlierInstall(dest, oldPayload);
      Inject(base);
      CopyControl whole;
      check(CopyItemTopLevel(newPayload, dest, whole) == 0, "the install " + CopyFailureText(whole));
      CheckUsersContent(check, dest, "installed");
      // Gives the same text through a link and from a plain file, so one check serves volumes with
      // and without links.
      check(ReadText(dest + "/Quillmark/current") == "common n", "the link's file");
      check(Names(dest) == std::set<std::string>{"Quillmark"} && Temporaries(dest).empty(), "installed: nothing left");
      return check.failed;
    }, &why);
    // A volume that cannot be set up is only noted, so the others are still tried; the skip at the
    // end lists the ones left out.
    if (code == kNoPrivateMounts) {
      skipped.push_back(std::string(v.name) + ": " + why);
      continue;
    }
    EXPECT_EQ(code, 0) << "on " << v.name << ": see the failed checks above";
  }
  if (!skipped.empty()) {
    std::string text;
    for (const std::string& s : skipped) text += s + "; ";
    GTEST_SKIP() << "not tried here: " << text;
  }
}

// A folder cannot be hard-linked on Linux, so an unchanged inode number at the bottom means the
// folder was moved along with its parents and not built anew.
TEST(InstallerCopy, TheUsersFoldersGoOverWholeAtAnyDepthWithEveryName) {
  TempTree t, dest;
  const std::string oldPayload = MakePayload(t, "Old", 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 1024, 'n');
  MakeEarlierInstall(dest.root(), oldPayload);
  const std::string user = dest / "Quillmark/Tesserlace/Presets/User";
  std::string deep = user;
  // Counting Tesserlace, Presets and User, the last of these lies 100 folders below Quillmark.
  for (int i = 0; i < 97; ++i) deep += "/d";
  std::filesystem::create_directories(deep);
  std::ofstream(deep + "/Bottom.tslset") << "97 folders down";
  // Named like temporaries: the one of a running process (1) and of none.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // Inside the users' folder such files are the users' own, so the clearing of dead writers' files
  // must pass them by. Temporaries() is not asked in this test, as it goes by name alone.
  const std::vector<std::string> lookalikes = {".tsl-tmp-1-0-0", ".tsl-tmp-" + std::to_string(gone) + "-0-0"};
  for (const std::string& name : lookalikes) std::ofstream(user + "/" + name) << name;
  struct stat before;
  ASSERT_EQ(stat(deep.c_str(), &before), 0);
  // The second round shows that what one install carried over is kept by the next one too.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CopyControl control;
    ASSERT_EQ(CopyItemTopLevel(newPayload, dest.root(), control), 0) << CopyFailureText(control);
    EXPECT_EQ(ReadText(deep + "/Bottom.tslset"), "97 folders down");
    struct stat now;
    ASSERT_EQ(stat(deep.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);  // the very folder
    for (const std::string& name : lookalikes) EXPECT_EQ(ReadText(user + "/" + name), name);
    EXPECT_EQ(ReadText(user + "/Mine.tslset"), "a user's preset");
  }
}

// The failure comes once the new tree is in place: the call reports EPERM and the users' folder,
// and the old tree stays under its temporary name. The next install has to find it there and bring
// the presets over before it clears it away.
TEST(InstallerCopy, AnOldTreeThatCannotGiveUpItsUsersFoldersStaysForTheNextInstall) {
  TempTree t, dest;
  const std::string oldPayload = MakePayload(t, "Old", 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 1024, 'n');
  MakeEarlierInstall(dest.root(), oldPayload);
  Injected refusing;
  refusing.usersMoveFails = true;
  Inject(refusing);
  CopyControl control;
  EXPECT_EQ(CopyItemTopLevel(newPayload, dest.root(), control), EPERM);
  EXPECT_EQ(control.failedItem, dest / "Quillmark/Tesserlace/Presets/User");
  EXPECT_EQ(Temporaries(dest.root()).size(), 1u);  // the old tree, with the user's presets
  Inject(Injected());
  CopyControl next;
  EXPECT_EQ(CopyItemTopLevel(newPayload, dest.root(), next), 0) << CopyFailureText(next);
  EXPECT_EQ(ReadText(dest / "Quillmark/Tesserlace/Presets/User/Mine.tslset"), "a user's preset");
  EXPECT_EQ(ReadText(dest / "Quillmark/common.txt"), "common n");
  EXPECT_EQ(Names(dest.root()), std::set<std::string>{"Quillmark"});
  EXPECT_TRUE(Temporaries(dest.root()).empty());
}

// Checks the presets lock from both sides: a save started in the middle of an install must wait
// and then land in the new tree, and two installs of one item must not undo each other's work.
TEST(InstallerCopy, APresetSavedDuringAReinstallIsKeptAndTwoInstallsAtOnceLoseNothing) {
  TempTree t, dest;
  const std::string oldPayload = MakePayload(t, "Old", 1024, 'o');
  const std::string newPayload = MakePayload(t, "New", 64 * 1024, 'n');
  MakeEarlierInstall(dest.root(), oldPayload);
  const std::string user = dest / "Quillmark/Tesserlace/Presets/User";
  const std::string lock = InstallLockPathFor(dest / "Quillmark");
  // The installer stopped in its carry-over: a save must wait for it.
  const pid_t copy = fork();
  if (copy == 0) {
    Injected how;
    // stopAt stays set after the stop, so each further link with flags 0 would halt the child
    // again, though it is continued only once below. The earlier install has one such entry,
    // notes.txt; adding a second would leave the test waiting.
    how.stopAt = Injected::CarryOver;
    Inject(how);
    CopyControl control;
    _exit(CopyItemTopLevel(newPayload, dest.root(), control));
  }
  int status = 0;
  ASSERT_EQ(waitpid(copy, &status, WUNTRACED), copy);
  ASSERT_TRUE(WIFSTOPPED(status));
  const auto wait = gPresetsLockWait;
  // The halted child cannot let go of the lock, so waiting longer would give the same answer. The
  // former wait is put back before the thread starts, because its save does have to wait.
  gPresetsLockWait = std::chrono::milliseconds(0);
  EXPECT_FALSE(PresetsHold(lock).held()) << "the presets are the installer's now";
  gPresetsLockWait = wait;
  int saved = -1;
  // saved ends as -2 when the lock was not got in time, otherwise as the result of the write, with
  // 0 for success. The test reads it only after the join.
  std::thread save([&] {
    PresetsHold hold(lock);
    saved = hold.held() ? WriteFileDurably(user + "/Saved.tslset", "saved while installing", 0644) : -2;
  });
  kill(copy, SIGCONT);
  ASSERT_EQ(waitpid(copy, &status, 0), copy);
  save.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(ReadText(user + "/Saved.tslset"), "saved while installing");
  EXPECT_EQ(ReadText(dest / "Quillmark/common.txt"), "common n");

  // Two installs at once, over many presets: each ends whole, or waits.
  for (int i = 0; i < 200; ++i) std::ofstream(user + "/P" + std::to_string(i) + ".tslset") << i;
  // Both installs of a round use the same payload, the new one in rounds 0 and 2 and the old one
  // in round 1, so the order in which they get their turn does not change the expected result.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pid_t installs[2];
    // Both are started before either is waited for, so that they can overlap. _exit ends the child
    // here; otherwise it would go on with the loop and fork in its turn.
    for (pid_t& p : installs) {
      p = fork();
      if (p == 0) {
        CopyControl control;
        _exit(CopyItemTopLevel(round % 2 ? oldPayload : newPayload, dest.root(), control));
      }
    }
    for (pid_t p : installs) {
      ASSERT_EQ(waitpid(p, &status, 0), p);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an install failed";
    }
    // Each preset holds its own number, so one that is lost, emptied or mixed up with another is
    // found, and ASSERT ends the test at the first.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ReadText(user + "/P" + std::to_string(i) + ".tslset"), std::to_string(i));
    EXPECT_EQ(ReadText(user + "/Saved.tslset"), "saved while installing");
    EXPECT_EQ(Names(dest.root()), std::set<std::string>{"Quillmark"});
  }
}

}  // namespace
