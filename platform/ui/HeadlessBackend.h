// The headless back end: no screen, input from a robot script, and a virtual
// clock that moves only when the script waits, so timers fire at exact times.
#ifndef TESSERLACE_PLATFORM_UI_HEADLESSBACKEND_H
#define TESSERLACE_PLATFORM_UI_HEADLESSBACKEND_H

#include "platform/ui/Backend.h"
#include "platform/ui/Robot.h"

namespace ui {

class HeadlessBackend : public Backend {
 public:
  const char* name() const override { return "headless"; }
  double now() override { return clock_; }
  Wait waitForEvent(double deadline, Event* out) override;
  std::unique_ptr<NativeWindow> createWindow(Window& window) override;

  Robot& robot() { return robot_; }

 private:
  double clock_ = 0;
  Robot robot_;
};

// The headless back end of the shared application; installs a fresh one
// (clock at 0, empty script) when `fresh` or when another back end runs.
HeadlessBackend& UseHeadlessBackend(bool fresh = true);

}  // namespace ui

#endif
