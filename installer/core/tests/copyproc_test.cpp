#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "installer/core/CopyProc.h"
#include "installer/core/Directories.h"
#include "installer/core/tests/TempTree.h"

namespace {

// The installer's resources: the common folder and its variants, each with
// a marker file saying which one it is.
std::string MakeResources(const TempTree& t) {
  t.File("Resources/Quillmark/common.txt", "common");
  t.File("Resources/Quillmark/variant.txt", "common");
  t.File("Resources/CS3/Quillmark/variant.txt", "CS3");
  t.File("Resources/CS5/Quillmark/variant.txt", "CS5");
  t.File("Resources/CC2014/Quillmark/variant.txt", "CC2014");
  return t / "Resources";
}

struct Alerts {
  std::vector<std::string> texts;
  std::function<void(const std::string&)> fn() {
    return [this](const std::string& s) { texts.push_back(s); };
  }
};

CopyResult CopyInto(const CopySetup& setup, Alerts& alerts, CopyControl& control) {
  CopyPlan plan;
  if (!PrepareCopy(setup, alerts.fn(), &plan)) return CopyResult::Failed;
  return RunCopyPlan(plan, control);
}

// The names in a folder, hidden temporaries included.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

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
    TempTree t;
    CopySetup setup{MakeResources(t), "Quillmark", row.bigEndian, row.code, t.Dir("Plug-Ins")};
    Alerts alerts;
    CopyControl control;
    EXPECT_EQ(CopyInto(setup, alerts, control), CopyResult::Done);
    EXPECT_TRUE(alerts.texts.empty());
    EXPECT_EQ(ReadText(t / "Plug-Ins/Quillmark/variant.txt"), row.marker);
    EXPECT_EQ(ReadText(t / "Plug-Ins/Quillmark/common.txt"), "common");
  }
}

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
    std::string destination = row.destination ? t / row.destination : "/";
    Alerts alerts;
    CopyControl control;
    EXPECT_EQ(CopyInto({resources, row.store, false, row.code, destination}, alerts, control), row.result);
    EXPECT_EQ(alerts.texts, std::vector<std::string>(row.alerts.begin(), row.alerts.end()));
  }
}

TEST(InstallerCopy, AMissingDestinationIsMadeWithItsParents) {
  TempTree t;
  std::string resources = MakeResources(t);
  mode_t old = umask(022);
  Alerts alerts;
  CopyControl control;
  chmod(t.Dir("Volume").c_str(), 0700);
  EXPECT_EQ(CopyInto({resources, "Quillmark", false, 1, t / "Volume/Applications/Quillmark/"}, alerts, control),
            CopyResult::Done);
  umask(old);
  EXPECT_EQ(ReadText(t / "Volume/Applications/Quillmark/Quillmark/common.txt"), "common");
  struct stat st;
  ASSERT_EQ(stat((t / "Volume/Applications").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat((t / "Volume").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);  // an existing folder keeps its mode
}

TEST(InstallerCopy, ReplaceMergeClashesAndLinks) {
  TempTree t, outside;
  std::string resources = MakeResources(t);
  t.File("Resources/Quillmark/run.sh", "#!/bin/sh\n");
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
    if (std::filesystem::is_directory(dest / "Quillmark")) {
      for (const std::string& name : Names(dest / "Quillmark")) EXPECT_NE(name[0], '.') << name;  // no temporary left
    }
  }
}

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

TEST(InstallerCopy, StopAfterKFilesSkipsTheRest) {
  TempTree t;
  std::string resources = MakeResources(t);
  for (int i = 0; i < 9; ++i) t.File("Resources/Quillmark/f" + std::to_string(i) + ".txt", "x");
  for (size_t k : {1u, 4u}) {
    SCOPED_TRACE(k);
    TempTree dest;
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
    EXPECT_EQ(task.Finish(), CopyResult::Stopped);
    EXPECT_TRUE(finished);
    EXPECT_EQ(task.ItemsCopied(), k);
    EXPECT_EQ(shown.size(), k);
    EXPECT_EQ(Names(dest / "Quillmark").size(), k);
    EXPECT_FALSE(std::filesystem::exists(dest / "Quillmark/variant.txt"));  // the rest skipped
  }
}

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

// A full file system: the copy fails part-way, the old file stays whole and
// no temporary is left. Needs its own mount namespace.
TEST(InstallerCopy, AFullFileSystemKeepsTheOldFile) {
  TempTree t;
  std::string resources = MakeResources(t);
  t.File("Resources/Quillmark/big.bin", std::string(1 << 20, 'n'));
  std::string mountPoint = t.Dir("small");
  int code = RunWithTmpfs(mountPoint, "256k", [&] {
    std::string dest = mountPoint + "/Plug-Ins";
    std::filesystem::create_directories(dest + "/Quillmark");
    { std::ofstream(dest + "/Quillmark/big.bin") << "old"; }
    CopyControl control;
    CopyPlan plan{dest, {resources + "/Quillmark"}};
    int bits = 0;
    if (RunCopyPlan(plan, control) != CopyResult::Failed) bits |= 1;
    if (control.error != ENOSPC) bits |= 2;
    if (control.failedItem != dest + "/Quillmark/big.bin") bits |= 4;
    if (ReadText(dest + "/Quillmark/big.bin") != "old") bits |= 8;
    for (const auto& e : std::filesystem::directory_iterator(dest + "/Quillmark"))
      if (e.path().filename().string()[0] == '.') bits |= 16;
    return bits;
  });
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no private mount namespace here (unshare -m / tmpfs refused)";
  EXPECT_EQ(code, 0) << "bits: 1 result, 2 error, 4 item, 8 old file, 16 temporary left";
}

}  // namespace
