#include <gtest/gtest.h>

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
  FindCallbacks ui() {
    return {[this](const std::string& q) {
              questions.push_back(q);
              size_t i = questions.size() - 1;
              return i < answers.size() ? static_cast<bool>(answers[i]) : true;
            },
            [this](const std::string& a) { alerts.push_back(a); },
            [this](const std::string& s) { statuses.push_back(s); }};
  }
};

std::string Question(int8_t code, bool quick, const std::string& destination) {
  return std::string(FoundLine(code, quick)) + kInstallHereQuestion + destination;
}

// The step as the wizard runs it: the quick search, then the deep one.
void Search(FolderSearch& search, Wizard& wizard) {
  if (!search.QuickSearch(wizard.ui())) search.RunDeepSearch(wizard.ui());
}

struct VersionRow {
  const char* folder;      // where the Photoshop folder lies on the volume
  const char* plugins;     // the folder that receives the plug-in, below it
  int8_t code;
  bool quick;              // proposed by the quick search
};

TEST(InstallerFind, EachVersionIsFoundAndProposedWithItsDestination) {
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
    ASSERT_EQ(wizard.questions.size(), 1u);
    EXPECT_EQ(wizard.questions[0], Question(row.code, row.quick, destination));
    EXPECT_EQ(search.Code(), row.code);
    EXPECT_EQ(search.Path(), destination);
    EXPECT_TRUE(wizard.alerts.empty());
  }
}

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
  EXPECT_EQ(search.Path(), "/");
}

TEST(InstallerFind, NothingFoundGivesTheDefaultFolderOnTheVolume) {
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
    ASSERT_FALSE(wizard.statuses.empty());
    EXPECT_EQ(wizard.statuses.back(), "Location search has been completed");
  }
}

TEST(InstallerFind, TheWalkFollowsNoLinks) {
  TempTree volume, elsewhere;
  elsewhere.Dir("Adobe Photoshop CS4/Plug-Ins/Filters");
  volume.Dir("Users/me");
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
  search.ChangeButton(nullptr, nullptr, wizard.ui());  // cancelled
  EXPECT_EQ(search.Code(), kFindChosen);
  EXPECT_EQ(search.Path(), "/");
}

// Posts go to a queue; the first one holds the task until the test lets it go.
struct HeldMainThread {
  std::mutex lock;
  std::vector<std::function<void()>> queue;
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
        if (!held) wait = held = true;
      }
      if (wait) {
        first.set_value();
        released.wait();
      }
    };
  }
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
  main.first.get_future().wait();
  search.StopButton();
  main.go.set_value();
  EXPECT_EQ(search.FinishDeepSearch(wizard.ui()), FolderSearch::DeepOutcome::Ended);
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
  search.ChangeButton(&mine, nullptr, wizard.ui());
  main.go.set_value();
  EXPECT_EQ(search.FinishDeepSearch(wizard.ui()), FolderSearch::DeepOutcome::Ended);
  EXPECT_TRUE(wizard.questions.empty());
  EXPECT_EQ(search.Path(), mine);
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
    main.go.set_value();
  }  // stopped and joined here
  EXPECT_GE(main.queue.size(), 2u);
}

}  // namespace
