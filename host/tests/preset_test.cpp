// Preset files: the exact bytes written, what reading applies and refuses,
// and where names may lead.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/Globals.h"
#include "host/Params.h"
#include "host/Paths.h"
#include "host/DialogGlue.h"
#include "host/PresetFile.h"
#include "host/PresetLists.h"
#include "host/tests/TestSupport.h"
#include "platform/mac/InstallLock.h"

#include <fcntl.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

// The dialog's side, scripted by the tests.
static std::string gNextName;
// What the save dialog returns: 0 is cancelled, 1 is a new name, 2 is an existing name to be
// replaced.
static int32_t gNextAnswer = 0;
// Records the kind of each list refresh in order, so tests can check both how many there were and
// for which list.
static std::vector<int> gTableViewUpdates;
static int gResetups = 0;

// The dialog's side of saving and loading, answered by the test.
[[maybe_unused]] static const bool kGlueInstalled = [] {
  // This runs while the program's statics are set up, before a test starts, and the glue then
  // stays installed for the whole run. The callbacks capture nothing and work on the globals
  // above, which SetUp clears.
  DialogGlue glue;
  glue.getSaveName = [](char* name, PresetListKind) {
    std::snprintf(name, kPresetNameSize, "%s", gNextName.c_str());
    return gNextAnswer;
  };
  glue.updateTableView = [](PresetListKind kind) { gTableViewUpdates.push_back(kind); };
  glue.resetupEngine = [] { ++gResetups; };
  SetDialogGlue(glue);
  return true;
}();

namespace {

// Takes the key in reading order, such as "Wdth", while a preset file carries it reversed as
// "htdW". The text needs at least four characters and must name a key of the table, since the
// result is a reference to its entry.
const ParamKey& Key(const char* text) {
  const ParamKey* k = FindParamKey(PLUGIN_FOURCC(text[0], text[1], text[2], text[3]));
  EXPECT_NE(k, nullptr) << text;
  return *k;
}

// Each value line must bring its own line feed. Without it the closing comment would join the last
// value line.
std::string Preset(const std::string& valueLines) {
  return "Tesserlace Preset;\nVersion 1;\n;------Emitter------\n" + valueLines + ";------The End------\n";
}

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the raw bytes also sets the padding, which matters because one test compares whole
    // records with memcmp.
    std::memset(&params_, 0, sizeof params_);
    std::memset(&data_, 0, sizeof data_);
    // Both pointers must be set before ResetParameters, which fills the records through them.
    // Later calls of it in the tests act on params_ in the same way.
    gParams = &params_;
    gData = &data_;
    ResetParameters();
    presets_ = root_ / "Tesserlace/Presets/";
    fs::create_directories(presets_ + "Basic");
    fs::create_directories(presets_ + "User");
    std::snprintf(PluginPath, sizeof PluginPath, "%s", presets_.c_str());
    HisBasic[0] = HisUser[0] = 0;
    alertLog_ = root_ / "alerts.log";
    // Alerts go to this file instead of the screen. Tests remove it between steps, so that each
    // message is judged alone.
    setenv("TESSERLACE_ALERT_LOG", alertLog_.c_str(), 1);
    gNextName.clear();
    gNextAnswer = 0;
    gTableViewUpdates.clear();
    gResetups = 0;
  }
  void TearDown() override {
    FreeFilesLists();
    unsetenv("TESSERLACE_ALERT_LOG");
    PluginPath[0] = 0;
    HisBasic[0] = HisUser[0] = 0;
    gParams = nullptr;
    gData = nullptr;
  }

  // Stages the dialog's reply and then saves params_, the record behind gParams. SavePreset picks
  // the name and answer up through the glue.
  void Save(const std::string& name, int32_t answer = 1) {
    gNextName = name;
    gNextAnswer = answer;
    SavePreset(kPresetListUser);
  }
  // The name is taken by value because LoadPreset may shorten the buffer it is given.
  bool Load(std::string name, PresetListKind kind = kPresetListUser) { return LoadPreset(name.data(), kind); }
  std::string User(const std::string& file) const { return presets_ + "User/" + file; }
  std::string Alerts() const { return ReadAll(alertLog_); }

  TempDir root_;
  std::string presets_, alertLog_;
  TFilterParams params_;
  TFilterData data_;
};

