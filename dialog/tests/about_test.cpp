// The About box, opened as the host's About menu opens it: its version label,
// the update button's caption by the flags, the pages its buttons open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "dialog/AboutBox.h"
#include "dialog/AboutControllerGVP.h"
#include "dialog/DialogClasses.h"
#include "dialog/DialogGlobals.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/tests/TestBundle.h"
#include "host/Globals.h"
#include "host/UpdateCheck.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/X11Session.h"
#include "platform/ui/tests/HeadlessFixture.h"

namespace fs = std::filesystem;
using namespace ui;

namespace {

// Each test gets its own bundle folder and URL log. The process id in both names keeps test
// processes running side by side from sharing them. The About box keeps its controller between
// showings, so TearDown resets it before the bundle goes.
class AboutBoxTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    RegisterDialogClasses();
    fs::copy_file(TESSERLACE_ABOUT_LAYOUT, fs::path(bundle_.get()->path) / "Contents/Resources/TesserlaceAbout.layout",
                  fs::copy_options::overwrite_existing);
    log_ = fs::path(::testing::TempDir()) / ("about_urls-" + std::to_string(getpid()) + ".txt");
    // The log starts out absent, so Opened() returns just what this test caused to be opened.
    fs::remove(log_);
    setenv("TESSERLACE_URL_LOG", log_.c_str(), 1);
    SetManifest("");
    // These flags are globals that choose the update button's caption; a value left by another
    // test would change it.
    NewVersionAvailable = NewPresetsAvailable = 0;
  }
  void TearDown() override {
    ResetAboutBoxForTesting();
    pluginBundle = nullptr;
    widgetBundle = nullptr;
    ResetBundleLookup();
    unsetenv("TESSERLACE_URL_LOG");
    fs::remove(log_);
    fs::remove_all(bundle_.get()->path);
    HeadlessTest::TearDown();
  }
  // The bundle as the plug-in finds it, outside any dialog.
  void SetManifest(const std::string& website) {
    // The stream is a temporary, closed at the end of this statement, so the manifest is complete
    // on disk before the lookup is reset below.
    std::ofstream(fs::path(bundle_.get()->path) / "Contents/Info")
        << "identifier = com.corvane.tesserlace\nwebsite = " << website << "\n";
    // With both globals null, the About box has to find its bundle through the lookup path, not
    // through a pointer a dialog left behind.
    pluginBundle = nullptr;
    widgetBundle = nullptr;
    ResetBundleLookup(bundle_.get()->path.c_str());
  }
  std::string Opened() {
    // If nothing was opened the log doesn't exist and the result is an empty string, not an error.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TestBundle bundle_{"about-" + std::to_string(getpid())};
  fs::path log_;
};

TEST_F(AboutBoxTest, FromTheHostMenuItShowsTheVersionAndCloses) {
  std::string version, caption, tutorials;
  // ShowAboutDlg blocks in its modal loop, so the steps are queued first and run inside it. A
  // failed ASSERT leaves just this lambda; the queued Close click still ends the box.
  robot().then([&] {
    ASSERT_TRUE(aboutController && aboutController->iVerion && aboutController->iUpdatesBtn);
    version = aboutController->iVerion->stringValue();
    caption = aboutController->iUpdatesBtn->myCaption();
    tutorials = aboutController->iTutorialsBtn->myCaption();
    EXPECT_FALSE(aboutController->iUpdatesBtn->isHidden());
    EXPECT_TRUE(app().keyWindow()->writeSnapshotPNG(artifact("about_box.png")));
  });
  robot().click(Robot::ControlTitled("Close"));
  EXPECT_EQ(dialog::ShowAboutDlg(), 0);
  EXPECT_EQ(version, "m1.5 (64Bit)");
  EXPECT_EQ(caption, "Check Updates");
  EXPECT_EQ(tutorials, "Tutorials");
  // Shown again, the same controller and window come back; the close box ends it too.
  AboutControllerGVP* first = aboutController;
  robot().closeWindow();
  EXPECT_EQ(dialog::ShowAboutDlg(), 0);
  EXPECT_EQ(aboutController, first);
}

TEST_F(AboutBoxTest, TheUpdateCaptionFollowsTheFlagsAtLoad) {
  // Either flag alone is enough to turn the caption into "Get Updates".
  const struct { uint8_t version, presets; const char* caption; } cases[] = {
      {0, 0, "Check Updates"}, {1, 0, "Get Updates"}, {0, 1, "Get Updates"}};
  for (const auto& c : cases) {
    // The caption is chosen when the box loads, and a second showing would reuse the loaded
    // controller. Without this reset the later cases would still read the first case's caption.
    ResetAboutBoxForTesting();
    NewVersionAvailable = c.version;
    NewPresetsAvailable = c.presets;
    std::string caption;
    robot().then([&] {
      ASSERT_TRUE(aboutController && aboutController->iUpdatesBtn);
      caption = aboutController->iUpdatesBtn->myCaption();
    });
    robot().click(Robot::ControlTitled("Close"));
    dialog::ShowAboutDlg();
    EXPECT_EQ(caption, c.caption);
  }
}

