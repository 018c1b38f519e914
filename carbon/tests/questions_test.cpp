// The Carbon yes/no question and preset-name dialog, and what every dialog
// does without its bundles: widgetBundle holds the plug-in's own bundle
// after every path.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "carbon/CarbonDialogs.h"
#include "carbon/tests/CarbonFixture.h"
#include "host/Alerts.h"
#include "host/DialogGlue.h"
#include "host/PresetFile.h"

using namespace ui;

namespace {

// Adds an alert log and a user preset list to the dialog fixture. The environment variable names
// the log file, and Alerts reads back what a test caused to be written there.
class CarbonQuestionsTest : public CarbonDialogTest {
 protected:
  void SetUp() override {
    CarbonDialogTest::SetUp();
    // The log lies beside the test's root folder, not inside it, so TearDown removes it
    // separately.
    alerts_ = root_.string() + ".alerts";
    setenv("TESSERLACE_ALERT_LOG", alerts_.c_str(), 1);
  }
  void TearDown() override {
    // The global list points into this fixture's own members, so it must be cleared before they
    // are destroyed.
    PresetsListUser = nullptr;
    PresetsListUserCount = 0;
    unsetenv("TESSERLACE_ALERT_LOG");
    std::filesystem::remove(alerts_);
    CarbonDialogTest::TearDown();
  }
  // A log that was never written reads as an empty string.
  std::string Alerts() {
    std::ifstream in(alerts_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The user list holds one preset, "abcde".
  void OnePreset() {
    // The list is a chain of pointers: PresetsListUser leads to list_, whose one element leads to
    // entry_. All three must outlive the dialog that reads them.
    std::strcpy(entry_, "abcde");
    list_[0] = entry_;
    PresetsListUser = list_;
    PresetsListUserCount = 1;
  }
  std::string alerts_;
  char entry_[kPresetEntrySize] = {};
  char* list_[1] = {};
};

TEST_F(CarbonQuestionsTest, YesNoAnswers) {
  const struct {
    const char* name;
    std::function<void(Robot&)> answer;
    unsigned char result;
  } cases[] = {
      {"Yes", [](Robot& r) { r.click(Control(1)); }, 1},
      {"No", [](Robot& r) { r.click(Control(2)); }, 0},
      {"Return presses Yes", [](Robot& r) { r.keyDown(kKeyReturn); }, 1},
      {"the close box", [](Robot& r) { r.closeWindow(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    // This step is queued ahead of the answer, so it reads the dialog's text and the swapped
    // bundle while the window is still open.
    robot().then([&] {
      shown = TextOf(3);
      EXPECT_EQ(widgetBundle, carbon::widgetBundleCocoa);
    });
    c.answer(robot());
    EXPECT_EQ(carbon::YesNoAlert("Delete the preset?"), c.result);
    EXPECT_EQ(shown, "Delete the preset?");
    // The swap lasts only as long as the dialog, whichever way it was closed.
    EXPECT_EQ(widgetBundle, plugin_);
    ExpectScriptDelivered(robot());
  }
}

TEST_F(CarbonQuestionsTest, PresetNames) {
  const struct {
    const char* name;
    const char* start;
    std::function<void(Robot&)> script;
    int32_t result;
    // What the buffer must hold afterwards. Cancel, the close box and an emptied field give 0 and
    // also clear the starting name, so "keep" becomes an empty string.
    const char* saved;
  } cases[] = {
      {"an untouched field proposes PresetName", "", [](Robot& r) { r.click(Control(1)); }, 1, "PresetName"},
      {"a dot and the extension in capitals are cut", "",
       [](Robot& r) { r.type("abcdx.TSLSET").click(Control(1)); }, 1, "abcdx"},
      {"Return presses OK from the field", "old", [](Robot& r) { r.type("fresh").keyDown(kKeyReturn); }, 1,
       "fresh"},
      {"Cancel", "keep", [](Robot& r) { r.click(Control(2)); }, 0, ""},
      {"the close box", "keep", [](Robot& r) { r.closeWindow(); }, 0, ""},
      {"an emptied field", "x", [](Robot& r) { r.click(Control(3)).key(kKeyDelete).click(Control(1)); }, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh buffer, so a name left by one row cannot satisfy the next.
    char name[kPresetNameSize] = {};
    std::strcpy(name, c.start);
    c.script(robot());
    EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), c.result);
    EXPECT_STREQ(name, c.saved);
    EXPECT_EQ(widgetBundle, plugin_);
    ExpectScriptDelivered(robot());
  }
}

// GetSaveName returns 0 when the user gives up, 1 for a new name and 2 when an existing preset is
// to be replaced.
TEST_F(CarbonQuestionsTest, TheOverwriteQuestionNestsInsideTheNameDialog) {
  OnePreset();
  std::string question;
  // No: a new name window shows the name without its extension; Cancel there.
  robot().type("abcde.tslset").click(Control(1));
  // Runs while the question is up over the name dialog. The inner dialog must be the key window,
  // with the nested bundle still in use.
  robot().then([&] {
    question = TextOf(3);
    EXPECT_EQ(Key()->nibName(), "YesNoDlg");
    EXPECT_EQ(widgetBundle, carbon::widgetBundleCocoa);
  });
  robot().click(Control(2));
  robot().then([&] { EXPECT_EQ(TextOf(3), "abcde"); });
  // The first click on control 2 answered No. This one is Cancel in the name window that follows.
  robot().click(Control(2));
  char name[kPresetNameSize] = {};
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), 0);
  EXPECT_EQ(question, "The file abcde.tslset already exist!\n Do you want replace it?");
  EXPECT_EQ(widgetBundle, plugin_);
  EXPECT_EQ(carbon::_YesNoFromAbout, 0);

  // Yes replaces.
  robot().type("ABCDE").click(Control(1)).click(Control(1));
  // "ABCDE" matches the stored "abcde" despite its capitals, so the question appears and the
  // second click says Yes. The name comes back as typed, not as stored.
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), 2);
  EXPECT_STREQ(name, "ABCDE");
  EXPECT_EQ(widgetBundle, plugin_);
}

TEST_F(CarbonQuestionsTest, NamesThatLeaveTheFolderAreRefusedAndLongOnesCut) {
  // The window stays open after the refusal; Cancel ends it.
  robot().type("../outside").click(Control(1));
  // Checked before the Cancel click, since afterwards there would be no window to show that the
  // refusal left it open.
  robot().then([] { EXPECT_EQ(Key()->nibName(), "Save Parameters"); });
  robot().click(Control(2));
  char name[kPresetNameSize] = {};
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), 0);
  EXPECT_NE(Alerts().find("A preset name cannot"), std::string::npos) << Alerts();

  // The caller's buffer bounds the copy.
  char small[8] = "";
  robot().type("abcdefghijkl").click(Control(1));
  // The buffer has 8 bytes, so of the twelve characters typed seven are kept, plus the terminating
  // null. A shortened name still counts as success.
  EXPECT_EQ(carbon::GetSaveName(small, kPresetListUser, sizeof small), 1);
  EXPECT_STREQ(small, "abcdefg");
}