TEST_F(PresetTest, DefaultRecordIsWrittenByteForByte) {
  // SetUp has just reset the record, so this writes the defaults. A changed default, label, key
  // order or number format shows up as a difference from the data file.
  Save("Default values");
  EXPECT_EQ(ReadAll(User("Default values.tslset")), ReadAll(TESSERLACE_TEST_DATA "/default.tslset"));
  EXPECT_EQ(Alerts(), "");
}

TEST_F(PresetTest, EveryValueRoundTrips) {
  // Distinct values with at most two decimals, inside the ranges a count may take.
  TFilterParams written = params_;
  int i = 0;
  for (const ParamKey& k : kParamKeys) {
    ++i;
    // For the first key a float gets -2.75, a flag 1 and an integer -19000. The floats are
    // multiples of a quarter, so two decimals hold them exactly and the comparison below can be
    // strict.
    double v = k.kind == ParamKind::Float ? -3.25 * i + 0.5 : k.kind == ParamKind::Flag ? i : 1000 * i - 20000;
    // Grower counts are clamped when read, so the general formula would not come back unchanged.
    if (IsGrowerCount(k)) v = k.allowedMin + 1;
    // A one-byte field cannot hold the integer formula's values, so it gets the running number.
    // This test has to come last to override the choices above.
    if (k.width == 1) v = i;
    SetParamValue(written, k, v);
  }
  SetParamValue(written, Key("Diff"), 0xC0C0C0);
  SetParamValue(written, Key("RndS"), -123456789.0);  // a seed above 2^31 is written negative
  params_ = written;
  Save("All");
  // Without the reset, a load that did nothing would still find the right values in place.
  ResetParameters();
  ASSERT_TRUE(Load("All"));
  for (const ParamKey& k : kParamKeys) EXPECT_EQ(GetParamValue(params_, k), GetParamValue(written, k)) << k.text;
  EXPECT_EQ(params_.Diffuse, 12632256);
  // Only the load sets the engine up again, the save does not.
  EXPECT_EQ(gResetups, 1);
}

TEST_F(PresetTest, DefaultFileReadsBackTheDefaultRecord) {
  TFilterParams defaults = params_;
  // Every field starts from a value the file has to replace. A key missing from the data file
  // would leave its 7 behind and fail the comparison.
  for (const ParamKey& k : kParamKeys) SetParamValue(params_, k, 7);
  WriteAll(User("d.tslset"), ReadAll(TESSERLACE_TEST_DATA "/default.tslset"));
  ASSERT_TRUE(Load("d"));
  EXPECT_EQ(std::memcmp(&params_, &defaults, sizeof params_), 0);
}

TEST_F(PresetTest, LinesTheFileLacksLeaveTheirFields) {
  for (const ParamKey& k : kParamKeys) SetParamValue(params_, k, 9);
  WriteAll(User("part.tslset"), Preset("htdW 33.50 \t\t\t\t;Width \nlCkB 255 \t\t\t\t;Background Color\n"));
  ASSERT_TRUE(Load("part"));
  for (const ParamKey& k : kParamKeys) {
    // Building a std::string makes this compare the characters of the key text and not two
    // pointers.
    double expected = k.text == std::string("Wdth") ? 33.5 : k.text == std::string("BkCl") ? 255 : 9;
    EXPECT_EQ(GetParamValue(params_, k), expected) << k.text;
  }
}