TEST_F(AboutBoxTest, ButtonsOpenTheSitePagesOrTheHelpWithoutASite) {
  // The site ends in a slash and the page names follow it directly. The dot of the version is
  // percent-encoded in the query, so m1.5 becomes m1%2E5.
  SetManifest("https://www.example.org/");
  // The page buttons leave the box open, so one showing takes all three clicks before Close ends
  // it.
  robot().click(Robot::ControlTitled("Tutorials"));
  robot().click(Robot::ControlTitled("Check Updates"));
  robot().click(Robot::ControlTitled("Home page"));
  robot().click(Robot::ControlTitled("Close"));
  dialog::ShowAboutDlg();
  EXPECT_EQ(Opened(),
            "https://www.example.org/tutorials.php\n"
            "https://www.example.org/RegServer/updates/tesserlacepsd/getupdates.php?vers=m1%2E5&sys=CS5x64\n"
            "https://www.example.org/\n");
  EXPECT_EQ(readStreamRef, nullptr);  // no update service configured: nothing sent

  ResetAboutBoxForTesting();
  // Without removing the log, the first half's addresses would still stand in front and the prefix
  // check below would fail.
  fs::remove(log_);
  SetManifest("");
  robot().click(Robot::ControlTitled("Tutorials"));
  robot().click(Robot::ControlTitled("Close"));
  dialog::ShowAboutDlg();
  const std::string opened = Opened();
  // Searching backwards from position 0 can match at the very start or not at all, so 0 means the
  // log begins with a file address.
  EXPECT_EQ(opened.rfind("file://", 0), 0u) << opened;
}

TEST_F(AboutBoxTest, AMissingLayoutShowsNothing) {
  fs::remove(fs::path(bundle_.get()->path) / "Contents/Resources/TesserlaceAbout.layout");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialog::ShowAboutDlg(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to load DissolveDialog xib"), std::string::npos);
}

// Not on the headless fixture: the back end is swapped for the X server's.
TEST(AboutBoxX11, ARealWindowIsPhotographed) {
  TESSERLACE_X11_SESSION_OR_SKIP(x11);
  RegisterDialogClasses();
  TestBundle bundle("about-x11-" + std::to_string(getpid()));
  fs::copy_file(TESSERLACE_ABOUT_LAYOUT, fs::path(bundle.get()->path) / "Contents/Resources/TesserlaceAbout.layout");
  pluginBundle = bundle.get();
  const std::string shot = std::string(TESSERLACE_ARTIFACTS_DIR) + "/x11_about_box.png";
  // A picture left by an earlier run would satisfy the size check at the end.
  std::filesystem::remove(shot);
  // Inside the About box's modal loop: wait for the server to show it, photograph, close.
  auto timer = Timer::scheduledTimer(0.05, true, [&](Timer& t) {
    // The controller is null until the box has loaded. Returning early is harmless because the
    // timer repeats and tries again 0.05 s later.
    Window* w = aboutController ? aboutController->aboutWindow : nullptr;
    unsigned long xid = 0;
    int x = 0, y = 0;
    if (!w || !X11WindowGeometry(*w, &xid, &x, &y) || !X11ScreenshotPNG(*w, "/dev/null")) return;
    // Photographed until the server shows the drawn window (a blank frame
    // packs into a few hundred bytes), for at most about five seconds.
    static int tries = 0;
    w->display();
    X11ScreenshotPNG(*w, shot);
    std::error_code ec;
    const auto size = std::filesystem::file_size(shot, ec);
    // The error code is tested first, since the size means nothing when the file couldn't be read.
    // After 100 small pictures at 0.05 s apart, about 5 s, the box is closed anyway and the size
    // check after the loop fails the test instead of hanging it.
    if ((ec || size < 1000) && ++tries < 100) return;
    t.invalidate();
    Application::shared().stopModalWithCode(0);
  });
  EXPECT_EQ(dialog::ShowAboutDlg(), 0);
  // The callback holds references to this function's locals, so the timer must not fire after they
  // are gone.
  timer->invalidate();
  EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0, 1000u);
  ResetAboutBoxForTesting();
  pluginBundle = nullptr;
  fs::remove_all(bundle.get()->path);
}

// Names count by their first eight characters and are joined without a separator: "short" is
// skipped and "12345678more" gives "12345678", so the list becomes 16 characters.
TEST(PresetSetFile, NamesAreAppendedOnlyWhenTheyFit) {
  const fs::path p = fs::path(::testing::TempDir()) / ("set_of_presets-" + std::to_string(getpid()) + ".txt");
  std::ofstream(p) << ";SET OF PRESETS v.1.0\nabcdefgh\nshort\n12345678more\n";
  char list[64] = "";
  EXPECT_TRUE(CheckPresetFileAndAdd(list, sizeof list, p.c_str()));
  EXPECT_STREQ(list, "abcdefgh12345678");
  // The first name alone would fit in 10 bytes (8 and the terminator), but both need 17. The list
  // stays empty: it is all or nothing.
  char small[10] = "";
  EXPECT_FALSE(CheckPresetFileAndAdd(small, sizeof small, p.c_str()));
  EXPECT_STREQ(small, "");
  // A first line that isn't the set's header makes the file refused, though a usable name follows.
  std::ofstream(p) << "not a set\nabcdefgh\n";
  EXPECT_FALSE(CheckPresetFileAndAdd(list, sizeof list, p.c_str()));
  fs::remove(p);
  EXPECT_FALSE(CheckPresetFileAndAdd(list, sizeof list, p.c_str()));
}

}  // namespace
