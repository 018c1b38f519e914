/*
 * Checks how the installer starts: asking for the administrator's right, relaunching itself with
 * --self-repair, refusing to go on while Photoshop runs, and passing the result of the install
 * back to the launcher. FakeAuthorization stands in for the prompt and the relaunch, and
 * AlertRecorder answers the messages. The last test joins the parts, with the relaunched wizard
 * running inside the launcher's call while a queued robot script clicks through it. The
 * installer's state is global, so tests that start it repeatedly shut it down in between.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/tests/TestSupport.h"
#include "installer/Globals.h"
#include "platform/ui/Button.h"
#include "platform/ui/carbon/CarbonControls.h"
#include "installer/tests/AlertRecorder.h"
#include "installer/tests/InstallerFixture.h"
#include "installer/tests/WizardFixture.h"
#include "platform/mac/DurableFile.h"

// POSIX leaves this declaration to the program. NamedProcess passes it on, so that the child gets
// the test's environment.
extern char** environ;

namespace {

using testsupport::TempDir;

// Scripted answers for the right and a record of the relaunch; with
// `privileged`, the relaunched instance runs (in this process) and its status
// is told as the real relaunch tells it.
struct FakeAuthorization {
  // The lambdas keep a pointer to this object, so it has to stay alive, and in place, while the
  // installer runs.
  explicit FakeAuthorization(OSStatus prompt, OSStatus relaunch = errAuthorizationSuccess,
                             std::function<int()> privileged = nullptr) {
    AuthorizationPolicy p;
    p.copyRights = [this, prompt] {
      ++prompts;
      return prompt;
    };
    p.execute = [this, relaunch, privileged](const std::string& path, const std::vector<std::string>& args) {
      launched.push_back(path);
      launchArgs = args;
      if (!privileged) return relaunch;
      // Like the real relaunch, this runs the wizard to its end before it returns, and any status
      // but 0 becomes an error. The status itself stays in privilegedExit for the test to compare.
      privilegedExit = privileged();
      return privilegedExit == 0 ? errAuthorizationSuccess : errAuthorizationToolEnvironmentError;
    };
    // Reports no right even when the tests run as root, so the result does not depend on who runs
    // them.
    p.hasRight = [] { return false; };
    SetAuthorizationPolicyForTesting(&p);
  }
  int prompts = 0;
  // Stays -1 if no privileged instance ran.
  int privilegedExit = -1;
  std::vector<std::string> launched;
  std::vector<std::string> launchArgs;
};

int RunInstaller(std::vector<const char*> args) {
  // A path that is not the installer's goes first, so a relaunch that trusted argv[0] would show
  // up in the launched list.
  args.insert(args.begin(), "/somewhere/else/argv0");
  return InstallerMain(static_cast<int>(args.size()), args.data());
}

using StartupTest = InstallerTest;

TEST_F(StartupTest, TheRightAndTheRelaunch) {
  const struct {
    const char* what;
    std::vector<const char*> args;
    OSStatus prompt, relaunch;
    int exitCode, prompts;
    bool relaunched, wizard;
  } cases[] = {
      {"flag among others", {"-x", "--self-repair", "file"}, errAuthorizationSuccess, 0, 0, 0, false, true},
      {"flag spelt otherwise", {"--Self-Repair"}, errAuthorizationCanceled, 0, -1, 1, false, false},
      {"prompt cancelled", {}, errAuthorizationCanceled, 0, -1, 1, false, false},
      {"right refused", {}, errAuthorizationDenied, 0, -1, 1, false, false},
      {"granted", {}, errAuthorizationSuccess, errAuthorizationSuccess, 0, 1, true, false},
      {"relaunch fails", {}, errAuthorizationSuccess, errAuthorizationToolExecuteFailure, 0, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AlertRecorder alerts;
    FakeAuthorization auth(c.prompt, c.relaunch);
    EXPECT_EQ(RunInstaller(c.args), c.exitCode);
    EXPECT_EQ(auth.prompts, c.prompts);
    // Asserted, not just expected, because launched[0] is read next.
    ASSERT_EQ(auth.launched.size(), c.relaunched ? 1u : 0u);
    if (c.relaunched) {
      EXPECT_EQ(auth.launched[0], OwnExecutablePath());  // never argv[0]
      EXPECT_EQ(auth.launchArgs, std::vector<std::string>{"--self-repair"});
    }
    EXPECT_EQ(MainDlg != nullptr, c.wizard);
    EXPECT_FALSE(_HasAdminRight);  // the flag alone is no right
    ShutDownInstaller();
  }
}

TEST_F(StartupTest, APrivilegedCopyThatFailsOrIsKilledIsNoSuccess) {
  // The launcher hands back what became of the copy it started.
  for (OSStatus relaunch : {errAuthorizationToolEnvironmentError}) {
    AlertRecorder alerts;
    FakeAuthorization auth(errAuthorizationSuccess, relaunch);
    EXPECT_NE(RunInstaller({}), 0);
    EXPECT_EQ(auth.launched.size(), 1u);
    EXPECT_EQ(MainDlg, nullptr);  // and never runs the wizard itself instead
    ShutDownInstaller();
  }
  // The real relaunch: a program that ends well, fails, or is killed.
  if (geteuid() != 0) GTEST_SKIP() << "the real relaunch needs the right (pkexec would ask for it)";
  // Null takes the fake policy away, so the calls below start real programs.
  SetAuthorizationPolicyForTesting(nullptr);
  const struct {
    const char* script;
    OSStatus result;
    int status;
  } cases[] = {
      {"exit 0", errAuthorizationSuccess, 0},
      {"exit 3", errAuthorizationToolEnvironmentError, 3},
      {"exit 126", errAuthorizationToolEnvironmentError, 126},  // no prompt was there to be cancelled
      {"kill -9 $$", errAuthorizationToolEnvironmentError, 128 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    AuthorizationRef ref = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref), errAuthorizationSuccess);
    ASSERT_EQ(AuthorizationCopyRights(ref, nullptr, nullptr, kAuthorizationFlagDefaults, nullptr), errAuthorizationSuccess);
    char dashC[] = "-c";
    std::string script = c.script;
    // The list leaves out the program's own path and must end with a null pointer. The strings
    // have to be writable, hence the copy of the script.
    char* args[] = {dashC, script.data(), nullptr};
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/sh", kAuthorizationFlagDefaults, args, nullptr), c.result);
    EXPECT_EQ(LastPrivilegedExitStatus(), c.status);
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
  }
}

TEST_F(StartupTest, AboutCommandShowsTheDescriptionOthersPassOn) {
  AlertRecorder alerts;
  FakeAuthorization auth(errAuthorizationSuccess);
  const mode_t before = umask(027);
  ASSERT_EQ(RunInstaller({"--self-repair"}), 0);
  // One call does two things: umask returns the mask in force, which must still be 027, and puts
  // the old one back.
  EXPECT_EQ(umask(before), mode_t(027));  // the user's umask, untouched
  EXPECT_EQ(ProcessHICommand(kAboutCommand), noErr);
  // A command that is not the installer's own has to be reported as not handled, so that others
  // can act on it.
  EXPECT_EQ(ProcessHICommand(FourCC("quit")), eventNotHandledErr);
  // The menu bar's item sends the same command.
  ASSERT_NE(MenuBarWindow, nullptr);
  ControlRef about = nullptr;
  const ControlID id{kInstallerSignature, 1};
  ASSERT_EQ(GetControlByID(MenuBarWindow, &id, &about), noErr);
  static_cast<ui::Button*>(about)->performClick();
  // Two notes are expected, one from the direct command and one from the menu item.
  EXPECT_EQ(alerts.shown, std::vector<std::string>(2, std::string("note: ") + kAboutText));
}

TEST_F(StartupTest, MissingSourceFolderIsToldAndTheWizardStillRuns) {
  TempDir bundle;
  // Works on a copy, because the next step deletes a folder that the other tests need in the built
  // bundle.
  std::filesystem::copy(std::string(TESSERLACE_INSTALLER_APP) + "/Contents", bundle / "Contents",
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(bundle / "Contents/Resources/Tesserlace");
  SetInstallerBundleForTesting(bundle.path());
  AlertRecorder alerts;
  FakeAuthorization auth(errAuthorizationSuccess);
  EXPECT_EQ(RunInstaller({"--self-repair"}), 0);
  EXPECT_EQ(alerts.shown, std::vector<std::string>{"note: No source folder!"});
  EXPECT_EQ(_SourceFolder, nullptr);
  EXPECT_NE(MainDlg, nullptr);
}

// A real process whose executable has the given name.
class NamedProcess {
 public:
  NamedProcess(const TempDir& dir, const std::string& name) {
    const std::string exe = dir / name;
    // The process takes its name from its executable, so a copy of sleep under the wanted name is
    // enough. The 60 seconds bound its life if the test dies before stopping it.
    std::filesystem::copy_file("/bin/sleep", exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    char* args[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("60"), nullptr};
    // On failure pid_ is set to 0, which makes running() false and Stop() do nothing.
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, args, environ) != 0) pid_ = 0;
  }
  ~NamedProcess() { Stop(); }
  void Stop() {
    // The guard matters, because kill with process id 0 would signal the test's own process group.
    // It also lets the destructor follow an earlier Stop().
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Waiting removes the dead child from the process table, so no entry of it remains.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Tells that the start worked and Stop() has not been called; it does not look at the process.
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

TEST_F(StartupTest, PhotoshopRunningBlocksTheStartByItsWholeName) {
  TempDir dir;
  {
    // A longer name that merely begins with Photoshop must not block the start, while a difference
    // in case, as in PHOTOSHOP below, must not let it through.
    NamedProcess other(dir, "Photoshop CS6");
    ASSERT_TRUE(other.running());
    EXPECT_FALSE(CheckIsLaunched());
  }
  NamedProcess ps(dir, "PHOTOSHOP");
  ASSERT_TRUE(ps.running());
  EXPECT_TRUE(CheckIsLaunched());

  FakeAuthorization auth(errAuthorizationSuccess);
  {
    // The answer 0 is Cancel: the installer ends with 0 and opens no wizard.
    AlertRecorder cancel({0});
    EXPECT_EQ(RunInstaller({"--self-repair"}), 0);
    EXPECT_EQ(cancel.shown, std::vector<std::string>{"RepeatCancelDlg: Please quit Photoshop before continuing"});
    EXPECT_EQ(MainDlg, nullptr);
  }
  ShutDownInstaller();
  {
    // Repeat while it still runs asks again; Repeat after it quit opens the wizard.
    int asked = 0;
    SetAlertAnswererForTesting([&](const std::string& kind, const std::string&) {
      EXPECT_EQ(kind, "RepeatCancelDlg");
      // The program is stopped while the second question is open, so the check after that Repeat
      // finds nothing and the count stays at 2.
      if (++asked == 2) ps.Stop();
      return 1;
    });
    EXPECT_EQ(RunInstaller({"--self-repair"}), 0);
    // The answerer refers to local variables, so it is removed before they go.
    SetAlertAnswererForTesting(nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_NE(MainDlg, nullptr);
  }
}

// The copy's first durable file waits for the test's word, so that a Stop
// lands while the copy runs.
struct CopyHold {
  std::mutex lock;
  std::condition_variable wake;
  bool enabled = false, released = false;
};
CopyHold gHold;
int HeldOpenAt(int dir, const char* name, int flags, mode_t mode) {
  {
    std::unique_lock<std::mutex> hold(gHold.lock);
    // Bounded only so that a broken script cannot hang the run.
    if (gHold.enabled) gHold.wake.wait_for(hold, std::chrono::seconds(60), [] { return gHold.released; });
  }
  // The lock is given up before the file is opened, so ReleaseCopy is not kept waiting by file
  // work.
  return openat(dir, name, flags, mode);
}
void ReleaseCopy() {
  std::lock_guard<std::mutex> hold(gHold.lock);
  gHold.released = true;
  gHold.wake.notify_all();
}

class LauncherTest : public WizardTest {
 protected:
  void TearDown() override {
    // Comes first, so that a copy still held can go on before the wizard is taken down.
    ReleaseCopy();
    DurableFileSystemCalls().openat = real_.openat;
    WizardTest::TearDown();
  }
  // Queues `then` once the copy that runs (or ran) is over.
  void AfterTheCopy(std::function<void()> then) {
    // While step 5 still shows its Stop button, this waits 0.05 seconds and queues itself again,
    // which leaves the wizard free to run. Whatever must follow the copy belongs inside `then`,
    // not behind this call.
    robot().then([this, then] {
      if (_State == 5 && IsControlVisible(CopyStopCtr)) {
        robot().wait(0.05);
        AfterTheCopy(then);
        return;
      }
      then();
    });
  }
  // Taken when the fixture is built, before a test replaces openat, so TearDown can put the real
  // call back.
  const DurableFileCalls real_ = DurableFileSystemCalls();
};

TEST_F(LauncherTest, TheLauncherEndsWithWhatBecameOfTheInstall) {
  const std::string disk = volumes.add("Disk");
  const std::string plugins = disk + "/Applications/Adobe Photoshop CS6/Plug-Ins";
  const std::string installed = plugins + "/Tesserlace/Tesserlace.plugin";
  enum class Way { Whole, FailsThenClosed, StoppedThenClosed, FailsThenWholeOnRetry };
  const struct {
    const char* what;
    Way way;
    bool installed;
    int status;
  } cases[] = {
      {"a whole install, then Close", Way::Whole, true, 0},
      {"the copy fails, then the window is closed", Way::FailsThenClosed, false, kInstallUnfinishedExit},
      {"the copy is stopped, then the window is closed", Way::StoppedThenClosed, false, kInstallUnfinishedExit},
      {"the copy fails, then a retry installs it whole", Way::FailsThenWholeOnRetry, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from an empty plug-ins folder, or the whole install of the first case would make the
    // later checks for the installed file wrong.
    std::filesystem::remove_all(disk + "/Applications");
    std::filesystem::create_directories(plugins);
    const bool fails = c.way == Way::FailsThenClosed || c.way == Way::FailsThenWholeOnRetry;
    // A plain file already has the name of the folder that the copy needs, so the folder cannot be
    // made and the copy fails.
    if (fails) std::ofstream(plugins + "/Tesserlace") << "a file where the plug-in's folder goes";
    gHold.enabled = c.way == Way::StoppedThenClosed;
    gHold.released = false;
    // Put in place for each case, but it holds the copy only where enabled is set.
    DurableFileSystemCalls().openat = HeldOpenAt;
    AlertRecorder yes({}, 1);  // the licence, the folder found
    // Introduction, licence, volume, destination, then the copy.
    robot().click(At(10)).click(At(10)).click(At(10)).click(At(10));
    // Stop is clicked while the first file is still held, and only then is the copy let go. The
    // other way round, the copy could be over before the click.
    if (c.way == Way::StoppedThenClosed) robot().click(At(1604)).then(ReleaseCopy);
    AfterTheCopy([&] {
      if (c.way == Way::Whole) {
        robot().click(At(8));
      } else if (c.way == Way::FailsThenWholeOnRetry) {
        // With the blocking file gone, the second copy can succeed, and the status must then be 0
        // despite the earlier failure.
        std::filesystem::remove(plugins + "/Tesserlace");
        robot().click(At(11)).click(At(10));  // back to the destination, and the copy again
        AfterTheCopy([&] { robot().click(At(8)); });
      } else {
        robot().closeWindow();
      }
    });
    // The whole script is queued by now, because RunInstaller does not return until the wizard is
    // closed. It is started without the flag, so it asks for the right and the fake relaunch calls
    // RunWizard.
    FakeAuthorization auth(errAuthorizationSuccess, errAuthorizationSuccess, [this] { return RunWizard(); });
    const int launcher = RunInstaller({});
    // Steps left over would mean that the wizard closed before the script had reached its end.
    EXPECT_EQ(robot().pending(), 0u) << robot().undelivered();
    EXPECT_EQ(auth.launched.size(), 1u);
    EXPECT_EQ(auth.privilegedExit, c.status);
    // The launcher need not end with the same number, but it must be 0 exactly when the privileged
    // instance ended with 0.
    EXPECT_EQ(launcher == 0, c.status == 0) << launcher;
    EXPECT_EQ(std::filesystem::exists(installed + "/Contents/Info"), c.installed);
    ShutDownInstaller();
  }
}

}  // namespace
