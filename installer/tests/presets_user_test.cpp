// After an administrator's install, ordinary users work with their presets
// in the installed bundle's folder: the dialog of a host session saves,
// lists, loads and deletes them as each user, and the host program plays
// one. Nobody removes or replaces another user's preset, nor an installed
// file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "dialog/MyListGVP.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/tests/DialogSession.h"
#include "host/PresetLists.h"
#include "installer/core/CopyProc.h"
#include "platform/ui/TextField.h"

using namespace dialogtest;
using ui::Robot;

namespace {

// Two users with no account of their own: ids are all they need.
constexpr uid_t kUserA = 61001, kUserB = 61002;

int UserEntry(const char* name) {
  for (int i = 0; i < PresetsListUserCount; ++i)
    if (std::strcmp(PresetsListUser[i], name) == 0) return i;
  return -1;
}

// A pick in a list, as its click sends it.
void Pick(MyListGVP* list, int row) {
  list->SetSelected(row);
  list->sendAction();
}

class PresetUsersTest : public DialogSessionTest {
 protected:
  // Installs the built installer's payload as this (privileged) process.
  void Install() {
    chmod(root_.path().c_str(), 0755);
    const std::string dest = root_ / "Plug-Ins";
    std::filesystem::create_directories(dest);
    CopyPlan plan;
    std::vector<std::string> alerts;
    ASSERT_TRUE(PrepareCopy({std::string(TESSERLACE_INSTALLER_APP) + "/Contents/Resources", "Tesserlace", false, 6, dest},
                            [&](const std::string& a) { alerts.push_back(a); }, &plan));
    CopyControl control;
    ASSERT_EQ(RunCopyPlan(plan, control), CopyResult::Done) << CopyFailureText(control);
    bundle_ = dest + "/Tesserlace/Tesserlace.plugin";
    user_ = dest + "/Tesserlace/Tesserlace/Presets/User";
    for (uid_t uid : {kUserA, kUserB}) {
      const std::string home = Home(uid);
      std::filesystem::create_directories(home);
      chown(home.c_str(), uid, uid);
    }
  }
  std::string Home(uid_t uid) const { return root_ / ("home-" + std::to_string(uid)); }

