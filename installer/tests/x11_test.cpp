// The wizard in a real X11 window: a screenshot of each of its first steps
// as the server shows them. Skipped without a display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/tests/FakeXInput.h"

#include "installer/Globals.h"
#include "installer/Startup.h"
#include "installer/UI.h"
#include "installer/tests/AlertRecorder.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "platform/ui/tests/X11Session.h"
#include "installer/tests/VolumeTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Timer.h"
#include "platform/ui/X11Backend.h"

namespace {

// InstallerMain blocks until the program stops, so a timer started beforehand does the work from
// inside the loop: it waits for the windows, takes the pictures and stops the program. The results
// are kept in locals and checked afterwards.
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
  FakeXInput server;
  FakeXInput::WindowProperties strip;
  // Once the windows are up: the introduction, then the volume step, then quit.
  auto up = [&server](ui::Window* w) {
    unsigned long xid = 0;
    int x = 0, y = 0;
    // A window counts as up when nothing is left to draw, the server knows its place and a trial
    // picture, thrown away to /dev/null, succeeds. The wizard must have the focus as well, which
    // the menu strip is not asked for.
    return w && !w->viewsNeedDisplay() && ui::X11WindowGeometry(*w, &xid, &x, &y) && ui::X11ScreenshotPNG(*w, "/dev/null") &&
           (w != MainDlg || server.hasFocus(xid));
  };
  int step = 0;
  // After 20 seconds the timer stops the program, so a window that never appears ends in a failed
  // test and not in a hang.
  const double giveUp = app.now() + 20;
  auto timer = ui::Timer::scheduledTimer(0.02, true, [&](ui::Timer& t) {
    if (app.now() > giveUp) {
      t.invalidate();
      app.stop();
    } else if (step == 0 && up(MainDlg) && up(MenuBarWindow)) {
      shot1 = ui::X11ScreenshotPNG(*MainDlg, dir + "/installer_x11_step1.png") &&
              ui::X11ScreenshotPNG(*MenuBarWindow, dir + "/installer_x11_menubar.png");
      unsigned long xid = 0;
      int x = 0, y = 0;
      // The properties are read while the strip exists, because the checks on them come after the
      // loop.
      if (ui::X11WindowGeometry(*MenuBarWindow, &xid, &x, &y)) strip = server.properties(xid);
      // Sets the step directly and shows its pane, which goes past the licence and its question.
      // The next tick waits until the pane is drawn before it takes the picture.
      _State = 3;
      ShowCurPannel();
      step = 1;
    } else if (step == 1 && up(MainDlg)) {
      shot3 = ui::X11ScreenshotPNG(*MainDlg, dir + "/installer_x11_step3.png");
      t.invalidate();
      app.stop();
    }
  });
  const char* args[] = {"installer", "--self-repair"};
  EXPECT_EQ(InstallerMain(2, args), 0);
  EXPECT_TRUE(shot1);
  EXPECT_TRUE(shot3);
  // The menu strip: named, a dock to the window manager, no close box.
  EXPECT_EQ(strip.name, "Tesserlace Installer Menu");
  EXPECT_EQ(strip.type, "_NET_WM_WINDOW_TYPE_DOCK");
  EXPECT_FALSE(strip.closeBox);
  ShutDownInstaller();
  SetInstallerBundleForTesting("");
  // The backend belongs to the shared application, so later tests in this process would otherwise
  // go on using the X11 one.
  ui::UseHeadlessBackend();
}

// The About item of the menu strip, on the screen.
bool AboutOnScreen(int* x, int* y) {
  // The outputs are written only on success, so a caller may use them only when the result is
  // true.
  ControlRef about = nullptr;
  const ControlID id{kInstallerSignature, 1};
  unsigned long xid = 0;
  int rootX = 0, rootY = 0;
  if (!MenuBarWindow || GetControlByID(MenuBarWindow, &id, &about) != noErr ||
      !ui::X11WindowGeometry(*MenuBarWindow, &xid, &rootX, &rootY))
    return false;
  // Window coordinates grow upwards and the X root's grow downwards, so the height is flipped: in
  // a strip 22 high, a middle at 5 lies 17 below the top edge.
  const ui::Rect f = about->convertRectToView(about->bounds(), nullptr);
  *x = rootX + static_cast<int>(f.midX());
  *y = rootY + static_cast<int>(MenuBarWindow->contentSize().height - f.midY());
  return true;
}

