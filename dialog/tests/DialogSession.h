// The real dialog on the headless back end inside a host session: the core
// and the dialog are linked into the test (so the robot reaches the dialog's
// windows), the host stand-in drives the selectors, and the plug-in's bundle
// is a copy in a temporary folder with its own preset trees.
#ifndef TESSERLACE_DIALOG_TESTS_DIALOGSESSION_H
#define TESSERLACE_DIALOG_TESTS_DIALOGSESSION_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/DialogGlueSetup.h"
#include "dialog/MySliderGVP.h"
#include "dialog/dialogmainGVP.h"
#include "host/DialogGlue.h"
#include "host/Globals.h"
#include "host/tests/TestSupport.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/tests/HeadlessFixture.h"
#include "tests/RealPlugin.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace dialogtest {

namespace fs = std::filesystem;

// Tesserlace.plugin (manifest and resources) beside Tesserlace/Presets with
// the shipped basic presets and an empty user folder.
class PluginFolder {
 public:
  PluginFolder() {
    const fs::path real = TESSERLACE_BUNDLE;
    const fs::path bundle = fs::path(dir_.path()) / "Tesserlace.plugin";
    fs::create_directories(bundle / "Contents");
    fs::copy_file(real / "Contents" / "Info", bundle / "Contents" / "Info");
    fs::copy(real / "Contents" / "Resources", bundle / "Contents" / "Resources", fs::copy_options::recursive);
    fs::create_directories(presets() / "Basic");
    fs::copy(TESSERLACE_SHIPPED_PRESETS, presets() / "Basic", fs::copy_options::recursive);
    fs::create_directories(presets() / "User");
    bundle_ = bundle.string();
  }
  const std::string& bundle() const { return bundle_; }
  fs::path presets() const { return fs::path(dir_.path()) / "Tesserlace" / "Presets"; }
  std::string file(const std::string& name) const { return dir_ / name; }

 private:
  testsupport::TempDir dir_;
  std::string bundle_;
};

// The dialog's glue and that folder's bundle in place for a test, and gone
// again after it.
inline void InstallTestDialog(const PluginFolder& folder) {
  InstallDialogGlue();
  ResetBundleLookup(folder.bundle().c_str());
  widgetBundle = nullptr;
  pluginBundle = nullptr;
  ResetPreviewRenders();
}
inline void RemoveTestDialog() {
  SetDialogGlue(DialogGlue{});
  ResetBundleLookup(nullptr);
  widgetBundle = nullptr;
  pluginBundle = nullptr;
}

class DialogSessionTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    unsetenv("TESSERLACE_DIALOG");  // the robot answers
    urlLog_ = folder_.file("urls.log");
    setenv("TESSERLACE_URL_LOG", urlLog_.c_str(), 1);
    InstallTestDialog(folder_);
    session_ = std::make_unique<hostapp::HostSession>(RealPlugin(), &PluginMain);
    session_->SetDocument(Document());
    ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  }
  void TearDown() override {
    session_.reset();
    RemoveTestDialog();
    unsetenv("TESSERLACE_URL_LOG");
    HeadlessTest::TearDown();
  }
  virtual hostapp::Document Document() const {
    return hostapp::Document::Filled(240, 160, 3, plugInModeRGBColor, 120);
  }

  TFilterParams* Params() {
    return reinterpret_cast<TFilterParams*>(session_->handles().Data(session_->record().parameters));
  }
  // Start with the dialog: the robot's script runs inside its modal loop.
  int16_t RunDialog() { return session_->Call(filterSelectorStart); }
  static dialogmainGVP* C() { return DialogController(); }

  // The number field of a slider of the open dialog.
  static ui::Robot::Locator SliderField(const char* outlet) {
    return [outlet](ui::Window& w) -> std::optional<ui::Point> {
      MySliderGVP* s = C() ? C()->slider(outlet) : nullptr;
      if (!s || s->window() != &w) return std::nullopt;
      const ui::Rect f = s->iText()->bounds();
      return s->iText()->convertPointToView(ui::Point{f.midX(), f.midY()}, nullptr);
    };
  }
  // Types `text` into a slider's field and applies it with Return.
  void TypeInto(const char* outlet, const std::string& text) {
    robot().click(SliderField(outlet));  // the click selects the field's text
    robot().type(text);
    robot().key(ui::kKeyReturn);
    // The user moves on: the field is no longer being edited.
    robot().then([] { C()->dialogMainWindow()->makeFirstResponder(nullptr); });
  }
  std::string Urls() const { return testsupport::ReadAll(urlLog_); }

  PluginFolder folder_;
  std::string urlLog_;
  std::unique_ptr<hostapp::HostSession> session_;
};

}  // namespace dialogtest

#endif