TEST_F(PresetTest, ValueLinesAsOlderAndHandWrittenFilesHaveThem) {
  struct Case {
    const char* body;
    const char* key;
    double expected;
  } cases[] = {
      {"lCkB 16711680\n", "BkCl", 0xFF0000},                   // no label
      {"htdW 1,5\n", "Wdth", 1},                                // a comma ends the number
      {"   hgnL    -2.5e1 ;Lenght\n", "Lngh", -25},             // spaces before key and value, exponent
      {"hgnL 7.25\r\nnInM 3\r\n", "Lngh", 7.25},                // CR LF line ends
      {"hgnL 7.25\r\nnInM 3\r\n", "MnIn", 3},
      {"MdnR 7 ;RenderMode \n", "RndM", 7},
      {"htdW 44", "Wdth", 80},                                  // last line without its line feed
      {"\n;htdW 5\nhtd\nWdth 5\nXXXX 5\n", "Wdth", 80},         // empty, comment, short and foreign lines
      {"htdW abc\n", "Wdth", 80},                               // no number: refused
      {"htdW 1e999\n", "Wdth", 80},                             // infinite: refused
      {"htdW 1e30\n", "Wdth", 1e30f},
      {"lCkB 99999999999\n", "BkCl", 2147483647},               // saturates, no overflow
      {"lCkB -99999999999\n", "BkCl", -2147483648.0},
      {"MdnR 300\n", "RndM", 255},                              // a flag saturates
      {"MdnR -4\n", "RndM", 0},
      {"tIxM 1000000\n", "MxIt", 10},                           // grower counts are clamped
      {"tIxM -5\n", "MxIt", 2},
      {"rTxM 31\n", "MxTr", 30},
      {"1TxM 2\n", "MxT1", 10},
      {"1TxM 40\n", "MxT1", 40},
  };
  for (const Case& c : cases) {
    // Width is 80 after a reset, so an expected 80 means the line was refused or skipped. Limited
    // values are different: they are stored at the nearest bound, as with "MdnR 300" giving 255 or
    // "tIxM -5" giving 2.
    ResetParameters();
    WriteAll(User("c.tslset"), std::string("Tesserlace Preset;\n") + c.body);
    // The header alone decides whether a file loads. A refused value line leaves its field and
    // does not fail the load.
    ASSERT_TRUE(Load("c")) << c.body;
    EXPECT_EQ(GetParamValue(params_, Key(c.key)), c.expected) << c.body;
  }
}

TEST_F(PresetTest, OnlyFilesWithTheHeaderLoad) {
  struct Case {
    const char* bytes;
    bool loads;
  } cases[] = {
      {"TESSERLACE PRESET;\nhtdW 5\n", true},  // case is ignored
      {"Tesserlace Preset; extra\nhtdW 5\n", true},
      {"Tesserlace Preset\nhtdW 5\n", false},
      {"Other Preset;\nhtdW 5\n", false},
      {"Tesserlace Preset;", false},  // the header line itself cut short
      {"", false},
  };
  for (const Case& c : cases) {
    ResetParameters();
    WriteAll(User("h.tslset"), c.bytes);
    EXPECT_EQ(Load("h"), c.loads) << c.bytes;
    // The field shows that a refused file changed nothing: Width is 5 after a load and still the
    // default 80 otherwise.
    EXPECT_EQ(params_.Width, c.loads ? 5.0f : 80.0f) << c.bytes;
  }
  EXPECT_FALSE(Load("missing"));
  EXPECT_FALSE(Load(""));
  EXPECT_FALSE(LoadPreset(nullptr, kPresetListUser));
  // Two of the six files load. The refused ones and the missing, empty and null names must not set
  // the engine up again.
  EXPECT_EQ(gResetups, 2);
}

TEST_F(PresetTest, TheExtensionIsCutFromTheCallersNameInAnyCase) {
  Save("My");
  ASSERT_TRUE(fs::exists(User("My.tslset")));
  for (const char* name : {"My", "My.tslset", "My.TSLSET", "My.TsLsEt"}) {
    std::string text = name;
    EXPECT_TRUE(LoadPreset(text.data(), kPresetListUser)) << name;
    // The cut puts a terminator inside the buffer, while the std::string keeps its old length.
    // Only a comparison as C strings sees the shortened name.
    EXPECT_STREQ(text.c_str(), "My");
  }
  std::string bare = "tslset";  // too short to carry the extension: it is the name
  EXPECT_FALSE(LoadPreset(bare.data(), kPresetListUser));
  EXPECT_EQ(bare, "tslset");
}

