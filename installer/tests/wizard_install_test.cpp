// The whole wizard, headless, onto a temporary volume: the plug-in ends up
// installed where the search proposed, and the host program runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "installer/Startup.h"
#include "installer/Steps.h"
#include "installer/UI.h"
#include "installer/core/tests/TempTree.h"
#include "installer/yesnodialog.h"
#include "platform/mac/Volumes.h"

namespace {

// Collects what the command prints. The exit status is dropped, so callers judge by the text, and
// a command that cannot be started gives an empty string.
std::string RunHost(const std::string& command) {
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) output.append(chunk, n);
    pclose(p);
  }
  return output;
}

TEST(InstallerWizard, InstallsOntoATemporaryVolumeAndTheHostRunsIt) {
  TempTree volume, work;
  std::string plugins = volume.Dir("Applications/Adobe Photoshop CS6/Plug-Ins");
  // This single line makes the temporary directory a local, writable ext4 volume, so the search
  // stays inside it.
  std::string table = work.File("mounts", "/dev/vdz1 " + volume.root() + " ext4 rw 0 0\n");
  SetMountTableForTesting(table);
  SetVolumeSpaceQueryForTesting([](const std::string&, VolumeSpace* space) {
    // 16 GiB free, so that the room on the machine running the test cannot decide the outcome.
    space->total = space->free = uint64_t(1) << 34;
    return true;
  });
  std::vector<std::string> alerts;
  SetAlertAnswererForTesting([&](const std::string& kind, const std::string& text) {
    alerts.push_back(kind + ": " + text);
    return 1;  // Yes to the licence and to the folder found
  });
  SetInstallerBundleForTesting(TESSERLACE_INSTALLER_APP);

  const char* argv[] = {"TesserlaceInstaller", "--self-repair"};
  ASSERT_EQ(InstallerMain(2, argv), 0);  // the headless loop ends with its input
  // Four presses cover five changes of step: the press on step 4 enters step 5, where the copy
  // runs, and comes back with step 6 showing.
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(_State, step);
    PressNext();
  }
  EXPECT_EQ(_State, 6);
  EXPECT_EQ(std::string(_Path), plugins);
  for (const std::string& a : alerts) EXPECT_NE(a.rfind("note:", 0), 0u) << a;  // no error on the way
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back(),
            "YesNoDlg: Adobe Photoshop CS6 was found \nDo you want to install the plug-in here?\n\n" + plugins);
  // The answerer holds a reference to the local alerts, and the other hooks outlive this test too,
  // so they are taken back here before the next test can meet them.
  ShutDownInstaller();
  SetAlertAnswererForTesting(nullptr);
  SetMountTableForTesting("");
  SetVolumeSpaceQueryForTesting(nullptr);
  SetInstallerBundleForTesting("");

  std::string bundle = plugins + "/Tesserlace/Tesserlace.plugin";
  // The quotes are needed because the plug-in path has blanks in it. The registry is kept in the
  // work directory, away from the user's own, and 2>&1 brings error output into the text checked
  // below.
  std::string output = RunHost("TESSERLACE_REGISTRY='" + work / "registry" + "' '" TESSERLACE_HOST_PROGRAM
                               "' --plugin '" + bundle + "' --size 64x48 -o '" + work / "out.png" + "' 2>&1");
  EXPECT_NE(output.find("Finish"), std::string::npos) << output;
  EXPECT_NE(output.find("-> 0"), std::string::npos) << output;
  struct stat st;
  EXPECT_EQ(stat((work / "out.png").c_str(), &st), 0) << output;
}

}  // namespace
