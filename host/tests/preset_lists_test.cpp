// Preset lists built from a real folder tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Paths.h"
#include "host/PresetLists.h"
#include "host/tests/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Copies the C list into strings, so that a test can compare it after the globals have changed.
// The count alone bounds the loop, so an empty list with a null pointer gives an empty vector. A
// kind other than Basic reads the User list.
std::vector<std::string> Entries(PresetListKind kind) {
  char** list = kind == kPresetListBasic ? PresetsListBasic : PresetsListUser;
  int32_t count = kind == kPresetListBasic ? PresetsListBasicCount : PresetsListUserCount;
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(list[i]);
  return out;
}

// A folder is read in whatever order the file system gives, so tests sort both sides before they
// compare names. The argument is a copy, and the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class PresetListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: the tests append names directly, and PluginPath receives the
    // same text.
    presets_ = root_ / "Presets/";
    fs::create_directories(presets_ + "Basic");
    fs::create_directories(presets_ + "User");
    std::snprintf(PluginPath, sizeof PluginPath, "%s", presets_.c_str());
    // The history strings are process globals. A sub-folder left by one test would change what the
    // next one lists.
    HisBasic[0] = HisUser[0] = 0;
  }
  void TearDown() override {
    FreeFilesLists();
    PluginPath[0] = 0;
    HisBasic[0] = HisUser[0] = 0;
  }
  // Tests name folders that do not exist yet, such as "User/Sub/a.tslset", and rely on WriteAll to
  // create them.
  void Touch(const std::string& relative) { WriteAll(presets_ + relative, "Tesserlace Preset;\n"); }

  TempDir root_;
  std::string presets_;
};

TEST_F(PresetListsTest, EmptyFolders) {
  FreePresetsList(kPresetListUser);
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 0);
  EXPECT_EQ(PresetsListUser, nullptr);
  EXPECT_EQ(PresetsListUserCount, 0);
  // "Default" is an entry without a file: the Basic folder is empty here and the count is still 1.
  EXPECT_EQ(LoadPresetsList(kPresetListBasic), 1);
  EXPECT_EQ(Entries(kPresetListBasic), std::vector<std::string>{"Default"});
  EXPECT_TRUE(FileIsPresent("default", kPresetListBasic));
  EXPECT_FALSE(FileIsPresent("default", kPresetListUser));
  EXPECT_FALSE(FileIsPresent("default", 2));
  EXPECT_EQ(LoadPresetsList(2), 0);
}

TEST_F(PresetListsTest, MissingFoldersGiveTheFixedEntriesOnly) {
  fs::remove_all(presets_);
  EXPECT_EQ(LoadPresetsList(kPresetListBasic), 1);
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 0);
  // A non-empty history adds the way back even if its folder does not exist. The leading tab is
  // what tells a folder entry from a preset.
  std::snprintf(HisUser, sizeof HisUser, "Gone/");
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 1);
  EXPECT_EQ(Entries(kPresetListUser), std::vector<std::string>{"\t.."});
}

