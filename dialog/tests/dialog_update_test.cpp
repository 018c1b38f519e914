// The update check as the dialog runs it: started when the window opens
// (once per load), answered on the run loop while the dialog is modal, and
// abandoned when the dialog closes.
#include <gtest/gtest.h>

#include <chrono>

#include "dialog/tests/DialogSession.h"
#include "host/UpdateCheck.h"
#include "host/tests_update/LoopbackServer.h"
#include "platform/mac/CurlReadStream.h"
#include "platform/mac/ReadStream.h"
#include "platform/mac/RunLoop.h"

using namespace dialogtest;
using ui::Robot;

namespace {

int gNotices = 0;
void (*gDialogNotice)() = nullptr;

class DialogUpdateTest : public DialogSessionTest {
 protected:
  void SetUp() override {
    DialogSessionTest::SetUp();
    mac::SetHttpStreamFactory(&mac::CreateCurlReadStream);
    // Counts what reaches the dialog's product-page button, then passes it on.
    DialogGlue glue = CurrentDialogGlue();
    gDialogNotice = glue.hideShowNewVersion;
    glue.hideShowNewVersion = [] {
      ++gNotices;
      if (gDialogNotice) gDialogNotice();
    };
    SetDialogGlue(glue);
    gNotices = 0;
    _NotAlreadyCheckUpdates = 0;  // as just loaded
    NewVersionAvailable = NewPresetsAvailable = 0;
  }
  void TearDown() override {
    ClickStopConnect();
    SetUpdateServiceBase(nullptr);
    mac::SetHttpStreamFactory(nullptr);
    DialogSessionTest::TearDown();
  }
  // Runs the main run loop by itself (from inside a robot step) until `done`.
  template <class F>
  static bool PumpUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) mac::RunLoop::Main().RunOnce(0.005);
    return done();
  }
};

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(DialogUpdateTest, OpeningTheDialogTwiceSendsOneAutomaticRequest) {
  LoopbackServer server({{{ReplyStep::Send, Ok("newversion: 1; newpresets: 0;")}}});
  SetUpdateServiceBase(server.base().c_str());
  bool answered = false;
  robot().then([&] {
    answered = PumpUntil([] { return readStreamRef == nullptr; });
  });
  robot().click(Robot::ControlTitled("Cancel"));
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_TRUE(answered);
  EXPECT_EQ(DownloadStatus, kDownloadComplete);
  EXPECT_EQ(NewVersionAvailable, 1);
  EXPECT_GE(gNotices, 1);  // the open dialog's button heard of it

  bool started = true;
  robot().then([&] { started = readStreamRef != nullptr; });
  robot().click(Robot::ControlTitled("Cancel"));
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_FALSE(started);
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(DialogUpdateTest, ClosingTheDialogMidRequestAbandonsIt) {
  LoopbackServer server({{{ReplyStep::Hold, ""}}});
  SetUpdateServiceBase(server.base().c_str());
  bool held = false;
  robot().then([&] { held = PumpUntil([&] { return server.holds() == 1; }); });
  robot().closeWindow();
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_TRUE(held);
  EXPECT_EQ(readStreamRef, nullptr);
  EXPECT_EQ(DownloadStatus, kDownloadStopped);
  EXPECT_EQ(NewVersionAvailable, 0);
  EXPECT_EQ(FromURL, nullptr);
  server.Release();
}

}  // namespace
