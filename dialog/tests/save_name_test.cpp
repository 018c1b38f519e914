// The preset-name question outside any dialog: with no name window made
// yet, asking for a name makes one from its own layout and asks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "dialog/DialogGlobals.h"
#include "dialog/SavePresetControlGVP.h"
#include "host/Alerts.h"
#include "host/PresetFile.h"
#include "host/tests/AlertRecorder.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

namespace fs = std::filesystem;
using namespace ui;

namespace {

class SaveNameTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    root_ = fs::path(::testing::TempDir()) / ("save-name-" + std::to_string(getpid()) + ".plugin");
    fs::create_directories(root_ / "Contents" / "Resources");
    fs::copy_file(std::string(TESSERLACE_DIALOG_LAYOUTS) + "/SavePreset.layout",
                  root_ / "Contents" / "Resources" / "SavePreset.layout");
    bundle_.path = root_.string();
    pluginBundle = &bundle_;
  }
  void TearDown() override {
    ReleaseSavePresetControl();
    pluginBundle = nullptr;
    fs::remove_all(root_);
    HeadlessTest::TearDown();
  }
  fs::path root_;
  PluginBundle bundle_;
};

TEST_F(SaveNameTest, WithNoNameWindowYetOneIsMadeAndAsks) {
  ASSERT_EQ(savePresetControl, nullptr);
  std::string proposed;
  robot().then([&] {
    ASSERT_TRUE(savePresetControl && savePresetControl->window()->isVisible());
    proposed = savePresetControl->iFileName()->stringValue();
  });
  robot().type("My Frost");
  robot().key(kKeyReturn);
  char name[kPresetNameSize] = {};
  EXPECT_EQ(dialog::GetSaveName(name, kPresetListUser), 1);
  EXPECT_STREQ(name, "My Frost");
  EXPECT_EQ(proposed, "PresetName");
  // Asked again, the same window comes back; Cancel gives nothing.
  SavePresetControlGVP* made = savePresetControl;
  robot().click(Robot::ControlTitled("Cancel"));
  std::memset(name, 0, sizeof name);
  EXPECT_EQ(dialog::GetSaveName(name, kPresetListUser), 0);
  EXPECT_EQ(savePresetControl, made);
}

// The name field edits as a desktop's: a long name scrolls so that its end
// shows as it is typed, and the clipboard cuts and pastes it (the headless
// back end keeps the pasteboards itself).
TEST_F(SaveNameTest, TheNameFieldEditsAsADesktopsField) {
  const uint32_t cmd = kCommandKeyMask;
  bool endShown = false;
  const std::string tail = " of a WIDE WINTER FROST ON THE OLD WINDOW GLASS";  // wider than the field, within 63 bytes
  robot().key(kKeyEnd).type(tail);
  robot().then([&] {
    TextField* f = savePresetControl->iFileName();
    const double end = f->editedTextX() + StringWidth(savePresetControl->window()->fieldEditor()->string(), f->font());
    endShown = end <= f->bounds().maxX() && end > f->bounds().maxX() - 12 &&
               StringWidth("PresetName" + tail, f->font()) > f->bounds().width();
  });
  robot().key(kKeyHome, kShiftKeyMask).key(kKeyX, cmd, "x").key(kKeyV, cmd, "v").key(kKeyHome).type("A ");
  robot().keyDown(kKeyReturn);
  char name[kPresetNameSize] = {};
  EXPECT_EQ(dialog::GetSaveName(name, kPresetListUser), 1);
  EXPECT_EQ(std::string(name), "A PresetName" + tail);
  EXPECT_TRUE(endShown);
}

TEST_F(SaveNameTest, WithoutItsLayoutTheUserIsToldAndNothingIsAsked) {
  fs::remove(root_ / "Contents" / "Resources" / "SavePreset.layout");
  AlertRecorder alerts;
  char name[kPresetNameSize] = {};
  EXPECT_EQ(dialog::GetSaveName(name, kPresetListUser), 0);
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_EQ(alerts.texts[0].rfind("The preset name cannot be asked for: ", 0), 0u) << alerts.texts[0];
  EXPECT_EQ(savePresetControl, nullptr);
}

}  // namespace
