// A plug-in bundle in a temporary folder holding a copy of the built nested
// bundle, found by identifier as the plug-in finds its own; each test starts
// with the plug-in's bundle in widgetBundle and ends with every Carbon window
// gone and the folder removed.
#ifndef TESSERLACE_CARBON_TESTS_CARBONFIXTURE_H
#define TESSERLACE_CARBON_TESTS_CARBONFIXTURE_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "carbon/CarbonFrame.h"
#include "host/Globals.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Robot.h"
#include "platform/ui/tests/HeadlessFixture.h"

class CarbonDialogTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    root_ = std::filesystem::path(::testing::TempDir()) / ("carbon-" + std::to_string(getpid()) + ".plugin");
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(resources());
    std::ofstream(root_ / "Contents" / "Info") << "identifier = com.corvane.tesserlace\n";
    std::filesystem::copy(TESSERLACE_COCOA_BUNDLE_DIR, nested(), std::filesystem::copy_options::recursive);
    UseBundle();
  }
  void TearDown() override {
    EXPECT_EQ(CarbonWindowCount(), 0u);
    widgetBundle = nullptr;
    carbon::ResetCarbonFrameForTesting();
    ResetBundleLookup();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    if (ownBackend_) HeadlessTest::TearDown();  // its robot went with the headless back end
  }
  // Looks the bundles up afresh (after the folder changed).
  void UseBundle() {
    carbon::ResetCarbonFrameForTesting();
    ResetBundleLookup(root_.c_str());
    widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
    plugin_ = widgetBundle;
    ASSERT_NE(plugin_, nullptr);
  }
  std::filesystem::path resources() const { return root_ / "Contents" / "Resources"; }
  std::filesystem::path nested() const { return resources() / "Cocoa_bundle.bundle"; }


 public:
  // The control ('McWD', id) of whatever Carbon window is key when reached.
  static ui::Robot::Locator Control(int id) {
    return [id](ui::Window& w) -> std::optional<ui::Point> {
      ControlRef c = carbon::ControlByID(dynamic_cast<CarbonWindow*>(&w), id);
      if (!c) return std::nullopt;
      return ui::Robot::CenterOf(c)(w);
    };
  }
  static CarbonWindow* Key() { return dynamic_cast<CarbonWindow*>(ui::Application::shared().keyWindow()); }
  static std::string TextOf(int id) { return GetControlText(carbon::ControlByID(Key(), id)); }
  static int FocusID() {
    ControlRef focus = nullptr;
    GetKeyboardFocus(Key(), &focus);
    ControlID cid{0, 0};
    if (focus) GetControlID(focus, &cid);
    return focus ? cid.id : 0;
  }

 protected:
  PluginBundle* plugin_ = nullptr;
  bool ownBackend_ = true;  // false once a test swapped the back end
  std::filesystem::path root_;
};

#endif
