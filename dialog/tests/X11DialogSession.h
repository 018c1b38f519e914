// The real dialog in a real X window inside a host session: the core and
// the dialog linked into the test, the host stand-in driving the selectors,
// and the user's pointer and keys sent through the X server (XTEST) by the
// steps, which run inside the dialog's loops. Skipped without a display.
#ifndef TESSERLACE_DIALOG_TESTS_X11DIALOGSESSION_H
#define TESSERLACE_DIALOG_TESTS_X11DIALOGSESSION_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialog/MyPreviewGVP.h"
#include "dialog/tests/DialogSession.h"
#include "dialog/tests/X11Steps.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/SampleImage.h"
#include "platform/ui/tests/FakeXInput.h"
#include "platform/ui/tests/X11Session.h"

namespace dialogtest {

class X11DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x11_ = std::make_unique<ui::X11Session>();
    if (!x11_->open()) GTEST_SKIP() << x11_->why();
    if (!input_.usable()) GTEST_SKIP() << "the X server has no XTEST";
    unsetenv("TESSERLACE_DIALOG");
    InstallTestDialog(folder_);
  }
  void TearDown() override {
    session_.reset();
    RemoveTestDialog();
    x11_.reset();
  }

  // A document of the built-in picture at that size, the parameters made.
  void OpenDocument(int width, int height) {
    std::string error;
    hostapp::DocumentRequest request;
    request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true,
                                                 hostapp::MakeSampleImage(width, height)});
    hostapp::Document doc;
    ASSERT_TRUE(hostapp::BuildDocument(request, &doc, &error)) << error;
    before_ = doc.targetLayer().samples;
    session_ = std::make_unique<hostapp::HostSession>(RealPlugin(), &PluginMain);
    session_->SetDocument(std::move(doc));
    ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  }

  // Start with the dialog; the steps run in its loops. A step that times out
  // ends every modal loop left, so a fault fails the test instead of hanging it.
  int16_t RunDialog() {
    steps_.start([this] {
      input_.button(false);
      input_.flush();
      ui::Application::shared().abortModal();
    });
    const int16_t result = session_->Call(filterSelectorStart);
    steps_.stop();
    for (const std::string& f : steps_.failures()) ADD_FAILURE() << f;
    EXPECT_TRUE(steps_.finished());
    return result;
  }

  // The dialog is on the server, drawn and taking input.
  void WaitForDialog() {
    steps_.waitFor("the dialog on the screen", [this] {
      dialogmainGVP* c = DialogController();
      return c && UpWithKeyboard(input_, c->dialogMainWindow());
    });
  }

  static dialogmainGVP* C() { return DialogController(); }
  TFilterParams* Params() {
    return reinterpret_cast<TFilterParams*>(session_->handles().Data(session_->record().parameters));
  }
  static ui::View* Outlet(const char* name) { return C() ? dynamic_cast<ui::View*>(C()->outlet(name)) : nullptr; }
  static std::string Artifact(const std::string& name) { return std::string(TESSERLACE_ARTIFACTS_DIR) + "/" + name; }

  std::unique_ptr<ui::X11Session> x11_;
  FakeXInput input_;
  X11Steps steps_;
  PluginFolder folder_;
  std::unique_ptr<hostapp::HostSession> session_;
  std::vector<uint16_t> before_;
};

}  // namespace dialogtest

#endif
