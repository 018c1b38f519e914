// The wizard in a real X11 window: a screenshot of each of its first steps
// as the server shows them. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "installer/Globals.h"
#include "installer/Startup.h"
#include "installer/UI.h"
#include "installer/tests/VolumeTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Timer.h"
#include "platform/ui/X11Backend.h"

namespace {

TEST(InstallerX11, WizardScreenshots) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  std::string error;
  std::unique_ptr<ui::Backend> x11 = ui::CreateX11Backend(&error);
  if (!x11) GTEST_SKIP() << error;
  ui::Application& app = ui::Application::shared();
  app.setBackend(std::move(x11));
  app.resetForTesting();
  VolumeTable volumes;
  volumes.add("Disk");
  volumes.install();
  SetInstallerBundleForTesting(TESSERLACE_INSTALLER_APP);
  const std::string dir = TESSERLACE_ARTIFACTS_DIR;
  bool shot1 = false, shot3 = false;
  // Once the window is up: the introduction, then the volume step, then quit.
  auto timer = ui::Timer::scheduledTimer(0.5, false, [&](ui::Timer&) {
    shot1 = MainDlg && ui::X11ScreenshotPNG(*MainDlg, dir + "/installer_x11_step1.png") && MenuBarWindow &&
            ui::X11ScreenshotPNG(*MenuBarWindow, dir + "/installer_x11_menubar.png");
    _State = 3;
    ShowCurPannel();
    ui::Timer::scheduledTimer(0.5, false, [&](ui::Timer&) {
      shot3 = MainDlg && ui::X11ScreenshotPNG(*MainDlg, dir + "/installer_x11_step3.png");
      app.stop();
    });
  });
  const char* args[] = {"installer", "--self-repair"};
  EXPECT_EQ(InstallerMain(2, args), 0);
  EXPECT_TRUE(shot1);
  EXPECT_TRUE(shot3);
  ShutDownInstaller();
  SetInstallerBundleForTesting("");
  ui::UseHeadlessBackend();
}

}  // namespace