TEST_F(PresetTest, KindsAndSubFoldersChooseTheFolder) {
  TFilterParams expected = params_;
  expected.Width = 12;
  params_ = expected;
  // Saves once to get valid preset bytes with Width 12. The file is then removed, so that the
  // loads below can only find the copies placed by hand.
  std::string bytes = [&] {
    Save("x");
    return ReadAll(User("x.tslset"));
  }();
  fs::remove(User("x.tslset"));
  WriteAll(presets_ + "Basic/Crystals/x.tslset", bytes);
  WriteAll(presets_ + "User/Mine/Deep/y.tslset", bytes);
  WriteAll(presets_ + "z.tslset", bytes);
  ResetParameters();
  // The history is still empty, so the search is in Basic itself and does not descend into
  // Crystals.
  EXPECT_FALSE(Load("x", kPresetListBasic));
  std::snprintf(HisBasic, sizeof HisBasic, "Crystals");  // the "/" is added
  EXPECT_TRUE(Load("x", kPresetListBasic));
  std::snprintf(HisUser, sizeof HisUser, "Mine/Deep/");
  EXPECT_TRUE(Load("y"));
  EXPECT_TRUE(Load("z", 7));  // another kind reads from the presets folder itself
  EXPECT_EQ(params_.Width, 12.0f);

  // A save follows the same history as a load, so the file lands in the sub-folder last set.
  params_.Width = 3;
  Save("saved");
  EXPECT_TRUE(fs::exists(presets_ + "User/Mine/Deep/saved.tslset"));
}

TEST_F(PresetTest, NamesThatWouldLeaveTheFolderAreRefused) {
  // Refused are both kinds of slash, a leading dot and control characters, including tab and DEL.
  // A tab would also be mistaken for the folder mark in the lists.
  const char* bad[] = {"../evil", "a/b", "a\\b", ".hidden", "..", "tab\there", "bell\a", "del\x7F"};
  for (const char* name : bad) {
    fs::remove(alertLog_);
    Save(name);
    EXPECT_NE(Alerts().find("cannot be saved under this name"), std::string::npos) << name;
    fs::remove(alertLog_);
    EXPECT_FALSE(Load(name)) << name;
    EXPECT_NE(Alerts().find("cannot be loaded"), std::string::npos) << name;
  }
  // Now the name is fine and the folder is not, which has a message of its own. Loading goes
  // through the same history and fails too.
  std::snprintf(HisUser, sizeof HisUser, "../");
  Save("fine");
  EXPECT_NE(Alerts().find("cannot be saved in this folder"), std::string::npos);
  EXPECT_FALSE(Load("fine"));
  // Nothing was written anywhere in the tree.
  for (const auto& e : fs::recursive_directory_iterator(root_.path()))
    EXPECT_FALSE(e.is_regular_file() && e.path().filename() != "alerts.log") << e.path();
}

TEST_F(PresetTest, SavingRefreshesTheListOnlyForANewName) {
  Save("first", 1);
  EXPECT_EQ(gTableViewUpdates, std::vector<int>{kPresetListUser});
  // The test never loads the list itself, so the save must have done it. The name is found without
  // regard to case.
  EXPECT_TRUE(FileIsPresent("FIRST", kPresetListUser));
  Save("first", 2);  // replaced: no list changes
  EXPECT_EQ(gTableViewUpdates.size(), 1u);
  // The answer 0 wins over a name that was filled in. Neither this nor an empty name is an error,
  // so no alert follows.
  Save("ignored", 0);  // cancelled
  Save("", 1);         // nothing typed
  EXPECT_FALSE(fs::exists(User("ignored.tslset")));
  EXPECT_EQ(gTableViewUpdates.size(), 1u);
  EXPECT_EQ(Alerts(), "");
}

