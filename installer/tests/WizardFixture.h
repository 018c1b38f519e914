// The wizard opened from the built bundle (the privileged instance), with a
// fake mount table; helpers to find its controls and save snapshots.
#ifndef TESSERLACE_INSTALLER_TESTS_WIZARDFIXTURE_H
#define TESSERLACE_INSTALLER_TESTS_WIZARDFIXTURE_H

#include <optional>
#include <string>

#include "installer/GeneratedPict.h"
#include "installer/Globals.h"
#include "installer/UI.h"
#include "installer/tests/InstallerFixture.h"
#include "installer/tests/VolumeTable.h"
#include "platform/ui/Robot.h"
#include "platform/ui/carbon/CarbonControls.h"

class WizardTest : public InstallerTest {
 protected:
  int RunWizard() {
    volumes.install();
    const char* args[] = {"installer", "--self-repair"};
    return InstallerMain(2, args);
  }
  static ControlRef Ctl(int32_t id, WindowRef w = MainDlg) {
    ControlRef c = nullptr;
    const ControlID cid{kInstallerSignature, id};
    GetControlByID(w, &cid, &c);
    return c;
  }
  // The centre of a control, found when the click is delivered.
  static ui::Robot::Locator At(int32_t id) {
    return [id](ui::Window& key) -> std::optional<ui::Point> {
      auto* w = dynamic_cast<CarbonWindow*>(&key);
      ControlRef c = w ? Ctl(id, w) : nullptr;
      if (!c || !IsControlVisible(c)) return std::nullopt;
      const ui::Rect f = c->convertRectToView(c->bounds(), nullptr);
      return ui::Point{f.midX(), f.midY()};
    };
  }
  static void Snap(WindowRef w, const std::string& name) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->writeSnapshotPNG(artifact(name))) << name;
  }
  static void ShowStep(uint8_t step) {
    _State = step;
    ShowCurPannel();
  }
  static bool PaneVisible(int32_t pane) { return IsControlVisible(Ctl(pane)); }

  VolumeTable volumes;
};

#endif
