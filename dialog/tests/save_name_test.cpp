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