TEST_F(PresetListsTest, SubFolderListsTheWayBackThenPresets) {
  Touch("User/Sub/a.tslset");
  Touch("User/Sub/b.tslset");
  Touch("User/Sub/.DS_Store");
  std::snprintf(HisUser, sizeof HisUser, "Sub");  // the "/" is added to the history
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 3);
  EXPECT_STREQ(HisUser, "Sub/");
  std::vector<std::string> e = Entries(kPresetListUser);
  EXPECT_EQ(e[0], "\t..");
  EXPECT_EQ(Sorted({e[1], e[2]}), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PresetListsTest, WhatTheListShowsAndLeavesOut) {
  fs::create_directories(presets_ + "Basic/Crystals");
  fs::create_directories(presets_ + "Basic/.hidden");
  fs::create_directories(presets_ + "Elsewhere");
  fs::create_directory_symlink(presets_ + "Elsewhere", presets_ + "Basic/Link");  // an alias to a folder
  fs::create_symlink(presets_ + "nowhere", presets_ + "Basic/dangling.tslset");
  Touch("Basic/x.tslset");
  Touch("other.tslset");
  fs::create_symlink(presets_ + "other.tslset", presets_ + "Basic/lnk.tslset");
  for (const char* left : {"Basic/X.TSLSET", "Basic/.dot.tslset", "Basic/notes.txt", "Basic/y.tslset.bak",
                           "Basic/.tslset", "Basic/abtslset", "Basic/tab\tname.tslset"})
    Touch(left);
  Touch("Basic/" + std::string(64, 'n') + ".tslset");  // one byte too long for an entry
  Touch("Basic/" + std::string(63, 'm') + ".tslset");
  // A folder entry spends one byte on its tab. With 62 letters it needs 1 + 62 + 1 = 64 bytes and
  // fits, with 63 it needs 65 and is left out.
  fs::create_directories(presets_ + "Basic/" + std::string(63, 'f'));
  fs::create_directories(presets_ + "Basic/" + std::string(62, 'g'));

  // Seven is "Default", three folders and three presets. The links to an existing folder and an
  // existing file count, the dangling one does not.
  ASSERT_EQ(LoadPresetsList(kPresetListBasic), 7);
  std::vector<std::string> e = Entries(kPresetListBasic);
  EXPECT_EQ(e[0], "Default");
  EXPECT_EQ(Sorted({e[1], e[2], e[3]}), Sorted({"\tCrystals", "\tLink", "\t" + std::string(62, 'g')}));
  EXPECT_EQ(Sorted({e[4], e[5], e[6]}), Sorted({"lnk", "x", std::string(63, 'm')}));
  // Entries are held without their extension, so a name that still carries it matches nothing.
  EXPECT_FALSE(FileIsPresent("X.TSLSET", kPresetListBasic));
  EXPECT_TRUE(FileIsPresent("X", kPresetListBasic));  // names compare without case
}

TEST_F(PresetListsTest, ReloadingReplacesTheOldList) {
  Touch("User/one.tslset");
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 1);
  Touch("User/two.tslset");
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 2);  // without a free in between: no leak
  fs::remove(presets_ + "User/one.tslset");
  fs::remove(presets_ + "User/two.tslset");
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 0);
  EXPECT_EQ(PresetsListUser, nullptr);
  EXPECT_EQ(PresetsListUserCount, 0);
}

TEST_F(PresetListsTest, AnUnsafeHistoryListsNothingBelowIt) {
  // This file lies in the presets folder itself, which is where "User/../" would lead. It would be
  // listed if the history were followed.
  Touch("secret.tslset");
  std::snprintf(HisUser, sizeof HisUser, "../");
  EXPECT_EQ(LoadPresetsList(kPresetListUser), 1);
  EXPECT_EQ(Entries(kPresetListUser), std::vector<std::string>{"\t.."});
  std::snprintf(HisBasic, sizeof HisBasic, "a\\..\\");
  // The two entries are "Default" and the way back. A backslash path with ".." in it is refused
  // just like one with slashes.
  EXPECT_EQ(LoadPresetsList(kPresetListBasic), 2);
  PluginPath[0] = 0;  // no paths computed yet
  HisBasic[0] = 0;
  EXPECT_EQ(LoadPresetsList(kPresetListBasic), 1);
}

TEST_F(PresetListsTest, DirectoryItemsComeInAllBulks) {
  // The names have no preset extension, because this call returns whatever the folder holds and
  // the filtering happens later.
  for (int i = 0; i < 25; ++i) Touch("User/f" + std::to_string(i));
  FSRef folder;
  bool isDirectory = false;
  ASSERT_EQ(FSPathMakeRef((presets_ + "User").c_str(), &folder, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);
  std::vector<FSRef> items;
  unsigned long count = 0;
  EXPECT_EQ(FSGetDirectoryItems(&folder, &items, &count), noErr);
  EXPECT_EQ(count, 25u);
  EXPECT_EQ(items.size(), 25u);
  EXPECT_EQ(FSGetDirectoryItems(&folder, nullptr, &count), paramErr);
  EXPECT_EQ(FSGetDirectoryItems(&folder, &items, nullptr), paramErr);

  FSRef file;
  ASSERT_EQ(FSPathMakeRef((presets_ + "User/f1").c_str(), &file, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);
  // A plain file is not a folder to read. The failed call has to leave a count of 0 and no items,
  // so a caller's loop over them does nothing.
  EXPECT_NE(FSGetDirectoryItems(&file, &items, &count), noErr);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(FSPathMakeRef((presets_ + "none").c_str(), &file, nullptr), fnfErr);
}

}  // namespace
