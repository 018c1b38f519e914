// Each Carbon window on a real X server, photographed from inside its own
// modal loop and then closed as its Cancel (or Close, or No) would.
#include <cstdlib>

#include "carbon/CarbonDialogs.h"
#include "carbon/tests/CarbonFixture.h"
#include "host/PresetFile.h"
#include "platform/ui/Timer.h"
#include "platform/ui/X11Backend.h"
#include "platform/ui/tests/X11Session.h"

using namespace ui;

namespace {

class CarbonX11Test : public CarbonDialogTest {
 protected:
  void SetUp() override {
    CarbonDialogTest::SetUp();
    x11_ = std::make_unique<X11Session>();
    if (!x11_->open()) GTEST_SKIP() << x11_->why();
    ownBackend_ = false;
  }
  void TearDown() override {
    x11_.reset();  // the headless back end again
    CarbonDialogTest::TearDown();
  }
  // Photographs the key window once the server shows it drawn, then hits
  // the control `closeID`.
  std::shared_ptr<Timer> Photograph(const std::string& file, int closeID) {
    const std::string shot = artifact(file);
    std::filesystem::remove(shot);
    auto tries = std::make_shared<int>(0);
    return Timer::scheduledTimer(0.05, true, [shot, closeID, tries](Timer& t) {
      CarbonWindow* w = CarbonDialogTest::Key();
      unsigned long xid = 0;
      int x = 0, y = 0;
      if (!w || !X11WindowGeometry(*w, &xid, &x, &y)) return;
      w->display();
      X11ScreenshotPNG(*w, shot);
      std::error_code ec;
      const auto size = std::filesystem::file_size(shot, ec);
      if ((ec || size < 1000) && ++*tries < 100) return;  // a blank frame packs small
      t.invalidate();
      w->controlHit(carbon::ControlByID(w, closeID));
    });
  }
  static void ExpectShot(const std::string& file) {
    const std::string shot = artifact(file);
    EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0, 1000u) << file;
  }
  std::unique_ptr<X11Session> x11_;
};

TEST_F(CarbonX11Test, EachWindowIsPhotographed) {
  auto t1 = Photograph("x11_carbon_about.png", 2);
  carbon::ShowAboutDlg();
  t1->invalidate();
  ExpectShot("x11_carbon_about.png");

  auto t2 = Photograph("x11_carbon_range_edit.png", 2);
  float v = 42, lo = 0, hi = 100;
  EXPECT_EQ(carbon::ShowRangeDlg(0, v, lo, hi, 0, 200), 0);
  t2->invalidate();
  ExpectShot("x11_carbon_range_edit.png");

  auto t3 = Photograph("x11_carbon_yes_no.png", 2);
  EXPECT_EQ(carbon::YesNoAlert("The file abcde.tslset already exist!\n Do you want replace it?"), 0);
  t3->invalidate();
  ExpectShot("x11_carbon_yes_no.png");

  auto t4 = Photograph("x11_carbon_save_name.png", 2);
  char name[kPresetNameSize] = "";
  EXPECT_EQ(carbon::GetSaveName(name, kPresetListUser, sizeof name), 0);
  t4->invalidate();
  ExpectShot("x11_carbon_save_name.png");
  EXPECT_EQ(widgetBundle, plugin_);
}

}  // namespace