TEST_F(PresetTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  Save("keep");
  std::string before = ReadAll(User("keep.tslset"));
  if (geteuid() != 0) {  // root writes through the permissions
    // Without write permission on the folder no file can be created in it, though keep.tslset
    // itself stays writable. A save that wrote straight into the old file would succeed here and
    // lose its contents.
    fs::permissions(presets_ + "User", fs::perms::owner_read | fs::perms::owner_exec);
    params_.Width = 1;
    Save("keep", 2);
    // The permissions come back before the checks, because the rest of the test writes into this
    // folder again.
    fs::permissions(presets_ + "User", fs::perms::owner_all);
    EXPECT_NE(Alerts().find("Cannot Save File!"), std::string::npos);
    EXPECT_EQ(ReadAll(User("keep.tslset")), before);
  }
  // The file cannot take the place of a folder of that name.
  fs::create_directories(User("busy.tslset/inside"));
  fs::remove(alertLog_);
  Save("busy", 2);
  EXPECT_EQ(Alerts(), "alert: Cannot Save File!\n");
  // Only the two expected names may remain, so a temporary file left by a failed save is caught
  // here.
  for (const auto& e : fs::directory_iterator(presets_ + "User"))
    EXPECT_TRUE(e.path().filename() == "keep.tslset" || e.path().filename() == "busy.tslset") << e.path();
  EXPECT_TRUE(fs::is_directory(User("busy.tslset/inside")));

  // A save does not create a missing folder, it reports the failure.
  fs::remove_all(presets_ + "User");
  fs::remove(alertLog_);
  Save("nofolder");
  EXPECT_EQ(Alerts(), "alert: Cannot Save File!\n");
  PluginPath[0] = 0;  // no paths computed: nothing is written beside the process
  fs::remove(alertLog_);
  Save("nopaths");
  EXPECT_EQ(Alerts(), "alert: Cannot Save File!\n");
  EXPECT_FALSE(fs::exists("User/nopaths.tslset"));
  EXPECT_FALSE(fs::exists("nopaths.tslset"));
}

TEST_F(PresetTest, WhileAnInstallHoldsThePresetsASaveSaysTheFolderIsBusy) {
  // As installed: <destination>/Item/Tesserlace/Presets, the lock beside Item.
  const std::string dest = root_ / "Plug-Ins";
  presets_ = dest + "/Item/Tesserlace/Presets/";
  fs::create_directories(presets_ + "User");
  std::snprintf(PluginPath, sizeof PluginPath, "%s", presets_.c_str());
  // The lock path is worked out from PluginPath by going up past Presets, Tesserlace and Item. The
  // lock's name is a dot, the item's name and ".lock".
  EXPECT_EQ(PresetsLockPath(), dest + "/.Item.lock");
  Save("Before");  // no installer ever ran here: nothing to wait for
  EXPECT_TRUE(fs::exists(User("Before.tslset")));
  const int dir = open(dest.c_str(), O_RDONLY | O_DIRECTORY);
  {
    // The inner block ends the lock's life before the folder descriptor it was opened with is
    // closed.
    InstallLock install;
    ASSERT_EQ(install.Open(dir, "Item"), 0);
    // The installer and the save run in one process here, so the lock has to conflict between two
    // open files of the same process. Classic fcntl record locks belong to the process and would
    // let the save through.
    ASSERT_EQ(install.LockPresets(nullptr), 0);
    const auto wait = gPresetsLockWait;
    // With no waiting time the save gives up at once instead of holding the test up. The old value
    // is put back straight after, since it is a global that other saves use.
    gPresetsLockWait = std::chrono::milliseconds(0);
    Save("During");
    gPresetsLockWait = wait;
    EXPECT_FALSE(fs::exists(User("During.tslset")));
    EXPECT_NE(Alerts().find(kPresetsBusyText), std::string::npos) << Alerts();
    // Releasing the lock is enough for saves to work again; the install object still exists at
    // this point.
    install.UnlockPresets();
    Save("After");
    EXPECT_TRUE(fs::exists(User("After.tslset")));
  }
  close(dir);
}

TEST_F(PresetTest, ASaveRemovesWhatAKilledSaveLeft) {
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Waiting reaps the child. Until then it would remain as a zombie and its process number would
  // still count as in use.
  waitpid(child, nullptr, 0);  // a writer that is gone
  const std::string killed = ".tsl-tmp-" + std::to_string(child) + "-0-1";
  // The first two are leftovers in the forms a save cleans up. The third is a hidden file of
  // another origin and has to survive.
  for (const std::string& name : {killed, std::string(".saving-Ab12Cd"), std::string(".hidden")}) {
    WriteAll(User(name), "left");
  }
  Save("kept");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(presets_ + "User")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".hidden", "kept.tslset"}));
}

