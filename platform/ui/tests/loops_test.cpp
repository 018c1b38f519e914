// Loops that nest: the application loop against modal sessions and windows
// closing, timers due together around a modal loop, and the script check.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

class LoopsTest : public HeadlessTest {};

// What ends a nested loop inside run(), and whether run() goes on: a click on
// "Later", scripted once the nested loop is over, must still arrive.
TEST_F(LoopsTest, RunEndsOnlyWhenTheApplicationIsToldToStop) {
  struct Case {
    const char* name;
    // Runs inside the action of "Open"; returns when its nested loop ends.
    std::function<void(Robot&)> nested;
  };
  const Case cases[] = {
      {"a modal session stopped with a code",
       [](Robot& r) {
         Window modal(MakeRect(0, 0, 120, 80));
         r.wait(0.1).then([] { Application::shared().stopModalWithCode(4); });
         EXPECT_EQ(Application::shared().runModalForWindow(&modal), 4);
       }},
      {"a modal session whose window is closed and freed",
       [](Robot& r) {
         auto modal = std::make_unique<Window>(MakeRect(0, 0, 120, 80));
         r.then([&modal] { modal.reset(); });
         EXPECT_EQ(Application::shared().runModalForWindow(modal.get()), kModalResponseAbort);
       }},
      {"an alert answered with OK",
       [](Robot& r) {
         Alert alert;
         alert.setMessageText("Plugin Alert");
         r.click(Robot::ControlTitled("OK"));
         EXPECT_EQ(alert.runModal(), kAlertFirstButtonReturn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = keyWindow();
    std::string log;
    struct Actions : Responder {
      Actions(const Case& c, Robot& r, std::string* log) {
        RegisterAction("open:", [&c, &r, log](Object*) {
          *log += "open ";
          c.nested(r);
          *log += "back ";
          r.click(Robot::ControlTitled("Later"));
        });
        RegisterAction("later:", [log](Object*) { *log += "later "; });
      }
    } actions(c, robot(), &log);
    for (auto [title, sel, x] : {std::tuple{"Open", "open:", 10.0}, std::tuple{"Later", "later:", 120.0}}) {
      auto* b = win->contentView()->add(std::make_unique<Button>(MakeRect(x, 10, 90, 30)));
      b->setTitle(title);
      b->setTarget(&actions);
      b->setAction(sel);
    }
    robot().click(Robot::ControlTitled("Open"));
    app().run();
    EXPECT_EQ(log, "open back later ");
  }
}

TEST_F(LoopsTest, StopEndsRunAfterTheModalSessionItIsCalledIn) {
  auto win = keyWindow();
  Window modal(MakeRect(0, 0, 120, 80));
  std::vector<std::string> log;
  robot().then([&] {
    log.push_back("in run");
    robot().then([&] {
      app().stop();  // inside the session: the session goes on
      log.push_back("stop asked");
    });
    robot().wait(1).then([&] {
      log.push_back(app().modalDepth() == 1 ? "session still runs" : "session gone");
      app().stopModalWithCode(2);
    });
    robot().wait(1).then([&] { log.push_back("run went on"); });  // never reached: run() has stopped
    log.push_back("code " + std::to_string(app().runModalForWindow(&modal)));
  });
  app().run();
  EXPECT_EQ(log, (std::vector<std::string>{"in run", "stop asked", "session still runs", "code 2"}));
  EXPECT_FALSE(app().isRunning());
  EXPECT_EQ(robot().pending(), 2u);
  robot().clear();
}

// Three timers due at the same moment, the first opening an alert: the other
// two fire inside the alert, in order, before it is answered.
TEST_F(LoopsTest, TimersDueTogetherFireInOrderInsideAModalLoopTheFirstOpens) {
  auto win = keyWindow();
  std::vector<std::string> log;
  auto a = Timer::scheduledTimer(0.5, false, [&](Timer&) {
    log.push_back("A");
    Alert alert;
    alert.setMessageText("Plugin Alert");
    alert.runModal();
    log.push_back("A answered");
  });
  auto inAlert = [&](const char* name) {
    return [&log, name](Timer&) {
      log.push_back(std::string(name) + (Application::shared().modalDepth() == 1 ? " in alert" : " outside"));
    };
  };
  auto b = Timer::scheduledTimer(0.5, false, inAlert("B"));
  auto c = Timer::scheduledTimer(0.5, false, inAlert("C"));
  auto d = Timer::scheduledTimer(0.7, false, inAlert("D"));
  robot().wait(1).click(Robot::ControlTitled("OK"));
  app().run();
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B in alert", "C in alert", "D in alert", "A answered"}));
}

TEST_F(LoopsTest, ARepeatingTimerThatRunsAModalLoopDoesNotFireInsideItself) {
  auto win = keyWindow();
  Window modal(MakeRect(0, 0, 120, 80));
  int fired = 0, nestedFires = 0, depth = 0;
  auto t = Timer::scheduledTimer(0.1, true, [&](Timer& self) {
    ++fired;
    if (depth > 0) ++nestedFires;
    if (fired > 1) {
      self.invalidate();
      return;
    }
    ++depth;
    Application::shared().runModalForWindow(&modal);
    --depth;
  });
  robot().wait(0.5).then([&] { app().stopModal(); }).wait(0.15);
  app().run();
  EXPECT_EQ(nestedFires, 0);
  EXPECT_EQ(fired, 2);  // once more after its own loop ended
}

TEST_F(LoopsTest, AScriptWithStepsLeftFailsTheTestAndSaysWhatIsLeft) {
  static Robot leftover;  // the failure check may use no locals
  leftover.clear();
  leftover.wait(1).then([] {});
  EXPECT_EQ(leftover.undelivered(), "2 robot step(s) left undelivered: wait, then");
  EXPECT_NONFATAL_FAILURE(ExpectScriptDelivered(leftover), "left undelivered: wait, then");
  leftover.clear();
  EXPECT_EQ(leftover.undelivered(), "");
}

TEST_F(LoopsTest, AGestureAimedAtAViewFreedMeanwhileFindsNoTarget) {
  auto win = keyWindow();
  auto* v = win->contentView()->add(std::make_unique<View>(MakeRect(10, 10, 50, 50)));
  robot().then([&] { v->removeFromSuperview(); }).click(Robot::CenterOf(v));
  app().run();
  ASSERT_FALSE(robot().errors().empty());
  EXPECT_NE(robot().errors().front().find("target not found"), std::string::npos);
  robot().clear();
}

}  // namespace
