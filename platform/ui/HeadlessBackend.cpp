/*
 * Feeds the event loop from a robot script, handing the robot the virtual clock to advance, and
 * installs this back end in the shared application.
 */
#include "platform/ui/HeadlessBackend.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

Backend::Wait HeadlessBackend::waitForEvent(double deadline, Event* out) {
  switch (robot_.next(&clock_, deadline, out)) {
    case Robot::Next::Event: return Wait::Event;
    case Robot::Next::Waited: return Wait::Timeout;
    case Robot::Next::Empty: return Wait::Starved;
  }
  return Wait::Starved;
}

std::unique_ptr<NativeWindow> HeadlessBackend::createWindow(Window&) { return std::make_unique<NativeWindow>(); }

HeadlessBackend& UseHeadlessBackend(bool fresh) {
  Application& app = Application::shared();
  auto* current = dynamic_cast<HeadlessBackend*>(&app.backend());
  if (!current || fresh) {
    auto backend = std::make_unique<HeadlessBackend>();
    // Kept as a raw pointer because the unique_ptr gives the object up in the move below.
    current = backend.get();
    app.setBackend(std::move(backend));
    app.resetForTesting();
  }
  return *current;
}

}  // namespace ui