TEST_F(CarbonQuestionsTest, WithoutTheNestedBundleEveryDialogGivesItsNeutralResult) {
  // Only the nested bundle goes and the plug-in's own stays. GetSaveName then gives 0, against -1
  // in the next test, where the plug-in's bundle cannot be found either.
  std::filesystem::remove_all(nested());
  UseBundle();
  carbon::ShowAboutDlg();
  float v = 5, lo = 0, hi = 10;
  EXPECT_EQ(carbon::ShowRangeDlg(0, v, lo, hi, 0, 20), 0);
  EXPECT_EQ(carbon::YesNoAlert("?"), 0);
  char name[kPresetNameSize] = "kept";
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), 0);
  EXPECT_FLOAT_EQ(v, 5);
  EXPECT_FLOAT_EQ(hi, 10);
  EXPECT_EQ(widgetBundle, plugin_);
  EXPECT_EQ(app().windows().size(), 0u);
}

TEST_F(CarbonQuestionsTest, WithoutThePluginsBundleTheAlertShowsAndNothingOpens) {
  ResetBundleLookup("/nonexistent-tesserlace-bundle");
  widgetBundle = nullptr;
  float v = 5, lo = 0, hi = 10;
  EXPECT_EQ(carbon::ShowRangeDlg(0, v, lo, hi, 0, 20), 0);
  EXPECT_EQ(carbon::YesNoAlert("?"), 0);
  char name[kPresetNameSize] = "";
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), -1);
  carbon::ShowAboutDlg();
  std::string alerts = Alerts();
  size_t count = 0;
  // Moving one past the start of each match keeps the same alert from being counted twice. The
  // four dialogs called above must log one alert each.
  for (size_t at = 0; (at = alerts.find("Error get Bundle with Identifier", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 4u) << alerts;
  EXPECT_EQ(widgetBundle, nullptr);
}

TEST_F(CarbonQuestionsTest, TheCoresGlueReachesTheCarbonDialogs) {
  // The glue is shared by the whole process, so it is saved here and put back at the end for the
  // tests that follow.
  const DialogGlue saved = CurrentDialogGlue();
  carbon::InstallCarbonDialogGlue();
  robot().click(Control(1));
  // The leading colons choose the core's global function, which has to arrive at the Carbon dialog
  // through the installed glue.
  EXPECT_EQ(::YesNoAlert("Delete?"), 1);
  robot().type("glued").click(Control(1));
  char name[kPresetNameSize] = {};
  EXPECT_EQ(::GetSaveName(name, kPresetListUser), 1);
  EXPECT_STREQ(name, "glued");
  robot().keyDown(kKeyEscape);
  ::ShowAboutDlg();
  SetDialogGlue(saved);
  EXPECT_EQ(widgetBundle, plugin_);
}

}  // namespace
