/*
 * Decides how a modal window will get its answer, and may switch the application's back end on the
 * way. The environment setting is tried first, then the back end in place, then a new X11 one;
 * when none will do, the user is alerted and the run refused.
 */
#include "dialog/WindowRun.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/X11Backend.h"

namespace dialog {

WindowRun ChooseWindowRun(const char* what) {
  const char* knob = std::getenv("TESSERLACE_DIALOG");
  if (knob && (std::strcmp(knob, "ok") == 0 || std::strcmp(knob, "cancel") == 0)) {
    ui::UseHeadlessBackend(true);
    return std::strcmp(knob, "ok") == 0 ? WindowRun::PressOK : WindowRun::PressCancel;
  }
  ui::Application& app = ui::Application::shared();
  if (std::strcmp(app.backend().name(), "headless") != 0) return WindowRun::Interactive;
  // Clicks or keys already queued on the robot will answer the window, so this headless run counts
  // as interactive.
  if (auto* headless = dynamic_cast<ui::HeadlessBackend*>(&app.backend()); headless && headless->robot().pending())
    return WindowRun::Interactive;
  const std::string cannot = std::string("The ") + what + " cannot be shown: ";
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    std::string error;
    if (auto x11 = ui::CreateX11Backend(&error)) {
      app.setBackend(std::move(x11));
      return WindowRun::Interactive;
    }
    DebugAlert((cannot + error).c_str());
    return WindowRun::Refused;
  }
  DebugAlert((cannot + "there is no display (set DISPLAY, or TESSERLACE_DIALOG=ok or cancel).").c_str());
  return WindowRun::Refused;
}

// The cast is unchecked: call this only while the headless back end is in place, as it is after
// PressOK or PressCancel.
void PressWhenWaiting(const char* title) {
  auto& robot = static_cast<ui::HeadlessBackend&>(ui::Application::shared().backend()).robot();
  robot.click(ui::Robot::ControlTitled(title));
}

}  // namespace dialog
