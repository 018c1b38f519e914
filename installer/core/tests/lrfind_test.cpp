/*
 * Runs the search for the Photoshop plug-ins folder on temporary trees that play the volume, and
 * checks what the user is asked, which destination results and which code is left. Wizard takes
 * the place of the interface: it records questions, alerts and statuses and feeds back prepared
 * answers. Search goes through the quick pass and, if that settles nothing, the deep one. For the
 * threaded deep search, HeldMainThread blocks the task in its first post, so a stop or a change
 * lands at a known moment. The later tests call the matchers and walk steps directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <vector>

#include "installer/core/LRFind.h"
#include "installer/core/PhotoshopVersions.h"
#include "installer/core/tests/TempTree.h"

namespace {

// The wizard's side: records every question and alert, answers from a list
// (Yes when the list runs out).
struct Wizard {
  std::vector<std::string> questions, alerts, statuses;
  std::vector<bool> answers;
  // The callbacks hold a pointer to this Wizard, so it must stay in place for as long as one of
  // them can still be called.
  FindCallbacks ui() {
    return {[this](const std::string& q) {
              questions.push_back(q);
              // The question was stored just above, so its index is also the index of its answer.
              // With answers {false}, the first question gets No and the second, past the end of
              // the list, gets Yes.
              size_t i = questions.size() - 1;
              return i < answers.size() ? static_cast<bool>(answers[i]) : true;
            },
            [this](const std::string& a) { alerts.push_back(a); },
            [this](const std::string& s) { statuses.push_back(s); }};
  }
};

// Built from the same line and question text that the searched code offers, so a mismatch points
// to a wrong version, pass or destination and not to changed wording.
std::string Question(int8_t code, bool quick, const std::string& destination) {
  return std::string(FoundLine(code, quick)) + kInstallHereQuestion + destination;
}

// The step as the wizard runs it: the quick search, then the deep one.
void Search(FolderSearch& search, Wizard& wizard) {
  // A true result means the quick search has settled the destination, and the deep search is then
  // not run.
  if (!search.QuickSearch(wizard.ui())) search.RunDeepSearch(wizard.ui());
}

struct VersionRow {
  const char* folder;      // where the Photoshop folder lies on the volume
  const char* plugins;     // the folder that receives the plug-in, below it
  int8_t code;
  bool quick;              // proposed by the quick search
};

TEST(InstallerFind, EachVersionIsFoundAndProposedWithItsDestination) {
  // The first six rows lie directly in Applications and are proposed by the quick search; those
  // below Users/me are left to the deep one. CS6 differs between the two: the quick row expects
  // Plug-Ins, the deep "CS 6" row Plug-Ins/Filters. The lower case CS3 row shows that the
  // destination keeps the spelling on disk.
  const VersionRow rows[] = {
      {"Applications/Adobe Photoshop CC 2016", "Plug-Ins", 10, true},
      {"Applications/Adobe Photoshop CC 2015", "Plug-Ins", 9, true},
      {"Applications/Adobe Photoshop CC 2014", "Plug-Ins", 8, true},
      {"Applications/Adobe Photoshop CC", "Plug-Ins", 7, true},
      {"Applications/Adobe Photoshop CS6", "Plug-Ins", 6, true},
      {"Applications/Adobe Photoshop CS5", "Plug-Ins/Filters", 5, true},
      {"Users/me/Adobe Photoshop CC2016", "Plug-Ins", 10, false},
      {"Users/me/Adobe PhotoshopCC", "Plug-Ins", 7, false},
      {"Users/me/Adobe Photoshop CS 6", "Plug-Ins/Filters", 6, false},
      {"Users/me/Adobe Photoshop CS4", "Plug-Ins/Filters", 4, false},
      {"Users/me/Adobe Photoshop CS3", "plug-ins/filters", 3, false},
      {"Users/me/Adobe Photoshop CS2", "Plug-Ins/Filters", 2, false},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(row.folder);
    TempTree volume;
    std::string destination = volume.Dir(std::string(row.folder) + "/" + row.plugins);
    volume.Dir("Applications/Other");
    FolderSearch search(volume.root(), "Quillmark");
    Wizard wizard;
    Search(search, wizard);
    // Asserted, not just expected, because the next line indexes the list. The default Yes ends
    // the search, so one question is all there may be.
    ASSERT_EQ(wizard.questions.size(), 1u);
    EXPECT_EQ(wizard.questions[0], Question(row.code, row.quick, destination));
    EXPECT_EQ(search.Code(), row.code);
    EXPECT_EQ(search.Path(), destination);
    ASSERT_NE(search._FoundFolder, nullptr);
    EXPECT_EQ(search._FoundFolder->path, destination);
    EXPECT_TRUE(wizard.alerts.empty());
  }
}

// The quick search proposes CS6 and gets No, then the deep one proposes the CS4 below "a" and gets
// No. The second CS4, below "b", is passed over because code 4 is already declined, so the third
// question is for CS3. Naming the copy in "a" also means the walk must reach "a" before "b".
TEST(InstallerFind, ADeclinedVersionIsNotProposedAgain) {
  TempTree volume;
  std::string cs6 = volume.Dir("Applications/Adobe Photoshop CS6/Plug-Ins");
  std::string cs4a = volume.Dir("a/Adobe Photoshop CS4/Plug-Ins/Filters");
  volume.Dir("b/Adobe Photoshop CS4/Plug-Ins/Filters");
  std::string cs3 = volume.Dir("c/Adobe Photoshop CS3/Plug-Ins/Filters");
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  wizard.answers = {false, false, true};
  Search(search, wizard);
  ASSERT_EQ(wizard.questions.size(), 3u);
  EXPECT_EQ(wizard.questions[0], Question(6, true, cs6));
  EXPECT_EQ(wizard.questions[1], Question(4, false, cs4a));
  EXPECT_EQ(wizard.questions[2], Question(3, false, cs3));
  EXPECT_TRUE(search.Declined(6));
  EXPECT_TRUE(search.Declined(4));
  EXPECT_EQ(search.Path(), cs3);
  EXPECT_EQ(search.Code(), 3);
}

TEST(InstallerFind, EveryNoClearsTheDestination) {
  TempTree volume;
  volume.Dir("Applications/Adobe Photoshop CS6/Plug-Ins");
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  wizard.answers = {false};
  EXPECT_FALSE(search.QuickSearch(wizard.ui()));
  EXPECT_FALSE(search.HasDestination());
  // "/" is what Path gives while there is no destination, so callers have to ask HasDestination
  // and not test for an empty path.
  EXPECT_EQ(search.Path(), "/");
}

TEST(InstallerFind, NothingFoundGivesTheDefaultFolderOnTheVolume) {
  // Each case has something that looks like a match but misses one condition, so the search must
  // end in the single alert and the default folder. The ".app" test ignores case, as the "x.APP"
  // folder shows, and applies both to a Photoshop folder and to a folder above one.
  struct Case {
    const char* name;
    std::vector<const char*> folders;
  } cases[] = {
      {"empty volume", {}},
      {"no Plug-Ins child", {"Applications/Adobe Photoshop CS6/Presets"}},
      {"inside application bundles",
       {"Tools.app/Adobe Photoshop CS4/Plug-Ins/Filters", "Adobe Photoshop CS3.app/Plug-Ins/Filters",
        "x.APP/Adobe Photoshop CC/Plug-Ins"}},
      {"hidden folders", {".Trash/Adobe Photoshop CS4/Plug-Ins/Filters"}},
      {"CC must end the name", {"Applications/Adobe Photoshop CC Extras/Plug-Ins"}},
      {"CS4 needs its Filters folder", {"Users/Adobe Photoshop CS4/Plug-Ins"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree volume;
    for (const char* folder : c.folders) volume.Dir(folder);
    FolderSearch search(volume.root(), "Quillmark");
    Wizard wizard;
    Search(search, wizard);
    EXPECT_TRUE(wizard.questions.empty());
    ASSERT_EQ(wizard.alerts.size(), 1u);
    EXPECT_EQ(wizard.alerts[0],
              "Could not locate Photoshop plug-ins folder. Just install into default folder or "
              "choose a destination");
    EXPECT_EQ(search.Code(), kFindChosen);
    EXPECT_EQ(search.Path(), volume / "Applications/Quillmark");
    EXPECT_EQ(search._FoundFolder, nullptr);  // the copy makes the default folder
    ASSERT_FALSE(wizard.statuses.empty());
    EXPECT_EQ(wizard.statuses.back(), "Location search has been completed");
  }
}

TEST(InstallerFind, TheWalkFollowsNoLinks) {
  TempTree volume, elsewhere;
  elsewhere.Dir("Adobe Photoshop CS4/Plug-Ins/Filters");
  volume.Dir("Users/me");
  // This link and the next lead back up the tree and would send a walk that followed them round in
  // circles. The two after them lead to a valid CS4 folder, so following either would show up as a
  // question.
  volume.Link("Users/me/loop", "..");
  volume.Link("Users/me/again", volume.root());
  volume.Link("Users/me/photoshop", elsewhere.root());
  volume.Link("Applications", elsewhere.root());
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  Search(search, wizard);
  EXPECT_TRUE(wizard.questions.empty());
  EXPECT_EQ(search.Path(), volume / "Applications/Quillmark");
}

TEST(InstallerFind, TheWalkStaysOnTheVolume) {
  TempTree volume;
  std::string other = volume.Dir("Volumes/Other");
  int code = RunWithTmpfs(other, "64k", [&] {
    // Made inside the callback, after the tmpfs is mounted over Other, so that these folders lie
    // on the other volume. Made earlier, they would be hidden below the mount and the test would
    // prove nothing.
    volume.Dir("Volumes/Other/Adobe Photoshop CS4/Plug-Ins/Filters");
    FolderSearch search(volume.root(), "Quillmark");
    Wizard wizard;
    Search(search, wizard);
    return wizard.questions.empty() && search.Code() == kFindChosen ? 0 : 1;
  });
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no private mount namespace here (unshare -m / tmpfs refused)";
  EXPECT_EQ(code, 0);
}

TEST(InstallerFind, SharedCCFolderIsTakenWithoutAQuestion) {
  for (const char* version : {"Adobe Photoshop CC 2015.5", "Adobe Photoshop CC Extras", "Adobe Photoshop CC 2017"}) {
    SCOPED_TRACE(version);
    TempTree volume;
    volume.Dir(std::string("Applications/") + version + "/Plug-Ins");
    // Just this much of the shared path exists beforehand, so the search itself must make
    // Adobe/Plug-Ins/CC, which the stat below confirms. The "CC Extras" case in the earlier table
    // has no such folder on its volume, and there the same name ends in the default folder.
    volume.Dir("Library/Application Support");
    FolderSearch search(volume.root(), "Quillmark");
    Wizard wizard;
    EXPECT_TRUE(search.QuickSearch(wizard.ui()));
    EXPECT_TRUE(wizard.questions.empty());
    EXPECT_EQ(search.Code(), 10);
    EXPECT_EQ(search.Path(), volume / "Library/Application Support/Adobe/Plug-Ins/CC");
    struct stat st;
    ASSERT_EQ(stat(search.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
}

TEST(InstallerFind, AnInstalledCopyGivesTheFolderAboveIt) {
  // The destination is the folder above the nearest one named Quillmark, in any case: for
  // "Plug-Ins/Effects/quillmark/More/..." that is Plug-Ins/Effects. Without such a folder it is
  // the one that holds the plug-in, so "QuillmarkOld" is kept whole. The plug-in's name may also
  // be just a part of the entry's name, as in the last case.
  struct Case {
    const char* installed;  // below the Photoshop folder
    const char* expected;   // the destination, below the Photoshop folder
  } cases[] = {
      {"Plug-Ins/Quillmark/StonefoldPremium.plugin", "Plug-Ins"},
      {"Plug-Ins/Filters/StonefoldPremium.plugin", "Plug-Ins/Filters"},
      {"Plug-Ins/Effects/quillmark/More/stonefoldpremium.PLUGIN", "Plug-Ins/Effects"},
      {"Plug-Ins/QuillmarkOld/StonefoldPremium.plugin", "Plug-Ins/QuillmarkOld"},
      {"Plug-Ins/Old StonefoldPremium.plugin copy", "Plug-Ins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    TempTree volume;
    // A "Quillmark" above the plug-ins folder is not the plug-in's.
    std::string photoshop = volume.Dir("Quillmark/Adobe Photoshop CS6");
    volume.Dir(std::string("Quillmark/Adobe Photoshop CS6/") + c.installed);
    EXPECT_EQ(PluginsDestination(photoshop, PluginsStep::Plugins), photoshop + "/" + c.expected);
  }
}

TEST(InstallerFind, TheUsersFolder) {
  TempTree volume;
  std::string own = volume.Dir("Plugins/Quillmark");
  std::string other = volume.Dir("Plugins/MyQuillmark");
  // A chosen folder that bears the product's name, whatever the case and with or without a
  // trailing separator, is replaced by its parent. "MyQuillmark" merely ends in that name and
  // stays. A refusal text that is not empty is shown as an alert, and the path remains "/".
  struct Case {
    std::string chosen, refusal, expected;
  } cases[] = {
      {own, "", volume / "Plugins"},
      {own + "/", "", volume / "Plugins"},
      {other, "", other},
      {other, "The selected Disk is Locked.\n Please select another.", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    FolderSearch search(volume.root(), "quillmark");
    Wizard wizard;
    search.ChangeButton(&c.chosen, [&](const std::string&) { return c.refusal; }, wizard.ui());
    EXPECT_EQ(search.Path(), c.expected);
    EXPECT_EQ(search.Code(), kFindChosen);
    EXPECT_EQ(wizard.alerts.size(), c.refusal.empty() ? 0u : 1u);
  }
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  // A null choice means the dialog was cancelled. The code still becomes kFindChosen, so that code
  // alone does not say that there is a destination.
  search.ChangeButton(nullptr, nullptr, wizard.ui());  // cancelled
  EXPECT_EQ(search.Code(), kFindChosen);
  EXPECT_EQ(search.Path(), "/");
}

// Posts go to a queue; the first one holds the task until the test lets it go.
struct HeldMainThread {
  std::mutex lock;
  std::vector<std::function<void()>> queue;
  // Fulfilled when the first post arrives. The test waits on it to know that the task is running
  // and held, and fulfils "go" to release it.
  std::promise<void> first;
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  bool held = false;
  PostToMain post() {
    return [this](std::function<void()> f) {
      bool wait = false;
      {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(f));
        // Set under the lock, so just one post sees "held" as false and waits. Later posts are
        // queued and return at once.
        if (!held) wait = held = true;
      }
      // Waiting happens after the lock is released; otherwise a second post would be stuck on the
      // mutex for as long as the first is held.
      if (wait) {
        first.set_value();
        released.wait();
      }
    };
  }
  // Runs the queued work on the calling thread, as a main thread would. It reads the queue without
  // the lock, so the task must have ended before this is called.
  void Drain() {
    for (auto& f : queue) f();
    queue.clear();
  }
};

TEST(InstallerFind, StopEndsTheDeepSearchWithTheDefaultFolder) {
  TempTree volume;
  volume.Dir("a/Adobe Photoshop CS4/Plug-Ins/Filters");
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  HeldMainThread main;
  bool finished = false;
  search.StartDeepSearch(main.post(), wizard.ui().status, [&] { finished = true; });
  // The order matters: wait until the task is held in its first post, press Stop, then let it go.
  // The stop is therefore set before the walk can reach the CS4 folder, which would otherwise be a
  // hit and bring a question.
  main.first.get_future().wait();
  search.StopButton();
  main.go.set_value();
  EXPECT_EQ(search.FinishDeepSearch(wizard.ui()), FolderSearch::DeepOutcome::Ended);
  // Statuses and the finished callback travel through the queue, so they are checked after it has
  // been drained.
  main.Drain();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(wizard.questions.empty());
  EXPECT_TRUE(wizard.alerts.empty());
  EXPECT_EQ(search.Code(), kFindStopped);
  EXPECT_EQ(search.Path(), volume / "Applications/Quillmark");
  EXPECT_EQ(wizard.statuses, (std::vector<std::string>{"Finding Photoshop plug-ins folder",
                                                        "Finding has been stopped"}));
}

TEST(InstallerFind, ChangeDuringTheDeepSearchKeepsTheUsersFolder) {
  TempTree volume;
  volume.Dir("a/Adobe Photoshop CS4/Plug-Ins/Filters");
  std::string mine = volume.Dir("Mine");
  FolderSearch search(volume.root(), "Quillmark");
  Wizard wizard;
  HeldMainThread main;
  search.StartDeepSearch(main.post(), wizard.ui().status, nullptr);
  main.first.get_future().wait();
  // The user's choice arrives while the task is held, so it must win over the CS4 folder the walk
  // could still find. The null second argument leaves out the check that may refuse a folder.
  search.ChangeButton(&mine, nullptr, wizard.ui());
  main.go.set_value();
  EXPECT_EQ(search.FinishDeepSearch(wizard.ui()), FolderSearch::DeepOutcome::Ended);
  EXPECT_TRUE(wizard.questions.empty());
  EXPECT_EQ(search.Path(), mine);
  ASSERT_NE(search._FoundFolder, nullptr);  // the user's folder, not the task's hit
  EXPECT_EQ(search._FoundFolder->path, mine);
  EXPECT_EQ(search.Code(), kFindChosen);
}

TEST(InstallerFind, ClosingDuringTheDeepSearchWaitsForIt) {
  TempTree volume;
  for (int i = 0; i < 30; ++i) volume.Dir("d" + std::to_string(i) + "/x/y/z");
  HeldMainThread main;
  {
    FolderSearch search(volume.root(), "Quillmark");
    search.StartDeepSearch(main.post(), [](const std::string&) {}, [] {});
    main.first.get_future().wait();
    // Released before the search goes out of scope: its destructor waits for the task, and a task
    // still held in its first post would never end.
    main.go.set_value();
  }  // stopped and joined here
  // The queue was declared before the search and so outlives the task. Reading it without the lock
  // is sound here because the task has been joined.
  EXPECT_GE(main.queue.size(), 2u);
}

TEST(InstallerFind, FindSubfolderByNameRefIterateFolderSubAndDoSomethingWithThisObjectSub) {
  TempTree volume, elsewhere;
  volume.Dir("Applications/Adobe Photoshop CC 2015");
  volume.Dir("Applications/Adobe Photoshop CC Extras");
  volume.Dir("Applications/.Adobe Photoshop CC");
  volume.File("Applications/Photoshop CC", "a file");
  volume.Dir("Applications/Zed/Adobe Photoshop CC");
  volume.Dir("Deep/a/b/Target Folder");
  volume.Link("Deep/linked", elsewhere.Dir("Target Two"));
  volume.Link("Shortcut", volume / "Deep");
  // Row by row, one rule changes at a time. "photoshop CC" matches as part of "Adobe Photoshop CC
  // 2015"; with endExactly no direct child fits, since the file and the hidden folder do not
  // count; recursion then reaches the one in Zed. wholeName refuses "Photoshop CC" but takes the
  // full name in any case. Where the sub-path is missing or is a link, the walk starts at the
  // volume's root instead.
  struct Case {
    const char* subPath;
    const char* name;
    bool recursive, endExactly, wholeName;
    const char* found;  // on the volume; null: none
    const char* start;  // where the walk ran, on the volume
  } cases[] = {
      {"Applications", "photoshop CC", false, false, false, "Applications/Adobe Photoshop CC 2015", "Applications"},
      {"Applications", "Photoshop CC", false, true, false, nullptr, "Applications"},
      {"Applications", "Photoshop CC", true, true, false, "Applications/Zed/Adobe Photoshop CC", "Applications"},
      {"Applications", "Photoshop CC", true, false, true, nullptr, "Applications"},
      {"Applications", "adobe photoshop cc", true, false, true, "Applications/Zed/Adobe Photoshop CC", "Applications"},
      {"Missing", "target", true, false, false, "Deep/a/b/Target Folder", ""},
      {"Deep", "target", false, false, false, nullptr, "Deep"},
      {"Deep", "Target Two", true, false, false, nullptr, "Deep"},
      {"Shortcut", "b", false, false, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subPath) + " / " + c.name);
    SubfolderSearch matcher;
    matcher._EndExactly = c.endExactly;
    matcher.wholeName = c.wholeName;
    FSRef start{volume.root()};
    EXPECT_EQ(matcher.FindSubfolderByNameRef(&start, c.subPath, c.name, c.recursive), c.found != nullptr);
    EXPECT_EQ(matcher._BreakFindingSub, c.found != nullptr);
    // The call rewrites the start reference in place to the folder where the walk really began, so
    // a caller must not expect its own value back.
    EXPECT_EQ(start.path, *c.start ? volume / c.start : volume.root());
    if (!c.found) continue;
    EXPECT_EQ(matcher._FoundPathSub, volume / c.found);
    EXPECT_EQ(matcher._FoundFolderSub.path, volume / c.found);
  }
  SubfolderSearch matcher;
  EXPECT_TRUE(matcher.FindSubfolderByName(volume.root(), "Deep", "b", true));
  EXPECT_EQ(matcher._FoundPathSub, volume / "Deep/a/b");
  EXPECT_FALSE(matcher.FindSubfolderByName("/no/such/volume", "Deep", "b", true));

  // One entry, and a walk that has found its folder already.
  const int fd = open((volume / "Deep").c_str(), O_RDONLY | O_DIRECTORY);
  struct stat st, es;
  ASSERT_EQ(fstat(fd, &st), 0);
  ASSERT_EQ(lstat((volume / "Deep/a").c_str(), &es), 0);
  const WalkedFolder deep{fd, volume / "Deep", st.st_dev, 0};
  // The entry carries the device and inode lstat gave for "a", as a walk would hand them over, so
  // that one step can be tried without the rest of the walk.
  const WalkEntry a{"a", true, es.st_dev, es.st_ino};
  SubfolderSearch one;
  // The return value is 0 whether or not something was found; the result is in _BreakFindingSub
  // and _FoundPathSub.
  EXPECT_EQ(one.DoSomethingWithThisObjectSub(deep, a, "Target", false), 0);
  EXPECT_FALSE(one._BreakFindingSub);  // not entered without recursion
  EXPECT_EQ(one.DoSomethingWithThisObjectSub(deep, a, "Target", true), 0);
  EXPECT_EQ(one._FoundPathSub, volume / "Deep/a/b/Target Folder");
  // Clears the path but leaves the flag set, so a path that is still empty after the next call
  // proves that nothing was walked.
  one._FoundPathSub.clear();
  EXPECT_EQ(one.IterateFolderSub(deep, "a", true), 0);
  EXPECT_TRUE(one._FoundPathSub.empty());  // _BreakFindingSub still set: nothing walked
  // Clearing the flag lets the same object search again. This time the entry "a" itself matches,
  // so the result is Deep/a although recursion is allowed.
  one._BreakFindingSub = false;
  EXPECT_EQ(one.IterateFolderSub(deep, "a", true), 0);
  EXPECT_EQ(one._FoundPathSub, volume / "Deep/a");
  close(fd);
}

TEST(InstallerFind, AddPluginsAndAddPluginsFilters) {
  // The last row has no Filters folder, yet succeeds even with filters set: an installed copy in
  // Plug-Ins/Quillmark decides the destination, which is the folder above it.
  struct Row {
    std::vector<const char*> folders;  // below the Photoshop folder
    bool filters;                      // AddPluginsFilters
    const char* expected;              // below the Photoshop folder; null: none
  } rows[] = {
      {{"Plug-Ins"}, false, "Plug-Ins"},
      {{"plug-ins"}, false, "plug-ins"},
      {{"Plug-Ins/Filters"}, true, "Plug-Ins/Filters"},
      {{"Plug-Ins"}, true, nullptr},  // no Filters folder
      {{"Presets"}, false, nullptr},
      {{"Plug-Ins/Quillmark/StonefoldPremium.plugin"}, true, "Plug-Ins"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.folders[0]) + (row.filters ? " (filters)" : ""));
    TempTree volume;
    const std::string photoshop = volume.Dir("Adobe Photoshop CS6");
    for (const char* f : row.folders) volume.Dir(std::string("Adobe Photoshop CS6/") + f);
    // A value no row expects, so a failed search has to clear the destination to pass; leaving it
    // untouched would show up here.
    std::string destination = "unchanged";
    const bool found = row.filters ? AddPluginsFilters(photoshop, &destination) : AddPlugins(photoshop, &destination);
    EXPECT_EQ(found, row.expected != nullptr);
    EXPECT_EQ(destination, row.expected ? photoshop + "/" + row.expected : "");
  }
}

TEST(InstallerFind, IterateFolderAndDoSomethingWithThisObject) {
  // The "Plug-Ins" check: the whole name, any case, a real folder only.
  struct Check {
    const char* child;
    bool file, link, has;
  } checks[] = {
      {"Plug-Ins", false, false, true},   {"PLUG-INS", false, false, true},  {"Plug-Ins Extra", false, false, false},
      {"Plug-Ins", true, false, false},   {"Plug-Ins", false, true, false},  {".Plug-Ins", false, false, false},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(std::string(c.child) + (c.file ? " file" : c.link ? " link" : ""));
    TempTree volume;
    const std::string folder = volume.Dir("PS");
    // The link leads to a real folder, so a check that followed links would wrongly accept it.
    if (c.file) volume.File(std::string("PS/") + c.child, "x");
    else if (c.link) volume.Link(std::string("PS/") + c.child, volume.Dir("Elsewhere"));
    else volume.Dir(std::string("PS/") + c.child);
    FolderSearch search(volume.root(), "Quillmark");
    EXPECT_EQ(search.HasPlugInsChild(folder), c.has);
  }
  // One entry of the search: a Photoshop folder with its plug-ins folder is
  // taken; anything else is walked into or left.
  struct Entry {
    // Code 0 means the entry was not taken. "Nested" is no match itself but is walked into, and
    // the CS5 folder inside gives 5. The file of the same name, the bundle and the hidden folder
    // are left alone.
    const char* name;
    bool folder;
    int8_t code;
  } entries[] = {
      {"Adobe Photoshop CS5", true, 5}, {"Adobe Photoshop CS5.app", true, 0}, {".Adobe Photoshop CS5", true, 0},
      {"Adobe Photoshop CS5", false, 0}, {"Nested", true, 5},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(std::string(e.name) + (e.folder ? "" : " file"));
    TempTree volume;
    if (!e.folder) volume.File(e.name, "x");
    else if (std::string(e.name) == "Nested") volume.Dir("Nested/Adobe Photoshop CS5/Plug-Ins/Filters");
    else volume.Dir(std::string(e.name) + "/Plug-Ins/Filters");
    const int fd = open(volume.root().c_str(), O_RDONLY | O_DIRECTORY);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    struct stat es;
    ASSERT_EQ(lstat((volume / e.name).c_str(), &es), 0);
    FolderSearch search(volume.root(), "Quillmark");
    // Built by hand from the open descriptor, the path and the device fstat reports, in place of
    // the one a running search would pass down.
    const FolderSearch::WalkedFolder root{fd, volume.root(), st.st_dev, 0};
    EXPECT_EQ(search.DoSomethingWithThisObject(root, WalkEntry{e.name, e.folder, es.st_dev, es.st_ino},
                                               FolderSearch::kIterateSearch),
              0);
    EXPECT_EQ(search.Code(), e.code);
    close(fd);
  }
}

TEST(InstallerFind, FindFolderTaskFindFolderThreadAndFindFolder) {
  struct Row {
    const char* what;
    const char* folder;  // on the volume
    bool stopFirst;
    const char* outcome;
  } rows[] = {
      {"nothing there", "Users/me", false, "Location search has been completed"},
      {"a hit", "Users/Adobe Photoshop CS3/Plug-Ins/Filters", false,
       "Photoshop Plug-in's folder has been successfully located"},
      {"stopped before", "Users/Adobe Photoshop CS3/Plug-Ins/Filters", true, "Finding has been stopped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempTree volume;
    volume.Dir(row.folder);
    FolderSearch search(volume.root(), "Quillmark");
    // A stop pressed before the task starts still counts: the third row has a folder that would be
    // a hit, yet must end as stopped.
    if (row.stopFirst) search.StopButton();
    std::vector<std::string> statuses;
    std::vector<int> states;
    // Notes the state at the moment of each message. Both messages, the closing one included, must
    // come while _FindState is still 0; it turns 1 after the last has been given.
    const FolderSearch::Status status = [&](const std::string& s) {
      statuses.push_back(s);
      states.push_back(_FindState.load());
    };
    EXPECT_EQ(search.FindFolderTask(status), 0);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Finding Photoshop plug-ins folder", row.outcome}));
    EXPECT_EQ(states, (std::vector<int>{0, 0}));  // running while it tells
    EXPECT_EQ(_FindState.load(), 1);
    statuses.clear();
    // Run again on the same object, through the thread's entry this time, it must give its opening
    // and closing message once more.
    EXPECT_EQ(search.FindFolderThread(status), 0);
    EXPECT_EQ(statuses.size(), 2u);
  }
  // A root that cannot be read ends the walk at once, saying nothing.
  FolderSearch search("/no/such/volume", "Quillmark");
  std::vector<std::string> statuses;
  // FindFolder is called directly here, without the task around it, and the code must stay at
  // kFindNothing.
  search.FindFolder("/no/such/volume", [&](const std::string& s) { statuses.push_back(s); });
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(search.Code(), kFindNothing);
}

}  // namespace