TEST_F(PresetTest, NamesLongerThanAListEntryAreRefusedAndTheLongestFitWorks) {
  // An entry holds 64 bytes with its terminator, so the longest name has 63. One more letter is
  // refused before anything is written.
  const std::string longest(kPresetEntrySize - 1, 'n');
  Save(longest + "x");
  EXPECT_NE(Alerts().find("longer than 63 bytes"), std::string::npos) << Alerts();
  EXPECT_TRUE(fs::is_empty(presets_ + "User"));

  fs::remove(alertLog_);
  params_.Width = 42;
  Save(longest);
  EXPECT_EQ(Alerts(), "");
  ASSERT_EQ(LoadPresetsList(kPresetListUser), 1);
  EXPECT_EQ(std::string(PresetsListUser[0]), longest);
  EXPECT_TRUE(FileIsPresent(longest.c_str(), kPresetListUser)) << "saving it again asks first";
  // Changing the value first proves that the load below restores 42 from the file.
  params_.Width = 1;
  EXPECT_TRUE(Load(longest));
  EXPECT_EQ(params_.Width, 42);
  EXPECT_TRUE(fs::remove(User(longest + ".tslset")));

}

// A comma-decimal locale must neither write "12,50" nor read "12.50" as 12.
TEST_F(PresetTest, NumbersIgnoreTheProcessLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  std::string previous = setlocale(LC_ALL, nullptr);
  setenv("LOCPATH", TESSERLACE_TEST_LOCALES, 1);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no comma-decimal locale";
  }
  char probe[16];
  // Proves that the process really formats with a comma now. Otherwise the test would pass without
  // testing anything.
  std::snprintf(probe, sizeof probe, "%.2f", 12.5);
  ASSERT_STREQ(probe, "12,50");
  params_.Width = 12.5f;
  Save("comma");
  std::string bytes = ReadAll(User("comma.tslset"));
  params_.Width = 0;
  bool loaded = Load("comma");
  // The locale is restored before the results are checked, which is why the bytes and the load
  // result were kept in variables.
  setlocale(LC_ALL, previous.c_str());
  unsetenv("LOCPATH");
  EXPECT_NE(bytes.find("htdW 12.50 "), std::string::npos);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(params_.Width, 12.5f);
}

TEST(PresetKeys, KeyTextIsTheKeyReversed) {
  std::string text = "lCkB 5";
  char* cursor = text.data();
  // The file's "lCkB" becomes the key "BkCl". On success the cursor moves past the four characters
  // and stops at the space.
  EXPECT_EQ(GetStrKey(cursor), PLUGIN_FOURCC('B', 'k', 'C', 'l'));
  EXPECT_STREQ(cursor, " 5");
  // An empty line, one with fewer than four characters and a comment give 0, and the cursor must
  // not move.
  for (const char* none : {"", "lCk", ";lCkB"}) {
    std::string t = none;
    char* c = t.data();
    EXPECT_EQ(GetStrKey(c), 0u) << none;
    EXPECT_EQ(c, t.data());
  }
}

TEST(PresetKeys, VersionLines) {
  struct Case {
    const char* line;
    int version;
  } cases[] = {{"Version 1;\n", 1}, {"Version 2;\n", 2}, {"Version   2\n", 2}, {"Version 3;\n", 0},
               {"version 1;\n", 0}, {"Version\n", 0},    {"Vx Version", 0},    {"VVVVVVVVersion", 0},
               {"", 0}};
  // Only versions 1 and 2 are known, and everything else gives 0. The word must start the line and
  // match in case, unlike the preset header.
  for (const Case& c : cases) EXPECT_EQ(CheckVersion(c.line), c.version) << c.line;
}

