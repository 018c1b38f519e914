// The shared application on the X server for one test, and the headless back
// end again when the test ends, however it ends (a skip or a failed ASSERT
// included). Declare it before the test's windows so they go first.
#ifndef TESSERLACE_PLATFORM_UI_TESTS_X11SESSION_H
#define TESSERLACE_PLATFORM_UI_TESTS_X11SESSION_H

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/X11Backend.h"

namespace ui {

class X11Session {
 public:
  // On DISPLAY, or on the display named by the variable `displayVariable`.
  explicit X11Session(const char* displayVariable = "DISPLAY") {
    const char* display = std::getenv(displayVariable);
    if (!display || !*display) {
      why_ = std::string("no ") + displayVariable;
      return;
    }
    std::unique_ptr<Backend> x11 = CreateX11Backend(&why_, display);
    if (!x11) return;
    Application::shared().setBackend(std::move(x11));
    Application::shared().resetForTesting();
    open_ = true;
  }
  ~X11Session() {
    if (open_) UseHeadlessBackend();
  }
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool open() const { return open_; }
  const std::string& why() const { return why_; }

 private:
  bool open_ = false;
  std::string why_;
};

}  // namespace ui

// Opens the session `name`, or skips the test with the reason.
#define TESSERLACE_X11_SESSION_OR_SKIP(name) TESSERLACE_X11_SESSION_OR_SKIP_ON(name, "DISPLAY")
#define TESSERLACE_X11_SESSION_OR_SKIP_ON(name, variable) \
  ::ui::X11Session name(variable);                       \
  if (!name.open()) GTEST_SKIP() << name.why()

#endif
