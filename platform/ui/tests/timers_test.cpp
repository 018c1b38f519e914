// Timers on the virtual clock: exact due times, repeats, and firing inside
// modal loops and tracking loops.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Stepper.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Each test schedules timers, queues a script whose waits move the virtual clock, and runs a loop
// until the script is used up or a callback stops it. Callbacks record the time or their order, so
// the checks can ask for exact values.
class TimersTest : public HeadlessTest {};

TEST_F(TimersTest, OneShotAndRepeatingTimersFireAtExactTimesInsideAModalLoop) {
  auto win = keyWindow();
  std::vector<double> oneShot, repeating;
  auto once = Timer::scheduledTimer(0.4, false, [&](Timer&) { oneShot.push_back(now()); });
  auto tick = Timer::scheduledTimer(0.075, true, [&](Timer& t) {
    repeating.push_back(now());
    // Ends the repeats from inside the callback, after 0.075, 0.15, 0.225 and 0.3; otherwise the 1
    // s script would leave room for 13.
    if (repeating.size() == 4) t.invalidate();
  });
  robot().wait(1.0).then([] { Application::shared().stopModalWithCode(5); });
  EXPECT_EQ(app().runModalForWindow(win.get()), 5);
  ASSERT_EQ(oneShot.size(), 1u);
  EXPECT_DOUBLE_EQ(oneShot[0], 0.4);
  ASSERT_EQ(repeating.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(repeating[i], 0.075 * (i + 1), 1e-12);
  EXPECT_FALSE(once->isValid());
  EXPECT_FALSE(tick->isValid());
  EXPECT_DOUBLE_EQ(now(), 1.0);
}

TEST_F(TimersTest, TimersDueTogetherFireInTheOrderTheyWereScheduled) {
  std::string order;
  auto a = Timer::scheduledTimer(0.5, false, [&](Timer&) { order += "a"; });
  auto b = Timer::scheduledTimer(0.5, false, [&](Timer&) { order += "b"; });
  auto c = Timer::scheduledTimer(0.2, false, [&](Timer&) { order += "c"; });
  // The wait ends at the very moment a and b are due, and both must still fire before run()
  // returns.
  robot().wait(0.5);
  app().run();
  EXPECT_EQ(order, "cab");
}

TEST_F(TimersTest, ATimerCanStopTheModalLoopItFiresIn) {
  auto win = keyWindow();
  auto t = Timer::scheduledTimer(0.3, false, [](Timer&) { Application::shared().stopModalWithCode(9); });
  robot().wait(10);  // more script than needed: the loop ends at 0.3
  EXPECT_EQ(app().runModalForWindow(win.get()), 9);
  EXPECT_DOUBLE_EQ(now(), 0.3);
  EXPECT_EQ(robot().pending(), 1u);  // the rest of the wait, on purpose
  // Drops the unfinished wait, which would otherwise be left as an undelivered step of the script.
  robot().clear();
}

TEST_F(TimersTest, InvalidatedTimersNeverFireAndBadIntervalsCannotSpin) {
  int fired = 0, nanFired = 0, negativeFired = 0;
  auto t = Timer::scheduledTimer(0.1, false, [&](Timer&) { ++fired; });
  t->invalidate();
  auto nan = Timer::scheduledTimer(std::nan(""), true, [&](Timer&) { ++nanFired; });
  auto negative = Timer::scheduledTimer(-5, false, [&](Timer&) { ++negativeFired; });
  EXPECT_GT(nan->timeInterval(), 0);
  robot().wait(0.001);
  app().run();
  EXPECT_EQ(fired, 0);
  EXPECT_NEAR(nanFired, 10, 1);  // every 0.1 ms, not in a spin
  EXPECT_EQ(negativeFired, 1);
  nan->invalidate();
  // run() returned with the NaN timer still repeating, so it is invalidated first. The other two
  // are gone already, one invalidated and one fired, and the loop must hold none.
  EXPECT_EQ(app().runLoop().count(), 0u);
}

TEST_F(TimersTest, ATrackingLoopFiresTimersWhileTheMouseIsHeld) {
  // A held stepper repeats after 0.5 s, then every 0.1 s; a timer of the
  // dialog keeps running meanwhile.
  auto win = keyWindow();
  auto* stepper = win->contentView()->add(std::make_unique<Stepper>(MakeRect(10, 10, 13, 22)));
  // High enough that the range does not cut the repeats short.
  stepper->setMaxValue(100);
  std::vector<double> actions;
  struct Target : Responder {
    explicit Target(std::vector<double>* out) {
      RegisterAction("step:", [out](Object* s) { out->push_back(dynamic_cast<Stepper*>(s)->doubleValue()); });
    }
  } target(&actions);
  stepper->setTarget(&target);
  stepper->setAction("step:");
  std::vector<double> other;
  auto t = Timer::scheduledTimer(0.25, true, [&](Timer&) { other.push_back(now()); });
  // The point is in the upper half of a stepper 22 high, which steps up. Letting go at 0.75 comes
  // after the repeat at 0.7 and before the one at 0.8, hence four actions.
  robot().press(Robot::InView(stepper, {6, 18})).wait(0.75).release();
  robot().then([&] { t->invalidate(); });
  app().run();
  EXPECT_EQ(actions, (std::vector<double>{1, 2, 3, 4}));  // at 0, 0.5, 0.6, 0.7
  EXPECT_EQ(stepper->doubleValue(), 4);
  EXPECT_EQ(other.size(), 3u);  // 0.25, 0.5, 0.75 inside the tracking loop
}

}  // namespace