TEST(PresetNumbers, Readers) {
  double d = -1;
  EXPECT_TRUE(StrGetFloat("  12.50 ;x", &d));
  EXPECT_EQ(d, 12.5);
  EXPECT_TRUE(StrGetFloat("-1,5", &d));
  EXPECT_EQ(d, -1);
  // A refused number also sets the output to 0, so the earlier value does not survive a failed
  // read.
  EXPECT_FALSE(StrGetFloat("nan", &d));
  EXPECT_EQ(d, 0);
  std::string longNumber(200, '7');
  EXPECT_TRUE(StrGetFloat(longNumber.c_str(), &d));  // only 64 digits are taken
  EXPECT_EQ(d, std::stod(std::string(64, '7')));

  unsigned char b = 9;
  EXPECT_TRUE(StrGetBool("1 ", &b));
  EXPECT_EQ(b, 1);
  // As with floats, failure writes 0 instead of leaving the old value.
  EXPECT_FALSE(StrGetBool(" 1", &b));  // the caller skips the spaces
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(StrGetBool("999", &b));
  EXPECT_EQ(b, 255);

  char out[8];
  // Seven characters and the terminator fill the eight bytes. The result is the length stored, not
  // the length of the word in the line.
  EXPECT_EQ(StrGetStr("  Crystals\t;x", out, sizeof out), 7u);
  EXPECT_STREQ(out, "Crystal");  // bounded by the buffer
  // Spaces inside the text are kept, and the semicolon ends it.
  EXPECT_EQ(StrGetStr("a b;c", out, sizeof out), 3u);
  EXPECT_STREQ(out, "a b");
}

TEST(PresetWriters, LineForms) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  FilePutInt(f, PLUGIN_FOURCC('B', 'k', 'C', 'l'), -7, "Background Color");
  FilePutBool(f, PLUGIN_FOURCC('U', 's', 'G', 'l'), 1, "UseGlass");
  // Two decimals are written. The double nearest to 0.005 lies slightly above it, so the value
  // rounds away from zero to -0.01.
  FilePutFloat(f, PLUGIN_FOURCC('C', 't', 'n', 'X'), -0.005, "Center X");
  FilePutFloat(f, PLUGIN_FOURCC('C', 't', 'n', 'X'), 2.675, "Center X", 0);
  FilePutStr(f, PLUGIN_FOURCC('C', 't', 'g', 'r'), "Frost", "Category");
  // A comment that already starts with a semicolon is written as it is, and one without gets it
  // added.
  FilePutComment(f, ";kept");
  FilePutComment(f, "added");
  // The text and size of a memory stream are only valid after a flush or close, so the stream is
  // closed before they are read. The buffer is the caller's to free.
  std::fclose(f);
  EXPECT_EQ(std::string(text, size),
            "lCkB -7 \t\t\t\t;Background Color\n"
            "lGsU 1 \t\t\t\t;UseGlass \n"
            "XntC -0.01 \t\t\t\t;Center X \n"
            "XntC 2.67 \t\t\t\t;Center X \n"  // the nearest double of 2.675 lies below it
            "rgtC Frost Category \n"
            ";kept\n"
            ";added\n");
  free(text);
}

TEST(PresetCategory, OnlyALineFourCategoryCounts) {
  TempDir dir;
  char category[16];
  // The category is the fourth line here. Spaces before the key and around the value are dropped.
  WriteAll(dir / "a.tslset", "Tesserlace Preset;\nVersion 1;\n;c\n  rgtC  Crystals   ;cat\n");
  EXPECT_TRUE(ReadCategory((dir / "a.tslset").c_str(), category, sizeof category));
  EXPECT_STREQ(category, "Crystals");
  WriteAll(dir / "b.tslset", "Tesserlace Preset;\nVersion 1;\n;c\nlCkB 0\n");
  EXPECT_FALSE(ReadCategory((dir / "b.tslset").c_str(), category, sizeof category));
  // The key is right but stands on line two, so it does not count.
  WriteAll(dir / "c.tslset", "Tesserlace Preset;\nrgtC x\n");
  EXPECT_FALSE(ReadCategory((dir / "c.tslset").c_str(), category, sizeof category));
  EXPECT_FALSE(ReadCategory((dir / "none").c_str(), category, sizeof category));
}

TEST(PresetListHelpers, DeleteIndexClosesTheGap) {
  int count = 3;
  char** list = new char*[3];
  for (int i = 0; i < 3; ++i) {
    // Each entry is its own array, as the cleanup below expects. That cleanup frees only the
    // entries still counted, so DeleteIndexFromList has to release the one it removes.
    list[i] = new char[kPresetEntrySize]();
    list[i][0] = static_cast<char>('a' + i);
  }
  DeleteIndexFromList(list, &count, 3);  // past the end: nothing
  DeleteIndexFromList(list, &count, -1);
  EXPECT_EQ(count, 3);
  DeleteIndexFromList(list, &count, 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0], "b");
  EXPECT_STREQ(list[1], "c");
  for (int i = 0; i < count; ++i) delete[] list[i];
  delete[] list;
}