// The wizard holds the focus when the strip is clicked, and that one click must already reach the
// About item instead of merely activating the strip.
TEST(InstallerX11, TheFirstClickOnTheMenuStripIsTaken) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  FakeXInput input;
  if (!input.usable()) GTEST_SKIP() << "the X server has no XTEST";
  VolumeTable volumes;
  volumes.add("Disk");
  volumes.install();
  SetInstallerBundleForTesting(TESSERLACE_INSTALLER_APP);
  // Answers the About alert in place of a window, so the loop keeps running and the timer can see
  // that it came.
  AlertRecorder alerts;
  ui::Application& app = ui::Application::shared();
  int step = 0;
  bool wizardWasKey = false;
  size_t shownAfterOneClick = 0;
  const double giveUp = app.now() + 20;
  auto ticks = ui::Timer::scheduledTimer(0.02, true, [&](ui::Timer&) {
    int x = 0, y = 0;
    unsigned long xid = 0;
    int rootX = 0, rootY = 0;
    // The focus is asked of the X server here, while the check on keyWindow below is the
    // application's own view. Both must name the wizard before the click means anything.
    const bool wizardUp = MainDlg && ui::X11WindowGeometry(*MainDlg, &xid, &rootX, &rootY) && input.hasFocus(xid);
    if (app.now() > giveUp) {
      app.stop();
    } else if (step == 0 && wizardUp && AboutOnScreen(&x, &y)) {  // both windows up: the wizard is the key one
      wizardWasKey = app.keyWindow() == MainDlg;
      input.click(x, y);  // returns once the window manager has passed it on
      // Moving on at once keeps the next tick from clicking again, which would hide a lost first
      // click.
      step = 1;
    } else if (step == 1 && !alerts.shown.empty()) {
      shownAfterOneClick = alerts.shown.size();
      app.stop();
    }
  });
  const char* args[] = {"installer", "--self-repair"};
  EXPECT_EQ(InstallerMain(2, args), 0);
  // The timer repeats and its callback holds references to this test's locals, so it must not
  // outlive them.
  ticks->invalidate();
  EXPECT_TRUE(wizardWasKey);
  EXPECT_EQ(shownAfterOneClick, 1u);
  EXPECT_EQ(alerts.shown, std::vector<std::string>{std::string("note: ") + kAboutText});
  ShutDownInstaller();
  SetInstallerBundleForTesting("");
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    // Entries of /proc with a name other than plain digits are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    // A process may end between the listing and this read. The line is then empty, no parenthesis
    // is found and the entry is skipped.
    std::getline(stat, line);
    // The program name stands in parentheses and may hold blanks and parentheses itself, so the
    // last one is taken. In "12 (a) b) S 7" the rest starts at S, and the parent read is 7.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

TEST(InstallerX11, TheLauncherGivesBackTheFailureOfAKilledPrivilegedCopy) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  if (geteuid() != 0) GTEST_SKIP() << "the relaunch needs the right (pkexec would ask for it)";
  // The installer as a user starts it: no flag, so it relaunches itself,
  // whose wizard waits on the display until it is killed.
  const std::string exe = std::string(TESSERLACE_INSTALLER_APP) + "/Contents/Linux/TesserlaceInstaller";
  // The child only sets its environment and starts the program. If that fails it leaves by _exit,
  // so that it does not run the test framework's own exit work a second time.
  const pid_t launcher = fork();
  if (launcher == 0) {
    setenv("TESSERLACE_UI", "x11", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(launcher, 0);
  pid_t copy = 0;
  // Looks every 10 ms for about 5 seconds at most, and stops at the first child of the launcher,
  // which is the relaunched copy.
  for (int i = 0; i < 500 && !copy; ++i) {
    const std::vector<pid_t> children = ChildrenOf(launcher);
    if (!children.empty()) copy = children.front();
    else usleep(10000);
  }
  ASSERT_NE(copy, 0) << "no privileged copy started";
  FakeXInput server;
  // Killed earlier, the copy could die before its wizard runs, which is another case than the one
  // tested. The wait is about 10 seconds at most.
  for (int i = 0; i < 1000 && server.windowsNamed("Tesserlace Installer").empty(); ++i) usleep(10000);  // its wizard is up
  kill(copy, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
  // The launcher must end by itself and not die of a signal, since WEXITSTATUS has a meaning only
  // then.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  // The shell's convention for a death by signal: SIGKILL is 9, so the launcher returns 137.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGKILL);
}

// Under a stack limited to a few pages (ulimit -s 64, soft and hard) the
// wizard still comes up: the font configuration alone takes more than that.
TEST(InstallerX11, TheWizardComesUpUnderASmallStackLimit) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' frames are larger";
#endif
  const std::string exe = std::string(TESSERLACE_INSTALLER_APP) + "/Contents/Linux/TesserlaceInstaller";
  const pid_t child = fork();
  if (child == 0) {
    // 64 KiB for both limits. They are set in the child, so the test keeps its own stack, and they
    // carry over through execl into the installer.
    const rlimit small{64 << 10, 64 << 10};
    setrlimit(RLIMIT_STACK, &small);
    setenv("TESSERLACE_UI", "x11", 1);
    // With the flag the program does not relaunch itself, so this child is the wizard and its
    // process ID is the one to wait for.
    execl(exe.c_str(), exe.c_str(), "--self-repair", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  FakeXInput server;
  int status = 0;
  bool up = false, ended = false;
  for (int i = 0; i < 1000 && !up && !ended; ++i) {
    up = !server.windowsNamed("Tesserlace Installer").empty();
    // WNOHANG gives 0 while the child lives, so the loop goes on looking for the window. Once the
    // child is collected, ended keeps it from being waited for again.
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!up && !ended) usleep(10000);
  }
  // A child still running is ended here and collected, whether its window came or not. After a
  // timeout the message below therefore names signal 9, which is this kill and not a crash.
  if (!ended) kill(child, SIGKILL), waitpid(child, &status, 0);
  EXPECT_TRUE(up) << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "ended");
}

}  // namespace
