// A headless application and the built installer bundle; every global the
// installer sets is dropped after each test.
#ifndef TESSERLACE_INSTALLER_TESTS_INSTALLERFIXTURE_H
#define TESSERLACE_INSTALLER_TESTS_INSTALLERFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "installer/Startup.h"
#include "platform/mac/Authorization.h"
#include "platform/mac/Volumes.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/carbon/CarbonWindow.h"

// Runs each test on a headless backend with the installer bundle forced to
// TESSERLACE_INSTALLER_APP. TearDown shuts the installer down first, then removes the overrides a
// test may have set, and last checks that the robot has no errors and nothing pending.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &ui::UseHeadlessBackend();
    SetInstallerBundleForTesting(TESSERLACE_INSTALLER_APP);
  }
  void TearDown() override {
    ShutDownInstaller();
    SetInstallerBundleForTesting("");
    SetAuthorizationPolicyForTesting(nullptr);
    SetMountTableForTesting("");
    SetVolumeSpaceQueryForTesting(nullptr);
    // The streamed front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(robot().errors().empty()) << robot().errors().front();
    EXPECT_EQ(robot().pending(), 0u) << robot().undelivered();
  }
  ui::Robot& robot() { return backend_->robot(); }
  static std::string artifact(const std::string& name) { return std::string(TESSERLACE_ARTIFACTS_DIR) + "/" + name; }

 private:
  ui::HeadlessBackend* backend_ = nullptr;
};

#endif