TEST(PresetListHelpers, PictureExtensions) {
  // A bare extension and a full file name are both accepted, in any case. For a name the last
  // extension decides, so "a.tiff.txt" is refused, and "bmpx" shows that the match must be
  // complete.
  for (const char* yes : {"bmp", "PNG", "Jpg", "gif", "tga", "tif", "TIFF", "photo.jpg"}) EXPECT_TRUE(ImgExtention(yes)) << yes;
  for (const char* no : {"", "jpeg", "tslset", "a.tiff.txt", "bmpx"}) EXPECT_FALSE(ImgExtention(no)) << no;
  EXPECT_FALSE(ImgExtention(nullptr));
  EXPECT_EQ(LoadPresetThumb(), 0);
}

// The written form of a preset without the lines of the keys that `file`
// does not carry: a key added to the table does not make every shipped file
// differ, and the files as they stand still compare byte for byte.
std::string WrittenFormOfKeysIn(const std::string& written, const std::string& file) {
  // A key line has four characters followed by a space or tab, and does not start with a
  // semicolon. "Version 1;" has an "i" in the fifth place, so it counts as text without a key.
  auto keyOf = [](const std::string& line) {
    return line.size() > 4 && line[0] != ';' && (line[4] == ' ' || line[4] == '\t') ? line.substr(0, 4) : std::string();
  };
  std::set<std::string> inFile;
  for (size_t at = 0; at < file.size();) {
    // Without a final line feed find returns npos. The limit turns that into the end of the text,
    // and the next step ends the loop.
    const size_t end = std::min(file.find('\n', at), file.size());
    if (const std::string key = keyOf(file.substr(at, end - at)); !key.empty()) inFile.insert(key);
    at = end + 1;
  }
  std::string kept;
  for (size_t at = 0; at < written.size();) {
    // The limit is the last character, because the line is copied together with its line feed. For
    // "ab" without one, end is 1 and both letters are kept.
    const size_t end = std::min(written.find('\n', at), written.size() - 1);
    const std::string line = written.substr(at, end + 1 - at);
    const std::string key = keyOf(line);
    // Lines without a key are always kept, so header, version and comments still have to match the
    // shipped file exactly.
    if (key.empty() || inFile.count(key)) kept += line;
    at = end + 1;
  }
  return kept;
}

// Every shipped preset loads and is exactly what the writer makes of it, key
// by key.
TEST(ShippedPresets, LoadAndAreInTheWrittenForm) {
  int seen = 0, inSubFolder = 0;
  for (const auto& e : fs::recursive_directory_iterator(TESSERLACE_SHIPPED_PRESETS)) {
    if (!e.is_regular_file()) continue;
    ++seen;
    if (e.path().parent_path() != fs::path(TESSERLACE_SHIPPED_PRESETS)) ++inSubFolder;
    EXPECT_EQ(e.path().extension(), ".tslset") << e.path();
    std::string bytes = ReadAll(e.path().string());
    TFilterParams p{};
    // Keys that the file lacks keep their defaults. The writer puts them out all the same, and the
    // filter below drops those lines again.
    for (const ParamKey& k : kParamKeys) SetParamValue(p, k, k.defaultValue);
    FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_TRUE(in);
    EXPECT_TRUE(ReadPresetStream(in, p)) << e.path();
    std::fclose(in);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    EXPECT_TRUE(WritePresetFile(out, p));
    std::fclose(out);
    // The file is compared with what the writer makes of the values just read from it. A number
    // with a third decimal or a different label would show here.
    EXPECT_EQ(WrittenFormOfKeysIn(std::string(text, size), bytes), bytes) << e.path();
    free(text);
  }
  // An empty folder would pass the loop without a check, so a minimum number of files is required,
  // with at least one in a sub-folder.
  EXPECT_GE(seen, 4);
  EXPECT_GE(inSubFolder, 1);
}

}  // namespace
