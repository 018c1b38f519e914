// The Carbon About box: how it closes, its captions and version, the pages
// its controls and keys open, the link's cursor and background.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "carbon/CarbonDialogs.h"
#include "carbon/PictCtr.h"
#include "carbon/tests/CarbonFixture.h"
#include "host/UpdateCheck.h"

using namespace ui;

namespace {

// Sends the opened addresses to a log file through an environment variable, and resets the
// process-wide version and update globals so that no case leaks into the next test.
class CarbonAboutTest : public CarbonDialogTest {
 protected:
  void SetUp() override {
    CarbonDialogTest::SetUp();
    // The base SetUp must run first because it fills root_. The log lies beside the bundle folder,
    // not in it, so removing root_ does not remove it.
    log_ = root_.string() + ".urls";
    setenv("TESSERLACE_URL_LOG", log_.c_str(), 1);
    NewVersionAvailable = NewPresetsAvailable = 0;
  }
  void TearDown() override {
    unsetenv("TESSERLACE_URL_LOG");
    std::filesystem::remove(log_);
    OSXVersion = 0;
    NewVersionAvailable = NewPresetsAvailable = 0;
    CarbonDialogTest::TearDown();
  }
  // The bundle is looked up again after the rewrite, which also renews plugin_, so call this
  // before opening the box.
  void UseWebsite(const char* site) {
    std::ofstream(root_ / "Contents" / "Info") << "identifier = com.corvane.tesserlace\nwebsite = " << site << "\n";
    UseBundle();
  }
  // Gives an empty string when no log was written.
  std::string Opened() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log_;
};

TEST_F(CarbonAboutTest, EscapeCloseAndTheCloseBoxAllClose) {
  const struct {
    const char* name;
    std::function<void(Robot&)> close;
  } cases[] = {
      {"Escape", [](Robot& r) { r.keyDown(kKeyEscape); }},
      {"Close", [](Robot& r) { r.click(Control(2)); }},
      {"the close box", [](Robot& r) { r.closeWindow(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The steps are queued before the box opens, since ShowAboutDlg returns only after one of them
    // has closed it.
    c.close(robot());
    carbon::ShowAboutDlg();
    EXPECT_EQ(CarbonWindowCount(), 0u);
    EXPECT_EQ(widgetBundle, plugin_);
    ExpectScriptDelivered(robot());
  }
}

// Either flag alone is enough to change the caption.
TEST_F(CarbonAboutTest, CaptionsVersionAndPicture) {
  const struct {
    uint8_t version, presets;
    const char* caption;
  } cases[] = {{0, 0, "Check Updates"}, {1, 0, "Get Updates"}, {0, 1, "Get Updates"}};
  for (const auto& c : cases) {
    NewVersionAvailable = c.version;
    NewPresetsAvailable = c.presets;
    std::string caption, version;
    // Captions are read in a step because the controls exist only while the box is open.
    robot().then([&] {
      caption = GetControlTitle(carbon::ControlByID(Key(), 10));
      version = TextOf(8);
    });
    robot().click(Control(2));
    carbon::ShowAboutDlg();
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(version, "m1.5");
  }
  // The picture control takes the picture's size at its top-left corner.
  EXPECT_EQ(carbon::AboutImage().iWidth, 120);
  EXPECT_EQ(carbon::AboutImage().iHeight, 190);
}

TEST_F(CarbonAboutTest, PagesOpenThroughThePluginsSite) {
  UseWebsite("https://www.example.org");
  std::string link;
  robot().then([&] { link = carbon::AboutLink().iLinkText; });
  robot().key(kKeyF1);  // any function key: the tutorials, and the box stays
  robot().then([] { EXPECT_NE(Key(), nullptr); });
  // After the function key's tutorials page, controls 9 and 24 open the site, 10 the update page
  // and 7 the tutorials; 2 closes the box. That makes five log lines, in this order.
  robot().click(Control(9)).click(Control(24)).click(Control(10)).click(Control(7)).click(Control(2));
  carbon::ShowAboutDlg();
  EXPECT_EQ(link, "www.example.org");
  EXPECT_EQ(Opened(),
            "https://www.example.org/tutorials.php\n"
            "https://www.example.org/\n"
            "https://www.example.org/\n"
            "https://www.example.org/RegServer/updates/tesserlacepsd/getupdates.php?vers=m1%2E5\n"
            "https://www.example.org/tutorials.php\n");
  EXPECT_EQ(widgetBundle, plugin_);
}

TEST_F(CarbonAboutTest, TheLinkShowsThePointingHandAndItsGrey) {
  const struct {
    int32_t osx;
    uint16_t grey;
  } cases[] = {{0x1050, 0xE000}, {0x1060, 0xE500}};
  for (const auto& c : cases) {
    // Set before the box opens, as the expected grey differs with it.
    OSXVersion = c.osx;
    std::vector<CursorKind> seen;
    robot().moveTo(Control(24)).then([&] { seen.push_back(app().currentCursor()); });
    // Moving on to the version text checks that the arrow comes back once the link is left.
    robot().moveTo(Control(8)).then([&] { seen.push_back(app().currentCursor()); });
    robot().keyDown(kKeyEscape);
    carbon::ShowAboutDlg();
    EXPECT_EQ(seen, (std::vector<CursorKind>{CursorKind::PointingHand, CursorKind::Arrow}));
    EXPECT_EQ(carbon::AboutLink().iBackColor.red, c.grey);
  }
}

TEST_F(CarbonAboutTest, Snapshot) {
  UseWebsite("https://www.example.org");
  robot().then([&] { EXPECT_TRUE(Key()->writeSnapshotPNG(artifact("carbon_about.png"))); });
  robot().keyDown(kKeyEscape);
  carbon::ShowAboutDlg();
}

}  // namespace