  // Runs the dialog as `uid` in a child process on the installed bundle,
  // with the robot script `script` queues and the questions answered by
  // `answers`; the child's exit code is what `check` makes of it.
  int AsUser(uid_t uid, const char* answers, const std::function<void()>& script, const std::function<int()>& check) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(100);
      setenv("HOME", Home(uid).c_str(), 1);
      setenv("TESSERLACE_URL_LOG", (Home(uid) + "/urls.log").c_str(), 1);
      setenv("TESSERLACE_ALERT_LOG", (Home(uid) + "/alerts.log").c_str(), 1);
      setenv("TESSERLACE_ALERT_ANSWERS", answers, 1);
      ResetBundleLookup(bundle_.c_str());
      widgetBundle = nullptr;
      pluginBundle = nullptr;
      script();
      robot().click(Robot::ControlTitled("Cancel"));
      RunDialog();
      _exit(robot().pending() ? 101 : check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The dialog's Save, then the name window's, for `name`.
  void SaveAs(const char* name) {
    robot().click(Robot::ControlTitled("Save"));
    robot().then([name] { savePresetControl->iFileName()->setStringValue(name); });
    robot().click(Robot::ControlTitled("Save"));
  }

  testsupport::TempDir root_;
  std::string bundle_, user_;
};

TEST_F(PresetUsersTest, OrdinaryUsersKeepTheirOwnPresetsAfterAnAdministratorsInstall) {
  if (geteuid() != 0) GTEST_SKIP() << "an install by an administrator and two other users need the right";
  Install();
  struct stat st;
  ASSERT_EQ(stat(user_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);

  // A saves one, lists it, changes a value, loads it back, deletes it, and
  // saves another to keep.
  int bits = 0;
  const int a = AsUser(kUserA, "yes",
      [&] {
        TypeInto("iWidth", "40");
        SaveAs("Mine");
        robot().then([&] { bits |= UserEntry("Mine") >= 0 ? 0 : 1; });
        TypeInto("iWidth", "60");
        robot().then([&] {
          Pick(C()->iMyListUser(), UserEntry("Mine"));
          bits |= gParams->Width == 40 ? 0 : 2;
        });
        robot().click(Robot::ControlTitled("Delete"));  // Mine, after the question
        robot().then([&] { bits |= UserEntry("Mine") < 0 ? 0 : 4; });
        SaveAs("Kept");
      },
      [&] { return bits; });
  EXPECT_EQ(a, 0) << "bits: 1 listed, 2 loaded, 4 deleted; 100 no user, 101 script left";
  EXPECT_FALSE(std::filesystem::exists(user_ + "/Mine.tslset"));
  ASSERT_EQ(stat((user_ + "/Kept.tslset").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUserA);
  const std::string kept = testsupport::ReadAll(user_ + "/Kept.tslset");

  // The host program, as A, plays A's preset with the installed bundle. A
  // copy of it where A can reach it: the build tree may lie in a folder
  // only its owner can enter.
  const std::string program = Home(kUserA) + "/tesserlace";
  std::filesystem::copy_file(TESSERLACE_HOST_PROGRAM, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string run = "setpriv --reuid=" + std::to_string(kUserA) + " --regid=" + std::to_string(kUserA) +
                          " --clear-groups env HOME='" + Home(kUserA) + "' '" + program + "' --plugin '" +
                          bundle_ + "' --preset '" + user_ + "/Kept.tslset' --size 64x48 -o '" + Home(kUserA) +
                          "/out.png' --registry '" + Home(kUserA) + "/registry' > '" + Home(kUserA) + "/run.log' 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << testsupport::ReadAll(Home(kUserA) + "/run.log");
  ASSERT_EQ(stat((Home(kUserA) + "/out.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUserA);

  // B sees A's preset but can neither delete it nor save over it, nor touch
  // what was installed.
  bits = 0;
  const int b = AsUser(kUserB, "yes,yes",
      [&] {
        robot().then([&] {
          bits |= UserEntry("Kept") >= 0 ? 0 : 1;
          Pick(C()->iMyListUser(), UserEntry("Kept"));
        });
        robot().click(Robot::ControlTitled("Delete"));
        SaveAs("Kept");  // the question to replace it: yes
      },
      [&] {
        const std::string info = bundle_ + "/Contents/Info";
        const std::string basic = user_ + "/../Basic/Mine.tslset";
        if (unlink((user_ + "/Kept.tslset").c_str()) == 0 || errno != EPERM) bits |= 2;
        if (rename((user_ + "/Kept.tslset").c_str(), (user_ + "/Taken.tslset").c_str()) == 0) bits |= 4;
        if (unlink(info.c_str()) == 0 || errno != EACCES) bits |= 8;
        if (open(info.c_str(), O_WRONLY) >= 0) bits |= 16;
        if (open(basic.c_str(), O_WRONLY | O_CREAT, 0644) >= 0) bits |= 32;
        if (rmdir(user_.c_str()) == 0) bits |= 64;
        return bits;
      });
  EXPECT_EQ(b, 0) << "bits: 1 listed, 2 unlink, 4 rename, 8 unlink installed, 16 write installed, "
                     "32 add to the basic presets, 64 the users' folder; 100 no user, 101 script left";
  ASSERT_EQ(stat((user_ + "/Kept.tslset").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUserA);
  EXPECT_EQ(testsupport::ReadAll(user_ + "/Kept.tslset"), kept);
  const std::string alerts = testsupport::ReadAll(Home(kUserB) + "/alerts.log");
  EXPECT_NE(alerts.find("The preset cannot be deleted: Operation not permitted."), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("Cannot Save File!"), std::string::npos) << alerts;
}

}  // namespace
