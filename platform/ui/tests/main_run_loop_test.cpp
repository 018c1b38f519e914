// The main run loop's sources and timers run inside the layer's loops: a
// file-descriptor source and a re-armed timer fire while a modal session waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/mac/RunLoop.h"
#include "platform/ui/tests/HeadlessFixture.h"

namespace {

// One test feeds a pipe from the robot's script and lets the source's callback end the session it
// runs in. The other needs no fixture: it builds its own loop and moves that loop's clock by hand.
class MainRunLoopTest : public HeadlessTest {};

TEST_F(MainRunLoopTest, AReadySourceRunsInsideAModalSession) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto win = keyWindow();
  mac::RunLoop& loop = mac::RunLoop::Main();
  std::string got;
  const mac::RunLoop::Id source = loop.AddSource(fds[0], true, false, [&](int fd, bool readable, bool) {
    char c = 0;
    if (readable && read(fd, &c, 1) == 1) got += c;
    if (got == "ab") app().stopModalWithCode(7);
  });
  robot().then([&] { ASSERT_EQ(write(fds[1], "a", 1), 1); }).wait(0.1).then([&] {
    ASSERT_EQ(write(fds[1], "b", 1), 1);
  });
  EXPECT_EQ(app().runModalForWindow(win.get()), 7);
  EXPECT_EQ(got, "ab");
  // The callback holds this test's locals by reference and the main loop outlives them, so the
  // source goes before the descriptors are closed.
  loop.RemoveSource(source);
  close(fds[0]);
  close(fds[1]);
}

TEST(MainRunLoop, TimersFireInDueOrderAndCanBeReArmedFromTheirCallback) {
  mac::RunLoop loop;
  double now = 0;
  loop.SetClock([&] { return now; });
  std::string order;
  mac::RunLoop::Id b = 0;
  loop.AddTimer(2, [&] { order += 'A'; });
  b = loop.AddTimer(1, [&] {
    order += 'B';
    // First fired at now = 2, it re-arms for 2 + 5 = 7; the second firing makes order three long
    // and leaves it unarmed.
    if (order.size() < 3) loop.SetTimerNextFire(b, now + 5);  // re-armed from inside
  });
  const mac::RunLoop::Id never = loop.AddTimer(mac::kNever, [&] { order += 'X'; });
  now = 2;
  loop.RunOnce(0);
  EXPECT_EQ(order, "BA");
  EXPECT_TRUE(loop.HasArmedTimers());
  now = 6.9;
  loop.RunOnce(0);
  EXPECT_EQ(order, "BA");
  now = 7;
  loop.RunOnce(0);
  EXPECT_EQ(order, "BAB");
  // The timer at kNever is still registered here, but does not count as armed.
  EXPECT_FALSE(loop.HasArmedTimers());
  loop.RemoveTimer(never);
  EXPECT_EQ(loop.SecondsUntilNextTimer(), mac::kNever);
}

}  // namespace
